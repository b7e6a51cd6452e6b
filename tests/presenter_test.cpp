// The presenter: frames replayed on a small model terminal must show exactly the grid, with
// only changed cells sent, colours through the DOS table, and no control byte from a cell.
#include "presenter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cp437.h"
#include "terminal.h"

namespace {

// DOS colour numbers of the ANSI colours 0-7 (ANSI 1 red is DOS 4, and so on).
constexpr int kDosOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How a terminal erases: in its default colours (GNU screen without bce), or in the current
// background colour (as xterm, tmux and the ANSI-BBS terminals do). The presenter is told
// which, and must look the same on both.
enum class Erases { InDefaultColours, InCurrentBackground };

// The background a terminal shows for its default colours: black on a dark theme and on
// every BBS terminal, white on a light theme (plain xterm's own default).
enum class Theme { Dark, Light };
int DefaultBackground(Theme theme) {
  return theme == Theme::Dark ? 0 : 7;
}

// The terminals every screen must look the same on.
struct Kind {
  Erases erases;
  Theme theme;
};
constexpr Kind kKinds[] = {{Erases::InCurrentBackground, Theme::Dark},
                           {Erases::InCurrentBackground, Theme::Light},
                           {Erases::InDefaultColours, Theme::Dark},
                           {Erases::InDefaultColours, Theme::Light}};
std::string KindName(Kind kind) {
  return std::string(kind.erases == Erases::InCurrentBackground ? " bce" : " no-bce") +
         (kind.theme == Theme::Light ? " light" : " dark");
}
// The mode the terminal layer picks for a terminal that erases this way.
TerminalMode For(TerminalMode mode, Kind kind) {
  mode.backColourErase = kind.erases == Erases::InCurrentBackground;
  return mode;
}

// What the line-drawing set of a Latin-1 terminal shows for its letters.
char32_t LineDrawingGlyph(uint8_t b) {
  switch (b) {
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    case 'a':
      return U'▒';
    case '`':
      return U'◆';
    case 'y':
      return U'≤';
    case 'z':
      return U'≥';
    case '{':
      return U'π';
    default:
      return b < '_' ? b : U'?';
  }
}

// A terminal that understands only what the presenter may send, and fails the test on
// anything else (a raw control byte, a cursor leaving the screen, printing with autowrap).
class ModelTerminal {
 public:
  struct Shown {
    char32_t glyph = U'?';
    int attr = -1;        // the DOS attribute its colours stand for; -1 default colours
    int background = -1;  // the background it shows (0-7); -1 default colours
    bool written = false;
  };

  ModelTerminal(int rows, int cols, TerminalMode mode, Erases erases = Erases::InCurrentBackground,
                Theme theme = Theme::Dark)
      : rows_(rows),
        cols_(cols),
        mode_(mode),
        erases_(erases),
        theme_(theme),
        cells_(static_cast<size_t>(rows * cols)) {}
  ModelTerminal(int rows, int cols, TerminalMode mode, Kind kind)
      : ModelTerminal(rows, cols, mode, kind.erases, kind.theme) {}

  void Apply(std::string_view bytes) {
    for (Shown& cell : cells_) cell.written = false;
    size_t i = 0;
    while (i < bytes.size()) {
      auto b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        i = Sequence(bytes, i);
      } else if (b == '\r') {
        col_ = 1;
        ++i;
      } else if (b == '\n') {
        EXPECT_LT(row_, rows_) << "a line feed on the last row scrolls";
        ++row_;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        ADD_FAILURE() << "raw control byte " << int(b) << " at offset " << i;
        ++i;
      } else {
        i = Print(bytes, i);
      }
    }
  }

  const Shown& At(int row, int col) const {
    return cells_[static_cast<size_t>((row - 1) * cols_ + (col - 1))];
  }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool autowrap() const { return autowrap_; }
  Theme theme() const { return theme_; }
  bool lineDrawing() const { return lineDrawing_; }
  int sgrCount() const { return sgrCount_; }

