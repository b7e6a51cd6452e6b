// The 80x25 text screen as text-mode video memory would hold it: a CP437 character and an
// attribute byte per cell, plus the text cursor and the colour of ordinary text output.
// Plain data: it knows nothing of terminals, so tests read it back directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int ScreenRows = 25;
constexpr int ScreenCols = 80;
constexpr int ScreenCells = ScreenRows * ScreenCols;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<Cell, ScreenCells> cells{};
  int cursorRow = 1;  // 1-based, as the programs count rows and columns
  int cursorCol = 1;
  bool cursorVisible = true;
  uint8_t textAttr = 7;  // colour of ordinary text output (Print), set by SetColour
};

// The attribute byte of a foreground (0-31, 16-31 blink) and background colour (0-7):
// foreground in bits 0-3, background in bits 4-6, blink in bit 7.
int MakeAttr(int fg, int bg);

// The one screen of the program.
Screen& TheScreen();

// Linear cell index of a row and column (row 1, column 1 is 0); may lie outside the page.
constexpr int CellIndex(int row, int col) {
  return (row - 1) * ScreenCols + (col - 1);
}

// Writes one cell; an index outside the page is dropped here, the only place that clips.
void SetCell(Screen& screen, int index, uint8_t ch, uint8_t attr);
// Changes only the attribute of one cell; an index outside the page is dropped.
void SetCellAttr(Screen& screen, int index, uint8_t attr);
// The cell at a row and column (both in range).
Cell CellAt(const Screen& screen, int row, int col);

// One row's characters as UTF-8 glyphs, all 80 columns (trailing blanks kept).
std::string RowText(const Screen& screen, int row);
// One row's attributes, one letter per cell (see AttrLetter), all 80 columns.
std::string RowAttrs(const Screen& screen, int row);
// A letter naming an attribute in golden tests: ' ' 0 on 0, '.' 7 on 0, 'w' 15 on 0,
// 'd' 8 on 0, 'b' 9 on 0, 'W' 15 on 1, 'G' 10 on 1, 'Y' 14 on 1, 'R' 12 on 1,
// 'B' 28 on 1 (blinking light red on blue), 'H' 14 on 3 (the highlighter), '?' any other.
char AttrLetter(uint8_t attr);
// The screen's text as plain lines: trailing blanks of each row and empty trailing rows
// dropped, rows joined by '\n' (no final '\n' after the last non-empty row; "" when blank).
// Glyphs as UTF-8 when utf8 is true, else raw CP437 bytes.
std::string ScreenPlainText(const Screen& screen, bool utf8);
// True when every cell shows nothing (a blank or byte 0), whatever its colours: the plain
// text of such a screen is empty.
bool ScreenShowsNothing(const Screen& screen);
