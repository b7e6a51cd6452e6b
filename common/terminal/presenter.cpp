// The grid to terminal bytes: only changed cells, colours through one table, cursor last.
#include "presenter.h"

#include <algorithm>
#include <array>

#include "cp437.h"

namespace {

// What the presenter knows of the terminal's colours besides an attribute: nothing, or that
// they are its own, just reset.
constexpr int UnknownAttr = -1;
constexpr int OwnColours = -2;

// DOS colour numbers 0-7 as ANSI colour numbers (DOS 1 is blue, ANSI 1 is red).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// In raw CP437 mode the bytes 0-31 and 127 would act as controls on the terminal, so
// each is sent as a harmless printable byte that looks somewhat like its glyph.
// clang-format off
constexpr std::array<uint8_t, 32> kControlStandIn = {
    ' ',  'o',  'o',  '*',  '*',  '*',  '*',  0xF9, 0xDB, 'o',  0xDB, 'o',  'o',  '*',  '*',  '*',
    '>',  '<',  '|',  '!',  'P',  'S',  0xDC, '|',  '^',  'v',  '>',  '<',  0xC0, '-',  '^',  'v',
};
// clang-format on
constexpr uint8_t kDeleteStandIn = '^';

// Where bytes 128-159 are 8-bit controls, their letters go out without the accent.
constexpr char kC1StandIn[33] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";

// How a Latin-1 terminal shows each CP437 character: a byte of its Latin-1 set, or a
// character of its line-drawing set (DEC special graphics), where q is a horizontal line, x
// a vertical one, l k m j the corners, t u w v n the tees and the cross, a a checkerboard.
// Double lines become single ones and every shade or block the checkerboard; what neither
// set has becomes the nearest letter or sign.
struct Latin1Glyph {
  char ch;
  bool lineDrawing;
};
constexpr Latin1Glyph L(char ch) {
  return {ch, false};
}
constexpr Latin1Glyph D(char ch) {
  return {ch, true};
}
// clang-format off
constexpr std::array<Latin1Glyph, 256> kLatin1Glyphs = {{
    L(' '), L('o'), L('o'), L('*'), L('*'), L('*'), L('*'), L('\xb7'), L('#'), L('o'), L('#'), L('o'), L('o'), L('*'), L('*'), L('*'),
    L('>'), L('<'), L('|'), L('!'), L('\xb6'), L('\xa7'), L('-'), L('|'), L('^'), L('v'), L('>'), L('<'), L('L'), L('-'), L('^'), L('v'),
    L(' '), L('!'), L('"'), L('#'), L('$'), L('%'), L('&'), L('\''), L('('), L(')'), L('*'), L('+'), L(','), L('-'), L('.'), L('/'),
    L('0'), L('1'), L('2'), L('3'), L('4'), L('5'), L('6'), L('7'), L('8'), L('9'), L(':'), L(';'), L('<'), L('='), L('>'), L('?'),
    L('@'), L('A'), L('B'), L('C'), L('D'), L('E'), L('F'), L('G'), L('H'), L('I'), L('J'), L('K'), L('L'), L('M'), L('N'), L('O'),
    L('P'), L('Q'), L('R'), L('S'), L('T'), L('U'), L('V'), L('W'), L('X'), L('Y'), L('Z'), L('['), L('\\'), L(']'), L('^'), L('_'),
    L('`'), L('a'), L('b'), L('c'), L('d'), L('e'), L('f'), L('g'), L('h'), L('i'), L('j'), L('k'), L('l'), L('m'), L('n'), L('o'),
    L('p'), L('q'), L('r'), L('s'), L('t'), L('u'), L('v'), L('w'), L('x'), L('y'), L('z'), L('{'), L('|'), L('}'), L('~'), L('^'),
    L('\xc7'), L('\xfc'), L('\xe9'), L('\xe2'), L('\xe4'), L('\xe0'), L('\xe5'), L('\xe7'), L('\xea'), L('\xeb'), L('\xe8'), L('\xef'), L('\xee'), L('\xec'), L('\xc4'), L('\xc5'),
    L('\xc9'), L('\xe6'), L('\xc6'), L('\xf4'), L('\xf6'), L('\xf2'), L('\xfb'), L('\xf9'), L('\xff'), L('\xd6'), L('\xdc'), L('\xa2'), L('\xa3'), L('\xa5'), L('P'), L('f'),
    L('\xe1'), L('\xed'), L('\xf3'), L('\xfa'), L('\xf1'), L('\xd1'), L('\xaa'), L('\xba'), L('\xbf'), L('\xac'), L('\xac'), L('\xbd'), L('\xbc'), L('\xa1'), L('\xab'), L('\xbb'),
    D('a'), D('a'), D('a'), D('x'), D('u'), D('u'), D('u'), D('k'), D('k'), D('u'), D('x'), D('k'), D('j'), D('j'), D('j'), D('k'),
    D('m'), D('v'), D('w'), D('t'), D('q'), D('n'), D('t'), D('t'), D('m'), D('l'), D('v'), D('w'), D('t'), D('q'), D('n'), D('v'),
    D('v'), D('w'), D('w'), D('m'), D('m'), D('l'), D('l'), D('n'), D('n'), D('j'), D('l'), D('a'), D('a'), D('a'), D('a'), D('a'),
    L('a'), L('\xdf'), L('G'), D('{'), L('S'), L('s'), L('\xb5'), L('t'), L('O'), L('O'), L('O'), L('d'), L('8'), L('o'), L('e'), L('n'),
    L('='), L('\xb1'), D('z'), D('y'), L('('), L(')'), L('\xf7'), L('~'), L('\xb0'), L('\xb7'), L('\xb7'), L('v'), L('n'), L('\xb2'), D('`'), L('\xa0'),
}};
// clang-format on

// The line-drawing set replaces only the bytes from '_' on; below them both sets agree.
bool SameInBothSets(char ch) {
  return static_cast<uint8_t>(ch) < '_' || static_cast<uint8_t>(ch) >= 0xA0;
}

// The UTF-8 form of every CP437 glyph, made once.
const std::array<std::string, 256>& Utf8Glyphs() {
  static const std::array<std::string, 256> glyphs = [] {
    std::array<std::string, 256> table;
    for (int b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      table[static_cast<size_t>(b)] = Cp437ToUtf8(std::string_view(&byte, 1));
    }
    return table;
  }();
  return glyphs;
}

// Appends a decimal number.
void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// Appends one SGR parameter, separated from the one before it.
void AppendParam(std::string& out, bool& first, int n) {
  if (!first) out += ';';
  first = false;
  AppendNumber(out, n);
}

// The parts of an attribute byte: blink bit, bright foreground, background colour.
bool Blinks(int attr) {
  return (attr & 0x80) != 0;
}
bool Bright(int attr) {
  return (attr & 0x08) != 0;
}
int Background(int attr) {
  return (attr >> 4) & 7;
}

// The cell as it looks: a character in its own background colour cannot be seen (a
// window wiped in black on black keeps its frame characters), so it goes out as a blank,
// which is cheaper and leaves no hidden text for the terminal's copy and paste.
Cell Visible(const Cell& cell) {
  const bool hidden = !Blinks(cell.attr) && (cell.attr & 15) == Background(cell.attr);
  return hidden ? Cell{' ', cell.attr} : cell;
}

}  // namespace