 private:
  // One escape sequence starting at i; returns the offset after it.
  size_t Sequence(std::string_view bytes, size_t i) {
    EXPECT_LT(i + 1, bytes.size());
    if (i + 2 < bytes.size() && bytes[i + 1] == '(') {
      EXPECT_TRUE(mode_.latin1) << "character sets are switched only on Latin-1 terminals";
      EXPECT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B') << bytes[i + 2];
      lineDrawing_ = bytes[i + 2] == '0';
      return i + 3;
    }
    EXPECT_EQ(bytes[i + 1], '[') << "only CSI sequences are sent";
    size_t j = i + 2;
    bool privateMode = j < bytes.size() && bytes[j] == '?';
    if (privateMode) ++j;
    std::vector<int> params{-1};
    for (; j < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';');
         ++j) {
      if (bytes[j] == ';') {
        params.push_back(-1);
      } else {
        params.back() = std::max(params.back(), 0) * 10 + (bytes[j] - '0');
      }
    }
    if (j >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return j;
    }
    Act(privateMode, params, bytes[j]);
    return j + 1;
  }

  static int Param(const std::vector<int>& params, size_t n, int fallback) {
    return n < params.size() && params[n] >= 0 ? params[n] : fallback;
  }

  void Act(bool privateMode, const std::vector<int>& params, char final) {
    int p0 = Param(params, 0, -1);
    if (privateMode) {
      ASSERT_TRUE(final == 'h' || final == 'l');
      ASSERT_TRUE(p0 == 7 || p0 == 25) << p0;
      (p0 == 7 ? autowrap_ : cursorVisible_) = final == 'h';
      return;
    }
    switch (final) {
      case 'H':
        row_ = Param(params, 0, 1);
        col_ = Param(params, 1, 1);
        EXPECT_TRUE(row_ >= 1 && row_ <= rows_ && col_ >= 1 && col_ <= cols_)
            << "cursor sent to " << row_ << "," << col_;
        break;
      case 'C':
        col_ += Param(params, 0, 1);
        EXPECT_LE(col_, cols_);
        break;
      case 'J':
        EXPECT_EQ(p0, 2);
        for (Shown& cell : cells_) {
          cell = Shown{U' ', -1, erases_ == Erases::InCurrentBackground ? bg_ : -1, false};
        }
        break;
      case 'm':
        Sgr(params);
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
  }

  void Sgr(const std::vector<int>& params) {
    ++sgrCount_;
    for (int p : params) {
      if (p <= 0) {
        fg_ = -1, bg_ = -1, bold_ = false, blink_ = false;
      } else if (p == 1) {
        EXPECT_TRUE(mode_.brightAsBold) << "bold is sent only for ANSI-BBS terminals";
        bold_ = true;
      } else if (p == 5) {
        blink_ = true;
      } else if (p >= 30 && p <= 37) {
        fg_ = kDosOfAnsi[p - 30];
      } else if (p >= 90 && p <= 97) {
        EXPECT_FALSE(mode_.brightAsBold) << "SGR 90-97 on an ANSI-BBS terminal";
        fg_ = kDosOfAnsi[p - 90] + 8;
      } else if (p >= 40 && p <= 47) {
        bg_ = kDosOfAnsi[p - 40];
      } else {
        ADD_FAILURE() << "unexpected SGR " << p;
      }
    }
  }

  int Attr() const {
    if (fg_ < 0 || bg_ < 0) return -1;
    return (fg_ | (bold_ ? 8 : 0)) + 16 * bg_ + (blink_ ? 128 : 0);
  }

  size_t Print(std::string_view bytes, size_t i) {
    char32_t glyph = static_cast<uint8_t>(bytes[i]);
    size_t length = 1;
    if (mode_.utf8 && glyph >= 0x80) {
      length = glyph >= 0xF0 ? 4 : glyph >= 0xE0 ? 3 : 2;
      glyph &= 0x3F >> (length - 1);
      for (size_t k = 1; k < length; ++k) {
        glyph = (glyph << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
      }
      EXPECT_FALSE(glyph >= 0x80 && glyph <= 0x9F) << "C1 control sent";
    } else if (mode_.c1Controls) {
      EXPECT_FALSE(glyph >= 0x80 && glyph <= 0x9F) << "8-bit control " << int(glyph) << " sent";
    }
    if (lineDrawing_ && glyph < 0x80) glyph = LineDrawingGlyph(static_cast<uint8_t>(glyph));
    EXPECT_FALSE(autowrap_) << "printed with autowrap on";
    EXPECT_TRUE(row_ >= 1 && row_ <= rows_ && col_ >= 1 && col_ <= cols_)
        << "printed outside the screen at " << row_ << "," << col_;
    if (row_ >= 1 && row_ <= rows_ && col_ >= 1 && col_ <= cols_) {
      Shown& cell = cells_[static_cast<size_t>((row_ - 1) * cols_ + (col_ - 1))];
      EXPECT_FALSE(cell.written) << "cell " << row_ << "," << col_ << " sent twice";
      cell = Shown{glyph, Attr(), bg_, true};
    }
    if (col_ < cols_) ++col_;  // autowrap off: the last column keeps the cursor
    return i + length;
  }

  int rows_;
  int cols_;
  TerminalMode mode_;
  Erases erases_;
  Theme theme_;
  std::vector<Shown> cells_;
  bool lineDrawing_ = false;
  int row_ = 1;
  int col_ = 1;
  int fg_ = -1;
  int bg_ = -1;
  bool bold_ = false;
  bool blink_ = false;
  bool autowrap_ = true;
  bool cursorVisible_ = true;
  int sgrCount_ = 0;
};

// What the model terminal should show for a cell of the grid.
char32_t ExpectedGlyph(uint8_t ch, bool utf8) {
  if (utf8) return Cp437ToUnicode(ch);
  return ch;
}

// Whether a Latin-1 terminal shows the glyph as the grid means it: the character itself
// where its Latin-1 or line-drawing set has it, a double line as a single line of the same
// shape, any shade or block as the checkerboard, and otherwise some printable stand-in.
bool Latin1Shows(char32_t shown, uint8_t ch) {
  const char32_t meant = Cp437ToUnicode(ch);
  if (shown == meant) return true;
  if (shown < 0x20 || (shown >= 0x7F && shown < 0xA0) || shown == U'?') return false;
  const bool fits = (meant >= 0x20 && meant < 0x7F) || (meant >= 0xA0 && meant <= 0xFF) ||
                    meant == U'π' || meant == U'≤' || meant == U'≥';
  if (fits) return false;
  if (meant >= U'░' && meant <= U'▓') return shown == U'▒';
  if (meant >= 0x2550 && meant <= 0x256C) return shown >= 0x2500 && shown <= 0x253C;
  return true;
}

// Checks that the model shows the grid in the rows and columns both have.
void ExpectShows(const ModelTerminal& term, const Screen& screen, int rows, int cols,
                 TerminalMode mode) {
  for (int row = 1; row <= std::min(rows, ScreenRows); ++row) {
    for (int col = 1; col <= std::min(cols, ScreenCols); ++col) {
      Cell cell = CellAt(screen, row, col);
      const ModelTerminal::Shown& shown = term.At(row, col);
      // A character in its own background colour cannot be seen: it goes out as a blank.
      const bool blinks = (cell.attr & 0x80) != 0;
      const bool hidden = !blinks && (cell.attr & 15) == ((cell.attr >> 4) & 7);
      if (!blinks && (hidden || cell.ch == ' ')) {
        // A blank shows only its background, which an erase may have given it.
        ASSERT_EQ(shown.glyph, U' ') << "blank cell at " << row << "," << col;
        ASSERT_TRUE(shown.attr < 0 || (shown.attr & 0x80) == 0)
            << "blinks at " << row << "," << col;
        const int background =
            shown.background < 0 ? DefaultBackground(term.theme()) : shown.background;
        ASSERT_EQ(background, (cell.attr >> 4) & 7) << "background at " << row << "," << col;
        continue;
      }
      ASSERT_EQ(shown.attr, cell.attr) << "colour at " << row << "," << col;
      bool control =
          cell.ch < 32 || cell.ch == 127 || (mode.c1Controls && cell.ch >= 128 && cell.ch < 160);
      if (mode.latin1 && !mode.utf8) {
        ASSERT_TRUE(Latin1Shows(shown.glyph, cell.ch))
            << "character " << int(cell.ch) << " as " << int(shown.glyph) << " at " << row << ","
            << col;
      } else if (mode.utf8 || !control) {
        ASSERT_EQ(shown.glyph, ExpectedGlyph(cell.ch, mode.utf8)) << "at " << row << "," << col;
      } else {
        ASSERT_TRUE(shown.glyph >= 0x20 && shown.glyph != 0x7F)
            << "stand-in at " << row << "," << col;
      }
    }
  }
}

// A grid with something in every cell: all 256 characters and many colours.
Screen Busy() {
  Screen screen;
  for (int i = 0; i < ScreenCells; ++i) {
    screen.cells[static_cast<size_t>(i)] =
        Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i / 7) % 256)};
  }
  return screen;
}

