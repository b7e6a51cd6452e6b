// Keys as the PC keyboard delivers them: one character, or code 0 and a scan code.
#pragma once

#include <cstdint>

// A key as the keyboard delivers it: one character (ch != 0), or an extended key (ch == 0)
// with its scan code.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool IsExtended() const { return ch == 0; }
  bool operator==(const Key&) const = default;
};

constexpr Key KeyEnter{13, 0};
constexpr Key KeyEsc{27, 0};
constexpr Key KeyBackspace{8, 0};
constexpr Key KeyTab{9, 0};
constexpr Key KeyUp{0, 72};
constexpr Key KeyDown{0, 80};
constexpr Key KeyLeft{0, 75};
constexpr Key KeyRight{0, 77};
constexpr Key KeyHome{0, 71};
constexpr Key KeyEnd{0, 79};
constexpr Key KeyPgUp{0, 73};
constexpr Key KeyPgDn{0, 81};
constexpr Key KeyIns{0, 82};
constexpr Key KeyDel{0, 83};
constexpr Key KeyF1{0, 59};
constexpr Key KeyF10{0, 68};
constexpr Key KeyF11{0, 133};
constexpr Key KeyF12{0, 134};
constexpr Key KeyShiftTab{0, 15};
// F1 to F10 are scan codes 59 to 68; with Shift 84 to 93, with Ctrl 94 to 103, with Alt
// 104 to 113.
constexpr Key FunctionKey(int n) {
  return Key{0, static_cast<uint8_t>(58 + n)};
}
constexpr Key ShiftFunctionKey(int n) {
  return Key{0, static_cast<uint8_t>(83 + n)};
}
constexpr Key CtrlFunctionKey(int n) {
  return Key{0, static_cast<uint8_t>(93 + n)};
}
constexpr Key AltFunctionKey(int n) {
  return Key{0, static_cast<uint8_t>(103 + n)};
}
constexpr Key KeyShiftF11{0, 135};
constexpr Key KeyShiftF12{0, 136};
constexpr Key KeyCtrlF11{0, 137};
constexpr Key KeyCtrlF12{0, 138};
constexpr Key KeyAltF11{0, 139};
constexpr Key KeyAltF12{0, 140};
// The cursor and editing keys with Ctrl and with Alt (with Shift they are the plain keys).
constexpr Key KeyCtrlUp{0, 141};
constexpr Key KeyCtrlDown{0, 145};
constexpr Key KeyCtrlLeft{0, 115};
constexpr Key KeyCtrlRight{0, 116};
constexpr Key KeyCtrlHome{0, 119};
constexpr Key KeyCtrlEnd{0, 117};
constexpr Key KeyCtrlPgUp{0, 132};
constexpr Key KeyCtrlPgDn{0, 118};
constexpr Key KeyCtrlIns{0, 146};
constexpr Key KeyCtrlDel{0, 147};
constexpr Key KeyAltUp{0, 152};
constexpr Key KeyAltDown{0, 160};
constexpr Key KeyAltLeft{0, 155};
constexpr Key KeyAltRight{0, 157};
constexpr Key KeyAltHome{0, 151};
constexpr Key KeyAltEnd{0, 159};
constexpr Key KeyAltPgUp{0, 153};
constexpr Key KeyAltPgDn{0, 161};
constexpr Key KeyAltIns{0, 162};
constexpr Key KeyAltDel{0, 163};
constexpr Key KeyAltBackspace{0, 14};
// Alt with a letter or digit: the scan code of its key (Alt+Q 16 ... Alt+M 50, Alt+1 120
// ... Alt+0 129).
constexpr Key AltKey(uint8_t scan) {
  return Key{0, scan};
}
// A key the PC keyboard never delivers: what a key combination without a PC code of its
// own becomes (Alt+Space, Alt with a non-ASCII character), so no screen acts on it.
constexpr Key KeyUnassigned{0, 255};
constexpr Key CharKey(uint8_t ch) {
  return Key{ch, 0};
}