void Presenter::Resize(int rows, int cols) {
  if (rows <= 0) rows = ScreenRows;
  if (cols <= 0) cols = ScreenCols;
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  known_ = false;
}

// Moves the terminal's cursor with the shortest sequence that gets it there.
void Presenter::MoveTo(std::string& out, int row, int col) {
  if (atRow_ == row && atCol_ == col) return;
  if (atRow_ == row && atCol_ > 0 && col == 1) {
    out += '\r';
  } else if (atRow_ == row && atCol_ > 0 && col > atCol_ && col - atCol_ < 100) {
    out += "\x1b[";
    if (col - atCol_ > 1) AppendNumber(out, col - atCol_);
    out += 'C';
  } else {
    out += "\x1b[";
    if (row > 1 || col > 1) AppendNumber(out, row);
    if (col > 1) {
      out += ';';
      AppendNumber(out, col);
    }
    out += 'H';
  }
  atRow_ = row;
  atCol_ = col;
}

// Switches the terminal to a cell attribute, sending only the parts that change where the
// ANSI subset allows (switching blink or bold off needs a full reset). From an unknown state
// everything is sent after a reset; from the terminal's own colours, just reset, everything
// is sent without one.
void Presenter::SetAttr(std::string& out, uint8_t attr) {
  if (attr_ == attr) return;
  int fg = attr & 15;
  int fgCode = mode_.brightAsBold || fg < 8 ? 30 + kAnsiColour[fg & 7] : 90 + kAnsiColour[fg & 7];
  const bool fresh = attr_ < 0;
  const bool reset =
      attr_ == UnknownAttr || (!fresh && ((Blinks(attr_) && !Blinks(attr)) ||
                                          (mode_.brightAsBold && Bright(attr_) && !Bright(attr))));
  const bool all = reset || fresh;
  bool first = true;
  out += "\x1b[";
  if (reset) AppendParam(out, first, 0);
  if (mode_.brightAsBold && Bright(attr) && (all || !Bright(attr_))) AppendParam(out, first, 1);
  int oldFg = attr_ & 15;
  bool fgChanged = mode_.brightAsBold ? (fg & 7) != (oldFg & 7) : fg != oldFg;
  if (all || fgChanged) AppendParam(out, first, fgCode);
  if (all || Background(attr) != Background(attr_)) {
    AppendParam(out, first, 40 + kAnsiColour[Background(attr)]);
  }
  if (Blinks(attr) && (all || !Blinks(attr_))) AppendParam(out, first, 5);
  out += 'm';
  attr_ = attr;
}