// Draws a filled box, the way a window lands on the grid.
void Box(Screen& screen, int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) SetCell(screen, CellIndex(row, col), ch, attr);
  }
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

const TerminalMode kModes[] = {{true, false},
                               {true, true},
                               {false, false},
                               {false, true},
                               {false, true, true},
                               {false, false, true},
                               {false, false, true, true, true}};

std::string ModeName(TerminalMode mode) {
  return std::string(mode.utf8     ? "utf8"
                     : mode.latin1 ? "latin1"
                                   : "raw") +
         (mode.brightAsBold ? "+bold" : "") + (mode.c1Controls ? "+c1" : "");
}

// True when the cell looks like an erased one: a blank on black that does not blink.
bool BlankOnBlack(const Cell& cell) {
  const bool hidden = (cell.attr & 15) == 0;  // black on black
  return (cell.ch == ' ' || hidden) && (cell.attr & 0xF0) == 0;
}

// The first frame erases the screen and then sends every cell that does not look erased:
// where the terminal erases under black, blanks on black are left to the erase (but to
// bridge a gap shorter than a cursor move); elsewhere every cell is sent.
TEST(Presenter, FirstFramePaintsEveryCellThatIsNotBlankOnBlack) {
  for (TerminalMode base : kModes) {
    for (Kind kind : kKinds) {
      const TerminalMode mode = For(base, kind);
      SCOPED_TRACE(ModeName(mode) + KindName(kind));
      Presenter presenter(mode);
      ModelTerminal term(ScreenRows, ScreenCols, mode, kind);
      Screen screen = Busy();
      for (int i = 0; i < ScreenCells; i += 3) screen.cells[static_cast<size_t>(i)].ch = ' ';
      term.Apply(presenter.Frame(screen));
      ExpectShows(term, screen, ScreenRows, ScreenCols, mode);
      int blanksSent = 0;
      for (int i = 0; i < ScreenCells; ++i) {
        const bool written = term.At(i / ScreenCols + 1, i % ScreenCols + 1).written;
        const bool blank = BlankOnBlack(screen.cells[static_cast<size_t>(i)]);
        ASSERT_TRUE(written || (blank && mode.backColourErase)) << i;
        blanksSent += written && blank;
      }
      if (mode.backColourErase) {
        EXPECT_LT(blanksSent, ScreenCells / 3);
      }
    }
  }
}

