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

// How the terminal is driven, decided from the environment at start.
struct TerminalMode {
  bool utf8 = true;           // glyphs as UTF-8 (locale's character set), else raw CP437
  bool brightAsBold = false;  // ANSI-BBS terminals: bright colours as bold, not SGR 90-97
  // Raw mode on a terminal that is no ANSI-BBS one (the Linux console, xterm in a Latin-1
  // locale): bytes 128-159 would act there as 8-bit controls (155 is CSI).
  bool c1Controls = false;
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
  // The terminal's size; only cells inside it are drawn. A change repaints everything.
  void Resize(int rows, int cols);
  // The bytes that give the terminal back: colours reset, autowrap on, cursor shown and
  // left where the grid's cursor is. The next Frame paints everything.
  std::string Release();

 private:
  void MoveTo(std::string& out, int row, int col);
  void SetAttr(std::string& out, uint8_t attr);
  void PutGlyph(std::string& out, uint8_t ch);
  void PlaceCursor(std::string& out, const Screen& screen);
  TerminalMode mode_;
  Screen shown_{};
  bool known_ = false;
  int rows_ = ScreenRows;  // the terminal's size
  int cols_ = ScreenCols;
  int atRow_ = 0;  // where the terminal's cursor is; 0 when not known
  int atCol_ = 0;
  int attr_ = -1;         // the attribute the terminal draws with; -1 when not known
  int cursorShown_ = -1;  // 1 shown, 0 hidden, -1 not known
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