// Sends one cell's character as the glyph it shows.
void Presenter::PutGlyph(std::string& out, uint8_t ch) {
  if (mode_.utf8) {
    out += Utf8Glyphs()[ch];
  } else if (mode_.latin1) {
    PutLatin1(out, ch);
  } else if (ch < 32) {
    out += static_cast<char>(kControlStandIn[ch]);
  } else if (ch == 127) {
    out += static_cast<char>(kDeleteStandIn);
  } else if (ch >= 128 && ch < 160 && mode_.c1Controls) {
    out += kC1StandIn[ch - 128];
  } else {
    out += static_cast<char>(ch);
  }
  // With autowrap off the cursor stays on the last column, which not every terminal
  // reports the same way: forget where it is.
  atCol_ = atCol_ >= cols_ ? 0 : atCol_ + 1;
}

// Sends a character of a Latin-1 terminal, switching between its Latin-1 and line-drawing
// sets only where the character needs the other one.
void Presenter::PutLatin1(std::string& out, uint8_t ch) {
  const Latin1Glyph glyph = kLatin1Glyphs[ch];
  const int wanted = glyph.lineDrawing ? 1 : 0;
  if (lineDrawing_ != wanted && (glyph.lineDrawing || !SameInBothSets(glyph.ch))) {
    out += glyph.lineDrawing ? LineDrawingOn : LineDrawingOff;
    lineDrawing_ = wanted;
  }
  out += glyph.ch;
}

// Shows or hides the cursor as the grid says, and puts it at the grid's cursor.
void Presenter::PlaceCursor(std::string& out, const Screen& screen) {
  if (!screen.cursorVisible) {
    if (cursorShown_ != 0) out += "\x1b[?25l";
    cursorShown_ = 0;
    return;
  }
  int rows = std::min(rows_, ScreenRows);
  int cols = std::min(cols_, ScreenCols);
  MoveTo(out, std::clamp(screen.cursorRow, 1, rows), std::clamp(screen.cursorCol, 1, cols));
  if (cursorShown_ != 1) out += "\x1b[?25h";
  cursorShown_ = 1;
}

namespace {

// The erase of the whole screen, and the shortest colour change before it that gives a
// black background from any colour: only an erase under black shows black on every theme.
constexpr std::string_view EraseBytes = "\x1b[2J";
constexpr std::string_view ResetToBlackBytes = "\x1b[0;40m";

}  // namespace

// True when the cell looks like one the erase left: a blank on black that does not blink.
// Only where the terminal erases in the current background, black then; elsewhere an erased
// cell shows the terminal's own background, which may be white.
bool Presenter::LooksErased(const Cell& cell) const {
  return (mode_.backColourErase || releasing_) && cell.ch == ' ' && Background(cell.attr) == 0 &&
         !Blinks(cell.attr);
}

// Sends the cells that differ from before, or from an erased screen when before is null.
void Presenter::Paint(std::string& out, const Screen& screen, const Screen* before) {
  const int rows = std::min(rows_, ScreenRows);
  const int cols = std::min(cols_, ScreenCols);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const size_t index = static_cast<size_t>(CellIndex(row, col));
      const Cell cell = Visible(screen.cells[index]);
      if (before == nullptr && LooksErased(cell)) {
        if (BridgesGap(screen, row, col)) PutGlyph(out, ' ');
        continue;
      }
      if (before != nullptr && cell == Visible(before->cells[index])) continue;
      MoveTo(out, row, col);
      SetAttr(out, cell.attr);
      PutGlyph(out, cell.ch);
    }
  }
}

// True when the erased cell at row, col is cheaper printed as a blank than passed over: the
// cursor is on it, the colour draws a black blank, and a cell to draw follows within the
// length of a cursor move.
bool Presenter::BridgesGap(const Screen& screen, int row, int col) const {
  constexpr int CheaperThanAMove = 3;  // ESC [ C
  if (atRow_ != row || atCol_ != col || attr_ < 0 || Background(attr_) != 0 || Blinks(attr_))
    return false;
  const int cols = std::min(cols_, ScreenCols);
  for (int ahead = col + 1; ahead <= cols && ahead < col + CheaperThanAMove; ++ahead) {
    if (!LooksErased(Visible(screen.cells[static_cast<size_t>(CellIndex(row, ahead))])))
      return true;
  }
  return false;
}