// Every screen of a run, on a terminal whose default background is white: no cell shows
// that default while the program runs, whether or not the terminal erases in the current
// colour, from the first frame to the last; after the end the terminal's colours are its
// own again, so the shell's next erase is in them.
TEST(Presenter, NoCellShowsTheDefaultBackgroundWhileTheProgramRuns) {
  for (Kind kind : kKinds) {
    const TerminalMode mode = For(TerminalMode{}, kind);
    SCOPED_TRACE(KindName(kind));
    Presenter presenter(mode);
    ModelTerminal term(ScreenRows, ScreenCols, mode, kind);
    Screen screen;
    auto expectNoDefault = [&](const char* when) {
      for (int row = 1; row <= ScreenRows; ++row) {
        for (int col = 1; col <= ScreenCols; ++col) {
          ASSERT_GE(term.At(row, col).background, 0) << when << " at " << row << "," << col;
        }
      }
    };
    term.Apply(presenter.Frame(screen));
    expectNoDefault("a blank first frame");
    Box(screen, 5, 5, 20, 50, 0xCD, 0x1F);
    term.Apply(presenter.Frame(screen));
    expectNoDefault("a window");
    Box(screen, 1, 1, 25, 80, ' ', 0x07);  // cleared to black: the erase's own case
    SetCell(screen, CellIndex(3, 3), 'x', 0x0E);
    term.Apply(presenter.Frame(screen));
    expectNoDefault("cleared to black");
    Box(screen, 1, 1, 25, 80, ' ', 0x9F);  // blinking bright white on blue
    term.Apply(presenter.Frame(screen));
    Box(screen, 1, 1, 25, 80, ' ', 0x00);
    term.Apply(presenter.Frame(screen));
    expectNoDefault("cleared to black from a blinking colour");
    // The end: a message left on black. The terminal gets its own colours back: the black
    // blanks show its default background, the message stays as it was, and the shell's
    // next erase is in the default colours too.
    SetCell(screen, CellIndex(3, 3), 'x', 0x0E);
    term.Apply(presenter.Frame(screen));
    term.Apply(presenter.Release());
    EXPECT_LT(term.At(1, 1).background, 0) << "a black blank in the terminal's own colours";
    EXPECT_EQ(term.At(3, 3).glyph, U'x');
    EXPECT_EQ(term.At(3, 3).attr, 0x0E);
    term.Apply("\x1b[2J");
    EXPECT_LT(term.At(3, 3).background, 0) << "the shell erases in the terminal's own colours";
  }
}

TEST(Presenter, UnchangedGridSendsNothing) {
  Presenter presenter(TerminalMode{});
  Screen screen = Busy();
  presenter.Frame(screen);
  EXPECT_EQ(presenter.Frame(screen), "");
}

TEST(Presenter, OnlyChangedCellsAreSent) {
  Presenter presenter(TerminalMode{});
  ModelTerminal term(ScreenRows, ScreenCols, TerminalMode{});
  Screen screen;
  term.Apply(presenter.Frame(screen));
  Screen next = screen;
  Box(next, 5, 10, 14, 29, 0xB0, 0x1F);  // a 20x10 window
  SetCell(next, CellIndex(25, 80), 'Z', 0x4E);
  SetCellAttr(next, CellIndex(1, 1), 0x70);  // only a colour changes
  term.Apply(presenter.Frame(next));
  ExpectShows(term, next, ScreenRows, ScreenCols, TerminalMode{});
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = 1; col <= ScreenCols; ++col) {
      bool changed = CellAt(next, row, col) != CellAt(screen, row, col);
      EXPECT_EQ(term.At(row, col).written, changed) << row << "," << col;
    }
  }
}

// A window wiped in black on black keeps its characters in the grid; the terminal gets
// blanks for them, and a change between two invisible characters sends nothing.
TEST(Presenter, HiddenCharactersGoOutAsBlanks) {
  Presenter presenter(TerminalMode{});
  ModelTerminal term(ScreenRows, ScreenCols, TerminalMode{});
  Screen screen;
  Box(screen, 5, 58, 15, 73, 'X', 0x1F);
  term.Apply(presenter.Frame(screen));
  Screen wiped = screen;
  Box(wiped, 5, 58, 15, 73, 'X', 0x00);
  const std::string frame = presenter.Frame(wiped);
  EXPECT_EQ(frame.find('X'), std::string::npos);
  term.Apply(frame);
  ExpectShows(term, wiped, ScreenRows, ScreenCols, TerminalMode{});
  Screen other = wiped;
  Box(other, 5, 58, 15, 73, 'Y', 0x00);
  EXPECT_EQ(presenter.Frame(other), "");
  // Blinking text in its background colour still blinks into view: it is sent.
  Screen blinking = other;
  SetCell(blinking, CellIndex(6, 60), 'B', 0x91);
  EXPECT_NE(presenter.Frame(blinking).find('B'), std::string::npos);
}

