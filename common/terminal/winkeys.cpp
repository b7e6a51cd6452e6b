// The PC keyboard's codes for the Windows console's key events.
#include "winkeys.h"

#include "cp437.h"

namespace {

// Scan codes of the cursor block (Home 71 to Del 83), the same on the keypad and the grey
// keys; 74 and 78 are the keypad's minus and plus, 76 its centre.
bool IsCursorKey(uint16_t scan) {
  return scan >= 71 && scan <= 83 && scan != 74 && scan != 76 && scan != 78;
}

bool IsFunctionKey(uint16_t scan) {
  return (scan >= 59 && scan <= 68) || scan == 87 || scan == 88;
}

// F1-F10 and F11, F12 with their modifiers as the PC's extended codes: F1-F10 59-68, Shift
// 84-93, Ctrl 94-103, Alt 104-113; F11/F12 133/134, Shift 135/136, Ctrl 137/138, Alt
// 139/140.
Key FunctionKeyCode(uint16_t scan, uint32_t state) {
  const bool alt = (state & (ConsoleLeftAlt | ConsoleRightAlt)) != 0;
  const bool ctrl = (state & (ConsoleLeftCtrl | ConsoleRightCtrl)) != 0;
  const bool shift = (state & ConsoleShift) != 0;
  if (scan >= 59 && scan <= 68) {
    const int base = alt ? 104 : ctrl ? 94 : shift ? 84 : 59;
    return Key{0, static_cast<uint8_t>(base + scan - 59)};
  }
  const int base = alt ? 139 : ctrl ? 137 : shift ? 135 : 133;
  return Key{0, static_cast<uint8_t>(base + (scan == 88 ? 1 : 0))};
}

// A typed character as a key: Enter, ESC, Backspace and Tab as the control codes the PC
// gives, Ctrl+letter as 1 to 26, the rest as its CP437 byte.
std::optional<Key> CharacterKey(char16_t unit) {
  if (unit == 127) return KeyBackspace;
  if (unit < 32) return CharKey(static_cast<uint8_t>(unit));
  if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;  // beyond CP437's reach
  const std::optional<uint8_t> byte = UnicodeToCp437(unit);
  if (!byte) return std::nullopt;
  return CharKey(*byte);
}

}  // namespace

std::optional<Key> KeyFromConsoleEvent(const ConsoleKeyEvent& event) {
  if (!event.down) return std::nullopt;
  const uint32_t state = event.state;
  const bool alt = (state & (ConsoleLeftAlt | ConsoleRightAlt)) != 0;
  const bool ctrl = (state & (ConsoleLeftCtrl | ConsoleRightCtrl)) != 0;
  if (IsFunctionKey(event.scan)) return FunctionKeyCode(event.scan, state);
  // A grey cursor key, or a keypad key while Num Lock is off, moves the cursor; with Num
  // Lock on the keypad types its digit.
  const bool enhanced = (state & ConsoleEnhanced) != 0;
  if (IsCursorKey(event.scan) && (enhanced || event.unit == 0)) {
    return Key{0, static_cast<uint8_t>(event.scan)};
  }
  // Some consoles report the Escape key with no character: its virtual key still says so.
  if (event.unit == 0 && event.virtualKey == ConsoleVirtualEscape) return KeyEsc;
  if (event.unit == 0) return std::nullopt;  // a lone modifier or a key without a code
  // Alt with a key is 0 and the key's scan code; Ctrl+Alt together is AltGr typing a
  // character.
  if (alt && !ctrl && event.scan > 0 && event.scan < 128) {
    return Key{0, static_cast<uint8_t>(event.scan)};
  }
  if (event.unit == u'\r' || event.unit == u'\n') return KeyEnter;
  if (event.unit == u'\t' && (state & ConsoleShift) != 0) return Key{0, 15};  // Shift+Tab
  return CharacterKey(event.unit);
}
