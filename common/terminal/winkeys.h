// Key events of the Windows console turned into DOS keys. Pure, and built everywhere, so
// the mapping is tested on every platform.
#pragma once

#include <cstdint>
#include <optional>

#include "keys.h"

// One key event as the console reports it: the keyboard's scan code, the UTF-16 unit it
// types (0 for none), the modifier state in the console's own bit values, and the virtual
// key code.
struct ConsoleKeyEvent {
  bool down = true;
  uint16_t scan = 0;
  char16_t unit = 0;
  uint32_t state = 0;
  uint16_t virtualKey = 0;
};

// The virtual key code of the Escape key.
constexpr uint16_t ConsoleVirtualEscape = 0x1B;

// The console's modifier bits.
constexpr uint32_t ConsoleRightAlt = 0x0001;
constexpr uint32_t ConsoleLeftAlt = 0x0002;
constexpr uint32_t ConsoleRightCtrl = 0x0004;
constexpr uint32_t ConsoleLeftCtrl = 0x0008;
constexpr uint32_t ConsoleShift = 0x0010;
constexpr uint32_t ConsoleEnhanced = 0x0100;  // a grey key beside the numeric keypad

// The DOS key of an event, as the PC keyboard gives it: typed characters as their CP437
// byte (one without a CP437 form gives none), cursor and function keys as 0 and their scan
// code, Shift, Ctrl and Alt with the function keys and Alt with a letter as the PC's own
// extended codes (Shift+F10 is not F10). Key releases, lone modifiers and keys the PC
// keyboard does not have give none.
std::optional<Key> KeyFromConsoleEvent(const ConsoleKeyEvent& event);