// Many frames of random windows, text and clears: after each the terminal shows the grid
// exactly, whichever way it erases.
TEST(Presenter, RandomChangesKeepTheTerminalInStep) {
  for (TerminalMode base : kModes) {
    for (Kind kind : kKinds) {
      const TerminalMode mode = For(base, kind);
      SCOPED_TRACE(ModeName(mode) + KindName(kind));
      std::mt19937 random(1234);
      auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
      };
      Presenter presenter(mode);
      ModelTerminal term(ScreenRows, ScreenCols, mode, kind);
      Screen screen;
      for (int frame = 0; frame < 150; ++frame) {
        if (frame % 10 == 9) {  // a clear, in black or in a colour, with a little text
          const auto attr = static_cast<uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : pick(0, 15));
          Box(screen, 1, 1, 25, 80, ' ', attr);
        }
        int top = pick(1, 25);
        int left = pick(1, 80);
        Box(screen, top, left, pick(top, 25), pick(left, 80), static_cast<uint8_t>(pick(0, 255)),
            static_cast<uint8_t>(pick(0, 255)));
        for (int n = pick(0, 30); n > 0; --n) {
          SetCell(screen, pick(0, ScreenCells - 1), static_cast<uint8_t>(pick(0, 255)),
                  static_cast<uint8_t>(pick(0, 255)));
        }
        screen.cursorRow = pick(1, 25);
        screen.cursorCol = pick(1, 80);
        screen.cursorVisible = pick(0, 1) == 1;
        term.Apply(presenter.Frame(screen));
        ExpectShows(term, screen, ScreenRows, ScreenCols, mode);
        ASSERT_EQ(term.cursorVisible(), screen.cursorVisible);
        if (screen.cursorVisible) {
          ASSERT_EQ(term.row(), screen.cursorRow);
          ASSERT_EQ(term.col(), screen.cursorCol);
        }
      }
    }
  }
}

// A screen cleared to black, or left mostly black with a little text, goes out as an erase
// and the few cells that are not blank, never as a repaint of 2000 blanks; a screen cleared
// in a colour is drawn, since only a black erase looks the same on every terminal.
TEST(Presenter, ClearsGoOutAsAnEraseWhereThatIsShorter) {
  Screen black;
  Screen message = black;
  const std::string text = "Configuration saved!";
  for (size_t i = 0; i < text.size(); ++i) {
    SetCell(message, CellIndex(3, 1 + static_cast<int>(i)), static_cast<uint8_t>(text[i]), 0x0E);
  }
  Screen blue;
  for (Cell& cell : blue.cells) cell.attr = 0x1F;
  const struct {
    const char* what;
    const Screen& screen;
    size_t most;
    bool erased;
  } cases[] = {
      {"cleared to black", black, 20, true},
      {"black with a message", message, 60, true},
      {"cleared to blue", blue, 2200, false},
  };
  // Without back-colour erase a black screen is 2000 blanks, a row at a time.
  constexpr size_t EveryCellSent = 25 * (80 + 8) + 20;
  for (TerminalMode base : kModes) {
    for (Kind kind : kKinds) {
      const TerminalMode mode = For(base, kind);
      for (const auto& c : cases) {
        SCOPED_TRACE(ModeName(mode) + KindName(kind) + " " + c.what);
        Presenter presenter(mode);
        ModelTerminal term(ScreenRows, ScreenCols, mode, kind);
        const Screen busy = Busy();
        term.Apply(presenter.Frame(busy));
        const std::string frame = presenter.Frame(c.screen);
        EXPECT_LE(frame.size(), mode.backColourErase ? c.most : EveryCellSent);
        EXPECT_EQ(frame.find("\x1b[2J") != std::string::npos, c.erased && mode.backColourErase);
        term.Apply(frame);
        ExpectShows(term, c.screen, ScreenRows, ScreenCols, mode);
        // The first frame of the same screen is as short.
        Presenter fresh(mode);
        EXPECT_LE(fresh.Frame(c.screen).size(),
                  (mode.backColourErase ? c.most : EveryCellSent) + 10);
      }
    }
  }
}

TEST(Presenter, ColoursThroughTheDosTable) {
  struct Case {
    uint8_t attr;
    const char* sgr;
    const char* sgrBold;
  };
  for (const Case& c : std::vector<Case>{
           {0x07, "\x1b[0;37;40m", "\x1b[0;37;40m"},        // grey on black
           {0x1F, "\x1b[0;97;44m", "\x1b[0;1;37;44m"},      // bright white on blue
           {0x9C, "\x1b[0;91;44;5m", "\x1b[0;1;31;44;5m"},  // blinking light red on blue
           {0x3E, "\x1b[0;93;46m", "\x1b[0;1;33;46m"},      // yellow on cyan
           {0x61, "\x1b[0;34;43m", "\x1b[0;34;43m"},        // blue on brown
           {0x52, "\x1b[0;32;45m", "\x1b[0;32;45m"},        // green on magenta
           {0x08, "\x1b[0;90;40m", "\x1b[0;1;30;40m"},      // dark grey
           {0x70, "\x1b[0;30;47m", "\x1b[0;30;47m"},        // black on grey
       }) {
    for (bool bold : {false, true}) {
      Presenter presenter(TerminalMode{true, bold});
      Screen screen;
      // A letter in every cell: blanks on black would go out as the erase alone.
      for (Cell& cell : screen.cells) cell = Cell{'x', c.attr};
      std::string frame = presenter.Frame(screen);
      std::string sgr = bold ? c.sgrBold : c.sgr;
      EXPECT_NE(frame.find(sgr), std::string::npos) << int(c.attr) << " bold " << bold;
    }
  }
}

