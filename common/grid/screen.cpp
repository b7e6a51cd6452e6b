#include "screen.h"

#include "cp437.h"

namespace {

// A cell that shows nothing: a blank, or byte 0 (which the display shows as a blank).
bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0;
}

// The bytes of one row, byte 0 turned into a blank.
std::string RowBytes(const Screen& screen, int row) {
  std::string bytes(ScreenCols, ' ');
  for (int col = 1; col <= ScreenCols; ++col) {
    const uint8_t ch = CellAt(screen, row, col).ch;
    bytes[col - 1] = static_cast<char>(IsBlank(ch) ? ' ' : ch);
  }
  return bytes;
}

// A row's bytes as raw CP437 for plain output; control codes become '?' so a joke line
// holding ESC [ 2 J cannot act on whatever terminal ends up showing the output.
std::string RawRow(std::string bytes) {
  for (char& c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 32 || b == 127) c = '?';
  }
  return bytes;
}

}  // namespace

// The one screen of the program.
Screen& TheScreen() {
  static Screen screen;
  return screen;
}

// Writes one cell, dropping indices outside the page.
void SetCell(Screen& screen, int index, uint8_t ch, uint8_t attr) {
  if (index < 0 || index >= ScreenCells) return;
  screen.cells[static_cast<size_t>(index)] = Cell{ch, attr};
}

// Changes one cell's attribute, dropping indices outside the page.
void SetCellAttr(Screen& screen, int index, uint8_t attr) {
  if (index < 0 || index >= ScreenCells) return;
  screen.cells[static_cast<size_t>(index)].attr = attr;
}

// The cell at a row and column.
Cell CellAt(const Screen& screen, int row, int col) {
  return screen.cells[static_cast<size_t>(CellIndex(row, col))];
}

// One row as UTF-8 glyphs.
std::string RowText(const Screen& screen, int row) {
  return Cp437ToUtf8(RowBytes(screen, row));
}

// One row's attributes as letters.
std::string RowAttrs(const Screen& screen, int row) {
  std::string letters(ScreenCols, ' ');
  for (int col = 1; col <= ScreenCols; ++col) {
    letters[col - 1] = AttrLetter(CellAt(screen, row, col).attr);
  }
  return letters;
}

// The golden-test letter of an attribute.
char AttrLetter(uint8_t attr) {
  switch (attr) {
    case 0x00:
      return ' ';
    case 0x07:
      return '.';
    case 0x0F:
      return 'w';
    case 0x08:
      return 'd';
    case 0x09:
      return 'b';
    case 0x1F:
      return 'W';
    case 0x1A:
      return 'G';
    case 0x1E:
      return 'Y';
    case 0x1C:
      return 'R';
    case 0x9C:
      return 'B';
    case 0x3E:
      return 'H';
    default:
      return '?';
  }
}

// The screen's text as plain lines.
std::string ScreenPlainText(const Screen& screen, bool utf8) {
  std::string text;
  std::string blankRows;  // separators of empty rows, kept only if a later row has text
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string bytes = RowBytes(screen, row);
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    if (row > 1) blankRows += '\n';
    if (bytes.empty()) continue;
    text += blankRows;
    blankRows.clear();
    text += utf8 ? Cp437ToUtf8(bytes) : RawRow(bytes);
  }
  return text;
}

bool ScreenShowsNothing(const Screen& screen) {
  for (const Cell& cell : screen.cells) {
    if (!IsBlank(cell.ch)) return false;
  }
  return true;
}

// The parts are or-ed, not added: a blinking colour on a background of 8-15 then stays a
// blinking attribute instead of carrying out of the byte.
int MakeAttr(int fg, int bg) {
  return (fg & 15) | ((bg & 15) << 4) | ((fg & 16) != 0 ? 128 : 0);
}