// Erases the screen under a black background. A known colour keeps its foreground and
// blink and changes only its background; an unknown one is reset first, which leaves the
// foreground the terminal's default and so still unknown.
void Presenter::Erase(std::string& out) {
  if (attr_ < 0) {
    out += ResetToBlackBytes;
  } else {
    SetAttr(out, static_cast<uint8_t>(attr_ & 0x8F));
  }
  out += EraseBytes;
}

std::string Presenter::Frame(const Screen& screen) {
  NoteClipped(screen);
  if (final_) return FinalFrame(screen);
  std::string out;
  if (!known_) {
    // Autowrap off, so the last column of the last row never scrolls the screen.
    out += "\x1b[?7l";
    atRow_ = 0;
    atCol_ = 0;
    cursorShown_ = -1;
    attr_ = UnknownAttr;
    lineDrawing_ = -1;
    Erase(out);
    Paint(out, screen, nullptr);
  } else {
    // The changed cells, or an erase and what differs from it, whichever is fewer bytes:
    // a cleared or a mostly blank screen goes out as little more than the erase. Without
    // back-colour erase every black cell is sent after an erase too: never fewer bytes.
    const int atRow = atRow_, atCol = atCol_, attr = attr_, lineDrawing = lineDrawing_;
    Paint(out, screen, &shown_);
    if (out.size() <= EraseBytes.size() || !mode_.backColourErase) return Finish(out, screen);
    std::string erased;
    const int changedRow = atRow_, changedCol = atCol_, changedAttr = attr_;
    const int changedLineDrawing = lineDrawing_;
    // The erase leaves the cursor where it was.
    atRow_ = atRow, atCol_ = atCol, attr_ = attr, lineDrawing_ = lineDrawing;
    Erase(erased);
    Paint(erased, screen, nullptr);
    if (erased.size() < out.size()) {
      out = std::move(erased);
    } else {
      atRow_ = changedRow, atCol_ = changedCol, attr_ = changedAttr;
      lineDrawing_ = changedLineDrawing;
    }
  }
  return Finish(out, screen);
}

// Takes the frame as shown and ends it with the cursor.
std::string Presenter::Finish(std::string& out, const Screen& screen) {
  shown_ = screen;
  known_ = true;
  PlaceCursor(out, screen);
  return std::move(out);
}

// A frame of the final screen: the whole screen in the terminal's own colours whenever a
// cell changed (a final screen holds little: a message on a cleared screen), else at most
// the cursor.
std::string Presenter::FinalFrame(const Screen& screen) {
  std::string out;
  if (known_ && screen.cells == shown_.cells) return Finish(out, screen);
  if (!known_) {
    out += "\x1b[?7l";  // autowrap off, as in every frame
    atRow_ = 0;
    atCol_ = 0;
    cursorShown_ = -1;
    lineDrawing_ = -1;
  }
  PaintInOwnColours(out, screen);
  return Finish(out, screen);
}

// Resets the colours, erases in them and draws the cells that show something: what is blank
// on black takes the terminal's own background.
void Presenter::PaintInOwnColours(std::string& out, const Screen& screen) {
  out += "\x1b[0m";
  out += EraseBytes;
  attr_ = OwnColours;
  releasing_ = true;
  Paint(out, screen, nullptr);
  releasing_ = false;
}

// Notes whether the terminal is too small for something the screen shows.
void Presenter::NoteClipped(const Screen& screen) {
  if (rows_ >= ScreenRows && cols_ >= ScreenCols) return;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = row > rows_ ? 1 : cols_ + 1; col <= ScreenCols; ++col) {
      const Cell cell = Visible(screen.cells[static_cast<size_t>(CellIndex(row, col))]);
      if (cell.ch == ' ' && Background(cell.attr) == 0 && !Blinks(cell.attr)) continue;
      clippedRows_ = rows_;
      clippedCols_ = cols_;
      return;
    }
  }
}

bool Presenter::Clipped(int& rows, int& cols) const {
  rows = clippedRows_;
  cols = clippedCols_;
  return clippedRows_ > 0;
}

std::string Presenter::Release() {
  std::string out;
  if (known_) {
    // A final screen already stands in the terminal's own colours.
    if (!final_) PaintInOwnColours(out, shown_);
    int rows = std::min(rows_, ScreenRows);
    int cols = std::min(cols_, ScreenCols);
    MoveTo(out, std::clamp(shown_.cursorRow, 1, rows), std::clamp(shown_.cursorCol, 1, cols));
  }
  out += TerminalResetBytes;
  if (mode_.latin1) out += LineDrawingOff;
  known_ = false;
  return out;
}