TEST(Presenter, ColourIsSentOnlyWhenItChanges) {
  Presenter presenter(TerminalMode{});
  ModelTerminal term(ScreenRows, ScreenCols, TerminalMode{});
  Screen screen;
  for (Cell& cell : screen.cells) cell.attr = 0x1F;
  term.Apply(presenter.Frame(screen));
  EXPECT_EQ(term.sgrCount(), 2);  // the reset at the start, then one colour for all
  Screen next = screen;
  Box(next, 3, 3, 3, 12, 'x', 0x1F);  // same colour: no SGR at all
  term.Apply(presenter.Frame(next));
  EXPECT_EQ(term.sgrCount(), 2);
  Box(next, 4, 1, 4, 80, 'y', 0x4E);
  std::string frame = presenter.Frame(next);
  EXPECT_EQ(frame.find("\x1b[0"), std::string::npos) << "a plain colour change needs no reset";
  term.Apply(frame);
  EXPECT_EQ(term.sgrCount(), 3);
}

TEST(Presenter, ControlBytesOfCellsNeverGoOutRaw) {
  for (TerminalMode mode : kModes) {
    SCOPED_TRACE(ModeName(mode));
    Presenter presenter(mode);
    Screen screen;
    static const char kHostile[] =
        "\x1b[2J\x1b]0;x\x07\r\n\b\x7f\x9b"
        "2J\x00\x0e\x0f";
    const std::string hostile(kHostile, sizeof kHostile - 1);
    for (size_t i = 0; i < hostile.size(); ++i) {
      screen.cells[i] = Cell{static_cast<uint8_t>(hostile[i]), 7};
    }
    std::string frame = presenter.Frame(screen);
    // Outside the presenter's own CSI sequences and CR, no byte may be a control.
    for (size_t i = 0; i < frame.size(); ++i) {
      auto b = static_cast<uint8_t>(frame[i]);
      if (b == 0x1B && frame[i + 1] == '(') {  // a Latin-1 terminal's character set
        i += 2;
        continue;
      }
      if (b == 0x1B) {
        ASSERT_EQ(frame[i + 1], '[');
        i += 2;
        while (i < frame.size() && (isdigit(static_cast<unsigned char>(frame[i])) ||
                                    frame[i] == ';' || frame[i] == '?')) {
          ++i;
        }
        continue;
      }
      EXPECT_FALSE(b < 0x20 && b != '\r') << "control " << int(b) << " at " << i;
      EXPECT_NE(b, 0x7F);
    }
    ModelTerminal term(ScreenRows, ScreenCols, mode);
    term.Apply(frame);
    ExpectShows(term, screen, ScreenRows, ScreenCols, mode);
  }
}

TEST(Presenter, GlyphsAsUtf8OrRawCp437) {
  Screen screen;
  SetCell(screen, CellIndex(1, 1), 0xC9, 7);
  SetCell(screen, CellIndex(1, 2), 0xCD, 7);
  SetCell(screen, CellIndex(1, 3), 0x18, 7);
  Presenter utf8(TerminalMode{true, false});
  EXPECT_NE(utf8.Frame(screen).find("╔═↑"), std::string::npos);
  Presenter raw(TerminalMode{false, false});
  std::string frame = raw.Frame(screen);
  EXPECT_NE(frame.find("\xc9\xcd"), std::string::npos);
  EXPECT_EQ(frame.find('\x18'), std::string::npos);
}

// A Latin-1 terminal draws boxes with its line-drawing set, switched on only around them,
// shows the accented letters both sets share as Latin-1 and never sends a byte of 128-159.
TEST(Presenter, Latin1TerminalsDrawBoxesWithTheirLineDrawingSet) {
  Screen screen;
  const std::string row = "\xc9\xcd\xcd\xbb ab\x82\xb0\xdb\xe3";  // ╔══╗ ab é ░ █ π
  for (size_t i = 0; i < row.size(); ++i) screen.cells[i] = Cell{static_cast<uint8_t>(row[i]), 7};
  Presenter presenter(TerminalMode{false, false, true, true, true});
  const std::string frame = presenter.Frame(screen);
  EXPECT_NE(frame.find("\x1b(0lqqk \x1b(Bab\xe9\x1b(0aa{"), std::string::npos) << frame;
  for (char c : frame) {
    EXPECT_FALSE(static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) < 0xA0) << int(c);
  }
  EXPECT_TRUE(EndsWith(presenter.Release(), "\x1b(B")) << "the ordinary set back at the end";
}

TEST(Presenter, EightBitControlsGoOutAsPlainLetters) {
  Screen screen;
  const char accented[] =
      "\x9b"
      "2J\x82\x9d\x90\x80\xa0\xdb";  // CSI 2 J, é, OSC, DCS, Ç, á, █
  for (size_t i = 0; i + 1 < sizeof accented; ++i) {
    screen.cells[i] = Cell{static_cast<uint8_t>(accented[i]), 7};
  }
  Presenter cp437(TerminalMode{false, true, false});
  EXPECT_NE(cp437.Frame(screen).find("\x9b"
                                     "2J\x82\x9d\x90\x80\xa0\xdb"),
            std::string::npos);
  Presenter latin(TerminalMode{false, true, true});
  EXPECT_NE(latin.Frame(screen).find("c2JeYEC\xa0\xdb"), std::string::npos);
}

