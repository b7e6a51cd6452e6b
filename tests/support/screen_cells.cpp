/*
 * Reads the shared TheScreen() at each call, so results show the grid as it stands then; text is
 * gathered as raw bytes first and converted to UTF-8 last.
 */
#include "screen_cells.h"

#include "cp437.h"
#include "screen.h"
#include "video.h"

std::string Cells(int row, int from, int to) {
  return Cp437ToUtf8(CellBytes(row, from, to));
}

std::string CellBytes(int row, int from, int to) {
  std::string bytes;
  for (int col = from; col <= to; ++col) {
    bytes.push_back(static_cast<char>(CellAt(TheScreen(), row, col).ch));
  }
  return bytes;
}

std::string Attrs(int row, int from, int to) {
  // Columns count from 1, string positions from 0: columns 3 to 5 become substr(2, 3).
  return RowAttrs(TheScreen(), row)
      .substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

std::string Repeat(const std::string& glyph, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += glyph;
  return out;
}

void FillScreen(char ch) {
  PutText(std::string(ScreenCells, ch), 1, 1, 7, 0, 0);
}
