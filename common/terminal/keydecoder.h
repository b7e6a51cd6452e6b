// Terminal input bytes to DOS keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keys.h"

// Decodes terminal input bytes into keys. Pure: it reads no clock of its own; the caller
// says how long ago the last byte arrived, so a lone ESC is told from the start of a
// sequence or from Alt with a key.
class KeyDecoder {
 public:
  // How long after its last byte an unfinished key is given up: on a local terminal a
  // key's bytes come together, so a lone ESC may act at once; over ssh, telnet or a
  // modem the bytes of one key can arrive 100 ms apart, so ESC waits a little longer.
  static constexpr int64_t EscTimeoutMicros = 25000;
  static constexpr int64_t RemoteEscTimeoutMicros = 125000;
  enum class Result { GotKey, NeedMore, Empty };
  // utf8: text arrives as UTF-8; otherwise bytes 128-255 are taken as raw CP437
  // characters, or as Latin-1 ones where latin1 is set (a Latin-1 terminal: 128-159 are
  // then dropped). escTimeoutMicros: EscTimeoutMicros or RemoteEscTimeoutMicros.
  KeyDecoder() = default;
  explicit KeyDecoder(bool utf8, int64_t escTimeoutMicros = EscTimeoutMicros, bool latin1 = false)
      : utf8_(utf8), latin1_(latin1), escTimeout_(escTimeoutMicros) {}
  // Appends bytes as they were read from the terminal.
  void Feed(std::string_view bytes);
  // Takes the next key. NeedMore: the pending bytes may still become a sequence; ask again
  // after more bytes arrive or once microsSinceLastByte reaches EscTimeout(). Bytes that
  // form no key known here are dropped. UTF-8 text becomes CP437 bytes; a character
  // without a CP437 form is dropped. Modified function and cursor keys give the PC's own
  // codes (Ctrl+Up is 0,141, Shift+F10 is 0,93), ESC with a printable byte or with a key
  // sequence in the same burst is Alt with that key (ESC x is Alt+X, 0,45).
  Result Next(Key& key, int64_t microsSinceLastByte);
  bool HasPending() const { return head_ < pending_.size(); }
  int64_t EscTimeout() const { return escTimeout_; }
  // Changes the ESC timeout, for a while when a key's bytes may arrive further apart.
  void SetEscTimeout(int64_t micros) { escTimeout_ = micros; }

 private:
  std::string pending_;
  size_t head_ = 0;  // bytes of pending_ before this are already decoded
  bool utf8_ = true;
  bool latin1_ = false;
  int64_t escTimeout_ = EscTimeoutMicros;
};