TEST(Presenter, CursorShownHiddenAndPlacedLast) {
  Presenter presenter(TerminalMode{});
  Screen screen;
  screen.cursorRow = 5;
  screen.cursorCol = 10;
  std::string frame = presenter.Frame(screen);
  EXPECT_TRUE(EndsWith(frame, "\x1b[5;10H\x1b[?25h")) << frame;
  screen.cursorCol = 11;
  EXPECT_EQ(presenter.Frame(screen), "\x1b[C");  // only the move, the cursor is shown already
  screen.cursorRow = 7;
  screen.cursorCol = 1;
  EXPECT_EQ(presenter.Frame(screen), "\x1b[7H");
  screen.cursorVisible = false;
  EXPECT_EQ(presenter.Frame(screen), "\x1b[?25l");
  SetCell(screen, CellIndex(2, 2), 'q', 7);
  frame = presenter.Frame(screen);
  EXPECT_EQ(frame.find("?25"), std::string::npos) << "hidden stays hidden without repeating";
  screen.cursorVisible = true;
  EXPECT_EQ(presenter.Frame(screen), "\x1b[7H\x1b[?25h");
}

TEST(Presenter, SmallTerminalGetsOnlyWhatFits) {
  for (TerminalMode mode : kModes) {
    SCOPED_TRACE(ModeName(mode));
    Presenter presenter(mode);
    presenter.Resize(10, 40);
    ModelTerminal term(10, 40, mode);
    Screen screen = Busy();
    screen.cursorRow = 25;
    screen.cursorCol = 80;
    term.Apply(presenter.Frame(screen));
    ExpectShows(term, screen, 10, 40, mode);
    EXPECT_EQ(term.row(), 10);  // the cursor kept inside
    EXPECT_EQ(term.col(), 40);
    Box(screen, 8, 30, 20, 70, '#', 0x2A);
    term.Apply(presenter.Frame(screen));
    ExpectShows(term, screen, 10, 40, mode);
  }
}

TEST(Presenter, ResizeAndInvalidateRepaintEverything) {
  Presenter presenter(TerminalMode{});
  Screen screen = Busy();
  std::string first = presenter.Frame(screen);
  presenter.Resize(25, 80);  // the same size: nothing to do
  EXPECT_EQ(presenter.Frame(screen), "");
  presenter.Resize(30, 100);
  EXPECT_EQ(presenter.Frame(screen), first);
  presenter.Invalidate();
  EXPECT_EQ(presenter.Frame(screen), first);
  presenter.Resize(0, 0);  // a terminal that reports no size is 80x25
  EXPECT_EQ(presenter.Frame(screen), first);
}

TEST(Presenter, ReleaseGivesTheTerminalBackAtTheGridCursor) {
  Presenter presenter(TerminalMode{});
  ModelTerminal term(ScreenRows, ScreenCols, TerminalMode{});
  Screen screen;
  screen.cursorRow = 4;
  screen.cursorCol = 1;
  screen.cursorVisible = false;
  term.Apply(presenter.Frame(screen));
  std::string release = presenter.Release();
  term.Apply(release);
  EXPECT_EQ(term.row(), 4);
  EXPECT_EQ(term.col(), 1);
  EXPECT_TRUE(term.autowrap());
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_TRUE(EndsWith(release, "\x1b[0m\x1b[?7h\x1b[?25h")) << release;
  EXPECT_EQ(presenter.Frame(screen).substr(0, 5), "\x1b[?7l") << "then a full repaint";
}

}  // namespace

namespace {

// The editor's last screen: grey on black, a message on row 1, the cursor hidden below it.
Screen ExitScreen() {
  Screen screen;
  const std::string text = "Configuration * NOT * saved!";
  for (size_t i = 0; i < text.size(); ++i) {
    SetCell(screen, CellIndex(1, 1 + static_cast<int>(i)), static_cast<uint8_t>(text[i]), 0x07);
  }
  screen.cursorRow = 2;
  screen.cursorCol = 1;
  screen.cursorVisible = false;
  return screen;
}

}  // namespace

