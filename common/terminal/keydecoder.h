// Terminal input bytes to DOS keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keys.h"

// Decodes terminal input bytes into keys. Pure: it reads no clock of its own; the caller
// says how long ago the last byte arrived, so a lone ESC is told from the start of a
// sequence (EscTimeoutMicros).
class KeyDecoder {
 public:
  static constexpr int64_t EscTimeoutMicros = 25000;
  enum class Result { GotKey, NeedMore, Empty };
  // utf8: text arrives as UTF-8 (the locale's character set); otherwise bytes 128-255 are
  // taken as raw CP437 characters.
  KeyDecoder() = default;
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}
  // Appends bytes as they were read from the terminal.
  void Feed(std::string_view bytes);
  // Takes the next key. NeedMore: the pending bytes may still become a sequence; ask again
  // after more bytes arrive or once microsSinceLastByte reaches EscTimeoutMicros. Bytes
  // that form no key known here are dropped. UTF-8 text becomes CP437 bytes; a character
  // without a CP437 form is dropped.
  Result Next(Key& key, int64_t microsSinceLastByte);
  bool HasPending() const { return head_ < pending_.size(); }

 private:
  std::string pending_;
  size_t head_ = 0;  // bytes of pending_ before this are already decoded
  bool utf8_ = true;
};
