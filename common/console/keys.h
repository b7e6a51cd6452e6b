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
// F1 to F10 are scan codes 59 to 68.
constexpr Key FunctionKey(int n) {
  return Key{0, static_cast<uint8_t>(58 + n)};
}
constexpr Key CharKey(uint8_t ch) {
  return Key{ch, 0};
}