// The screen a program ends on is drawn once, in the terminal's own colours, on every kind of
// terminal: an erase in them and the cells that show something, never 2000 black blanks
// (GNU screen without bce) nor a frame in the PC's colours drawn again at the end. Its blanks
// take the terminal's own background, what shows something keeps its colours, and the
// Release after it adds only the cursor and the reset.
TEST(Presenter, TheFinalScreenIsDrawnOnceInTheTerminalsOwnColours) {
  const Screen exit = ExitScreen();
  for (TerminalMode base : kModes) {
    for (Kind kind : kKinds) {
      const TerminalMode mode = For(base, kind);
      SCOPED_TRACE(ModeName(mode) + KindName(kind));
      for (const bool drawnBefore : {true, false}) {
        Presenter presenter(mode);
        ModelTerminal term(ScreenRows, ScreenCols, mode, kind);
        if (drawnBefore) term.Apply(presenter.Frame(Busy()));
        presenter.BeginFinalScreen();
        const std::string frame = presenter.Frame(exit);
        term.Apply(frame);
        EXPECT_LT(frame.size(), 70u) << frame;
        EXPECT_NE(frame.find("\x1b[0m\x1b[2J"), std::string::npos) << "erased in its own colours";
        for (int row = 1; row <= ScreenRows; ++row) {
          for (int col = 1; col <= ScreenCols; ++col) {
            const Cell cell = CellAt(exit, row, col);
            const ModelTerminal::Shown& shown = term.At(row, col);
            if (cell.ch == ' ') {
              // A blank inside the message may go out in its colours rather than a move.
              ASSERT_TRUE(shown.background < 0 || (row == 1 && col <= 28))
                  << "black at " << row << "," << col;
            } else {
              ASSERT_EQ(shown.glyph, static_cast<char32_t>(cell.ch)) << row << "," << col;
              ASSERT_EQ(shown.attr, cell.attr) << row << "," << col;
            }
          }
        }
        EXPECT_EQ(presenter.Frame(exit), "") << "the same screen again sends nothing";
        const std::string release = presenter.Release();
        EXPECT_EQ(release.find("\x1b[2J"), std::string::npos) << "no second erase: " << release;
        term.Apply(release);
        EXPECT_EQ(term.row(), 2);
        EXPECT_EQ(term.col(), 1);
        EXPECT_TRUE(term.autowrap());
        EXPECT_TRUE(term.cursorVisible());
        EXPECT_EQ(term.At(1, 1).glyph, U'C') << "the message stays";
      }
    }
  }
}

// A change of the final screen (a second line under the message) goes out in the terminal's
// own colours too; the screen stays as the grid says.
TEST(Presenter, AChangedFinalScreenIsDrawnAgainInTheTerminalsOwnColours) {
  for (Kind kind : kKinds) {
    const TerminalMode mode = For(TerminalMode{}, kind);
    SCOPED_TRACE(KindName(kind));
    Presenter presenter(mode);
    ModelTerminal term(ScreenRows, ScreenCols, mode, kind);
    term.Apply(presenter.Frame(Busy()));
    presenter.BeginFinalScreen();
    Screen exit = ExitScreen();
    term.Apply(presenter.Frame(exit));
    SetCell(exit, CellIndex(2, 1), 'x', 0x0E);
    term.Apply(presenter.Frame(exit));
    EXPECT_EQ(term.At(2, 1).glyph, U'x');
    EXPECT_EQ(term.At(2, 1).attr, 0x0E);
    EXPECT_EQ(term.At(1, 1).glyph, U'C');
    EXPECT_LT(term.At(25, 80).background, 0);
  }
}

// What did not fit the terminal is known, so the program can say so once it has given the
// terminal back: a cell drawn past the last row or column, never a black blank there (80x24
// loses only row 25, where nothing is drawn).
TEST(Presenter, KnowsWhenSomethingDrawnDidNotFit) {
  Screen statusLike;
  Box(statusLike, 4, 4, 23, 79, 0xCD, 0x1F);  // rows 4 to 23, up to column 79
  Screen lastRow = statusLike;
  SetCell(lastRow, CellIndex(25, 1), 'x', 0x07);
  Screen blueBlank;
  SetCell(blueBlank, CellIndex(1, 80), ' ', 0x10);
  const struct {
    const char* what;
    int rows, cols;
    const Screen& screen;
    bool clipped;
  } cases[] = {
      {"80x25", 25, 80, lastRow, false},
      {"80x24, nothing on row 25", 24, 80, statusLike, false},
      {"80x24, a letter on row 25", 24, 80, lastRow, true},
      {"78x25", 25, 78, statusLike, true},
      {"79x25, the box ends in column 79", 25, 79, statusLike, false},
      {"60x20", 20, 60, statusLike, true},
      {"79x25, a blue blank in column 80", 25, 79, blueBlank, true},
      {"79x25, a black blank in column 80", 25, 79, Screen{}, false},
  };
  for (const auto& c : cases) {
    Presenter presenter(TerminalMode{});
    presenter.Resize(c.rows, c.cols);
    presenter.Frame(c.screen);
    int rows = 0, cols = 0;
    EXPECT_EQ(presenter.Clipped(rows, cols), c.clipped) << c.what;
    if (c.clipped) {
      EXPECT_EQ(rows, c.rows) << c.what;
      EXPECT_EQ(cols, c.cols) << c.what;
    }
  }
  // Once clipped it stays said, after a resize to a larger terminal too.
  Presenter presenter(TerminalMode{});
  presenter.Resize(20, 60);
  presenter.Frame(statusLike);
  presenter.Resize(25, 80);
  presenter.Frame(statusLike);
  int rows = 0, cols = 0;
  EXPECT_TRUE(presenter.Clipped(rows, cols));
  EXPECT_EQ(ClippedLine("GRINCONF", rows, cols),
            "GRINCONF: the screens need a terminal of 80x25; this one was 60x20, so part of them "
            "was not shown");
}
