// Windows console key events to DOS keys: the console's scan codes, typed characters and
// modifier bits as a real console reports them.
#include "winkeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Extended keys read as 0 and the scan code, so Up is 0,72, while the character H is plain 72. For
// a character key the scan code is left out, so the comparison below does not depend on it.
std::string Show(const std::optional<Key>& key) {
  if (!key) return "none";
  return key->IsExtended() ? "0," + std::to_string(key->scan) : std::to_string(key->ch);
}

constexpr uint32_t Shift = ConsoleShift;
constexpr uint32_t Ctrl = ConsoleLeftCtrl;
constexpr uint32_t Alt = ConsoleLeftAlt;
constexpr uint32_t AltGr = ConsoleRightAlt | ConsoleLeftCtrl;  // as Windows reports AltGr
// The grey cursor keys share their scan codes with the keypad, 72 for either Up, and differ from
// it by this bit.
constexpr uint32_t Grey = ConsoleEnhanced;
constexpr uint32_t NumLock = 0x0020;  // set or not, it must change nothing by itself

TEST(KeyFromConsoleEvent, MapsEveryKindOfKey) {
  // With Shift, Ctrl or Alt, F1 to F10 get new codes: Shift+F10 is 68 + 25 = 93, Ctrl+F1 is 59 +
  // 35 = 94 and Alt+F10 is 68 + 45 = 113. F11 and F12 follow a numbering of their own.
  const struct {
    const char* what;
    // In order: pressed or released, scan code, UTF-16 character, modifier bits and, where given,
    // the virtual key. A typed character decides over the keypad's scan code: 72 with an 8 is the
    // digit, 72 without a character is Up. AltGr sets Alt and Ctrl bits yet must still type,
    // whereas Alt alone turns a letter into its scan code, 0,30 for A.
    ConsoleKeyEvent event;
    // Empty when the event gives no DOS key: a release, a modifier or lock key alone, or a
    // character that code page 437 lacks. Characters it has are translated, so e acute, U+00E9,
    // becomes 130.
    std::optional<Key> key;
  } cases[] = {
      {"F1", {true, 59, 0, 0}, KeyF1},
      {"F10", {true, 68, 0, NumLock}, KeyF10},
      {"Shift+F10 is not F10", {true, 68, 0, Shift}, Key{0, 93}},
      {"Ctrl+F1", {true, 59, 0, Ctrl}, Key{0, 94}},
      {"Alt+F10", {true, 68, 0, Alt}, Key{0, 113}},
      {"F11", {true, 87, 0, 0}, KeyF11},
      {"F12", {true, 88, 0, 0}, KeyF12},
      {"Shift+F12", {true, 88, 0, Shift}, Key{0, 136}},
      {"Alt+F11", {true, 87, 0, Alt}, Key{0, 139}},
      {"grey Up", {true, 72, 0, Grey}, KeyUp},
      {"keypad Up, Num Lock off", {true, 72, 0, 0}, KeyUp},
      {"keypad 8, Num Lock on", {true, 72, u'8', NumLock}, CharKey('8')},
      {"grey Down with Ctrl is Down", {true, 80, 0, Grey | Ctrl}, KeyDown},
      {"grey Left", {true, 75, 0, Grey}, KeyLeft},
      {"grey Right", {true, 77, 0, Grey}, KeyRight},
      {"grey Home", {true, 71, 0, Grey}, KeyHome},
      {"grey End", {true, 79, 0, Grey}, KeyEnd},
      {"grey PgUp", {true, 73, 0, Grey}, KeyPgUp},
      {"grey PgDn", {true, 81, 0, Grey}, KeyPgDn},
      {"grey Ins", {true, 82, 0, Grey}, KeyIns},
      {"grey Del", {true, 83, 0, Grey}, KeyDel},
      {"keypad point, Num Lock on", {true, 83, u'.', NumLock}, CharKey('.')},
      {"keypad minus", {true, 74, u'-', 0}, CharKey('-')},
      {"Enter", {true, 28, u'\r', 0}, KeyEnter},
      {"keypad Enter", {true, 28, u'\r', Grey}, KeyEnter},
      {"ESC", {true, 1, 27, 0}, KeyEsc},
      {"ESC with no character, by its virtual key", {true, 1, 0, 0, ConsoleVirtualEscape}, KeyEsc},
      {"ESC with no character and no scan code", {true, 0, 0, 0, ConsoleVirtualEscape}, KeyEsc},
      {"Backspace", {true, 14, 8, 0}, KeyBackspace},
      {"Ctrl+Backspace", {true, 14, 127, Ctrl}, KeyBackspace},
      {"Tab", {true, 15, u'\t', 0}, KeyTab},
      {"Shift+Tab", {true, 15, u'\t', Shift}, Key{0, 15}},
      {"a", {true, 30, u'a', 0}, CharKey('a')},
      {"Shift+A", {true, 30, u'A', Shift}, CharKey('A')},
      {"Ctrl+A", {true, 30, 1, Ctrl}, CharKey(1)},
      {"Alt+A", {true, 30, u'a', Alt}, Key{0, 30}},
      {"AltGr+Q types @", {true, 16, u'@', AltGr}, CharKey('@')},
      {"space", {true, 57, u' ', 0}, CharKey(' ')},
      {"e acute", {true, 0, u'\u00e9', 0}, CharKey(130)},
      {"u umlaut", {true, 26, u'\u00fc', 0}, CharKey(129)},
      {"sharp s", {true, 12, u'\u00df', 0}, CharKey(225)},
      {"double line", {true, 0, u'\u2550', 0}, CharKey(205)},
      {"euro sign has no CP437 form", {true, 18, u'\u20ac', AltGr}, std::nullopt},
      {"half of a surrogate pair", {true, 0, u'\xd83d', 0}, std::nullopt},
      {"F1 released", {false, 59, 0, 0}, std::nullopt},
      {"a released", {false, 30, u'a', 0}, std::nullopt},
      {"Shift alone", {true, 42, 0, Shift}, std::nullopt},
      {"Ctrl alone", {true, 29, 0, Ctrl}, std::nullopt},
      {"Alt alone", {true, 56, 0, Alt}, std::nullopt},
      {"Caps Lock", {true, 58, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(KeyFromConsoleEvent(c.event)), Show(c.key)) << c.what;
  }
}

}  // namespace
