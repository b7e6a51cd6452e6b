// The grid to terminal bytes: only what changed, in the small ANSI subset.
#pragma once

#include <string>
#include <string_view>

#include "screen.h"

// How the terminal is driven, decided from the environment at start.
struct TerminalMode {
  bool utf8 = true;           // glyphs as UTF-8 (locale's character set), else raw CP437
  bool brightAsBold = false;  // ANSI-BBS terminals: bright colours as bold, not SGR 90-97
  // Raw mode on a terminal that is no ANSI-BBS one (the Linux console, xterm in a Latin-1
  // locale): bytes 128-159 would act there as 8-bit controls (155 is CSI).
  bool c1Controls = false;
  // The terminal fills an erase with the current background colour (back-colour erase), as
  // xterm and its kin, tmux, the Linux and Windows consoles and ANSI-BBS terminals do. GNU
  // screen without bce fills it with the terminal's own default background, which may be
  // white: there every black cell is written as a blank.
  bool backColourErase = true;
  // A single-byte terminal in an ISO-8859 locale: box and block characters through the
  // terminal's line-drawing set (DEC special graphics), the rest as the nearest Latin-1
  // character. Otherwise a single-byte terminal gets raw CP437, as a BBS caller's expects.
  bool latin1 = false;
};

// Colours reset, autowrap on, cursor shown: the terminal as a shell expects it. The
// presenter ends with these bytes, and so does the crash handler.
constexpr std::string_view TerminalResetBytes = "\x1b[0m\x1b[?7h\x1b[?25h";
// A Latin-1 terminal's line-drawing set on, and its ordinary set back (also at the end).
constexpr std::string_view LineDrawingOn = "\x1b(0";
constexpr std::string_view LineDrawingOff = "\x1b(B";

// Turns a change of the grid into the bytes that show it: only the cells that differ from
// what the terminal already shows (the previous frame), or an erase of the screen and the
// cells that differ from a blank one where that is fewer bytes; the cursor last. The first
// call (or after Invalidate) erases and paints every cell that is not blank on black. The
// PC's black is a colour, never the terminal's default (a light theme shows white there):
// erases are made under an explicit black background, and where the terminal does not
// erase in it every black cell is sent. No byte of the grid is ever sent as a control code.
class Presenter {
 public:
  explicit Presenter(TerminalMode mode) : mode_(mode) {}
  std::string Frame(const Screen& screen);
  void Invalidate() { known_ = false; }  // after a resize: repaint everything next time
  // The terminal's size; only cells inside it are drawn. A change repaints everything.
  void Resize(int rows, int cols);
  // The bytes that give the terminal back in its own colours: reset, then erased in them
  // and the cells that show something drawn again (what was black blank takes the
  // terminal's own background, so a shell never turns black), autowrap on, cursor shown
  // and left where the grid's cursor is. The next Frame paints everything.
  std::string Release();
  // From now on every frame shows the program's final screen as it stays after the end: in
  // the terminal's own colours, as Release leaves it, so Release then adds only the reset.
  // That screen goes out once, not first in the PC's colours and then again.
  void BeginFinalScreen() { final_ = true; }
  // True when a frame had to leave out something drawn (a cell past the terminal's last row
  // or column that is no black blank); rows and cols then hold the terminal's size then.
  bool Clipped(int& rows, int& cols) const;

 private:
  std::string FinalFrame(const Screen& screen);
  void PaintInOwnColours(std::string& out, const Screen& screen);
  void NoteClipped(const Screen& screen);
  void Paint(std::string& out, const Screen& screen, const Screen* before);
  bool BridgesGap(const Screen& screen, int row, int col) const;
  void Erase(std::string& out);
  std::string Finish(std::string& out, const Screen& screen);
  void MoveTo(std::string& out, int row, int col);
  void SetAttr(std::string& out, uint8_t attr);
  void PutGlyph(std::string& out, uint8_t ch);
  void PutLatin1(std::string& out, uint8_t ch);
  bool LooksErased(const Cell& cell) const;
  void PlaceCursor(std::string& out, const Screen& screen);
  TerminalMode mode_;
  Screen shown_{};
  bool known_ = false;
  int rows_ = ScreenRows;  // the terminal's size
  int cols_ = ScreenCols;
  int atRow_ = 0;  // where the terminal's cursor is; 0 when not known
  int atCol_ = 0;
  // The attribute the terminal draws with; -1 when not known, -2 its own colours (just reset).
  int attr_ = -1;
  int cursorShown_ = -1;    // 1 shown, 0 hidden, -1 not known
  int lineDrawing_ = -1;    // Latin-1 terminals: 1 the line-drawing set is on, -1 not known
  bool releasing_ = false;  // the last paint, after an erase in the terminal's own colours
  bool final_ = false;      // frames show the final screen (BeginFinalScreen)
  int clippedRows_ = 0;     // the terminal's size when something drawn did not fit; 0 never
  int clippedCols_ = 0;
};
