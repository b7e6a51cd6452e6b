// The one place that knows a real terminal exists: raw mode, presenting the grid with the
// small ANSI subset, decoding key sequences, signals, and giving the terminal back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"

// Decodes terminal input bytes into keys. Pure: it reads no clock of its own; the caller
// says how long ago the last byte arrived, so a lone ESC is told from the start of a
// sequence (EscTimeoutMicros).
class KeyDecoder {
 public:
  static constexpr int64_t EscTimeoutMicros = 25000;
  enum class Result { GotKey, NeedMore, Empty };
  // Appends bytes as they were read from the terminal.
  void Feed(std::string_view bytes);
  // Takes the next key. NeedMore: the pending bytes may still become a sequence; ask again
  // after more bytes arrive or once microsSinceLastByte reaches EscTimeoutMicros. Bytes
  // that form no key known here are dropped. UTF-8 text becomes CP437 bytes; a character
  // without a CP437 form is dropped.
  Result Next(Key& key, int64_t microsSinceLastByte);
  bool HasPending() const { return !pending_.empty(); }

 private:
  std::string pending_;
};

// How the terminal is driven, decided from the environment at start.
struct TerminalMode {
  bool utf8 = true;          // glyphs as UTF-8 (locale's character set), else raw CP437
  bool brightAsBold = false; // ANSI-BBS terminals: bright colours as bold, not SGR 90-97
};
TerminalMode DetectTerminalMode();

// Turns a change of the grid into the bytes that show it: only the cells that differ from
// what the terminal already shows (the previous frame), the cursor last. First call (or
// after Invalidate) paints every cell. No byte of the grid is ever sent as a control code.
class Presenter {
 public:
  explicit Presenter(TerminalMode mode) : mode_(mode) {}
  std::string Frame(const Screen& screen);
  void Invalidate() { known_ = false; }  // after a resize: repaint everything next time

 private:
  TerminalMode mode_;
  Screen shown_{};
  bool known_ = false;
};

// The terminal of this process as a console device: raw mode on standard input (when it is
// a terminal and wantKeys is set), presenting to standard output, SIGINT/SIGTERM/SIGHUP
// turned into PendingSignal, SIGWINCH into a full repaint, SIGTSTP/SIGCONT handled with the
// terminal given back meanwhile. Returns nullptr when standard output is not a terminal or
// TERM is "dumb".
std::unique_ptr<ConsoleDevice> OpenTerminal(bool wantKeys);
// Gives the terminal back as it was found (cursor shown, colours reset, cooked mode).
// Idempotent; also run at exit and on fatal signals.
void RestoreTerminal();

// A device for a program without a terminal: presents nothing, delivers no key, real clock.
std::unique_ptr<ConsoleDevice> OpenHeadless();
