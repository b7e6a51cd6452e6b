/*
 * These tests pin down a page of 25 rows by 80 columns in which each cell holds a byte and a
 * colour attribute. Cells are written through a linear index made from a one-based row and column,
 * then read back singly, as a row of glyphs or attribute letters, or as the plain text of the
 * page. Every test builds its own screen, so none depends on another's order.
 */
#include "screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Screen, StartsBlankInGreyOnBlackWithTheCursorHome) {
  const Screen screen;
  for (const Cell& cell : screen.cells) EXPECT_EQ(cell, (Cell{' ', 7}));
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorCol, 1);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.textAttr, 7);
}

TEST(SetCell, WritesInsideThePageAndDropsEverythingOutside) {
  Screen screen;
  SetCell(screen, CellIndex(1, 1), 'a', 31);
  SetCell(screen, CellIndex(25, 80), 'z', 30);
  SetCell(screen, CellIndex(3, 0), 'w', 9);  // column 0: the last column of row 2
  // The values next to both ends catch an off-by-one bound; the huge ones are far from any cell.
  for (const int outside : {-1, -80, ScreenCells, ScreenCells + 1, 1 << 30, -(1 << 30)}) {
    SetCell(screen, outside, 'X', 1);
    SetCellAttr(screen, outside, 1);
  }
  EXPECT_EQ(CellAt(screen, 1, 1), (Cell{'a', 31}));
  EXPECT_EQ(CellAt(screen, 25, 80), (Cell{'z', 30}));
  EXPECT_EQ(CellAt(screen, 2, 80), (Cell{'w', 9}));
  // Counting changed cells over the whole page catches a stray write that landed somewhere the
  // three checks above don't look.
  int written = 0;
  for (const Cell& cell : screen.cells) written += cell == Cell{' ', 7} ? 0 : 1;
  EXPECT_EQ(written, 3);
}

TEST(SetCellAttr, ChangesOnlyTheAttribute) {
  Screen screen;
  SetCell(screen, CellIndex(4, 4), 'k', 7);
  SetCellAttr(screen, CellIndex(4, 4), 0);
  EXPECT_EQ(CellAt(screen, 4, 4), (Cell{'k', 0}));
}

TEST(RowText, ShowsEveryByteAsItsGlyphAndByteZeroAsABlank) {
  Screen screen;
  const uint8_t bytes[] = {0, 1, 24, 27, 127, 176, 205, 'A', 255};
  for (int i = 0; i < 9; ++i) SetCell(screen, CellIndex(2, i + 1), bytes[i], 7);
  // Nine glyphs and 71 blanks make 80 columns, though the UTF-8 string is longer in bytes.
  EXPECT_EQ(RowText(screen, 2), " ☺↑←⌂░═A\u00a0" + std::string(71, ' '));
  EXPECT_EQ(RowText(screen, 1), std::string(80, ' '));
}

TEST(AttrLetter, NamesTheAttributesTheScreensUse) {
  // Bit 7 turns 0x1C from R into B, yet 0x8F has no letter although 0x0F has one.
  const std::pair<uint8_t, char> cases[] = {
      {0x00, ' '}, {0x07, '.'}, {0x0F, 'w'}, {0x08, 'd'}, {0x09, 'b'}, {0x1F, 'W'},
      {0x1A, 'G'}, {0x1E, 'Y'}, {0x1C, 'R'}, {0x9C, 'B'}, {0x3E, 'H'}, {0x1C | 0x80, 'B'},
      {0x01, '?'}, {0x17, '?'}, {0x8F, '?'}, {0xFF, '?'},
  };
  for (const auto& [attr, letter] : cases) EXPECT_EQ(AttrLetter(attr), letter) << int(attr);
}

TEST(RowAttrs, GivesOneLetterPerColumn) {
  Screen screen;
  SetCellAttr(screen, CellIndex(5, 1), 0x1F);
  SetCellAttr(screen, CellIndex(5, 80), 0x9C);
  SetCellAttr(screen, CellIndex(5, 40), 0x42);
  // Column 40 follows one letter and 38 dots; 1 + 38 + 1 + 39 + 1 = 80.
  EXPECT_EQ(RowAttrs(screen, 5), "W" + std::string(38, '.') + "?" + std::string(39, '.') + "B");
}

// Writes text at a row and column, byte by byte.
void Put(Screen& screen, int row, int col, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The index is linear, so text running past column 80 would continue on the next row.
    SetCell(screen, CellIndex(row, col) + static_cast<int>(i), static_cast<uint8_t>(text[i]), 7);
  }
}

TEST(ScreenPlainText, IsEmptyForABlankScreen) {
  Screen screen;
  SetCell(screen, CellIndex(12, 12), 0, 0x1F);  // byte 0 shows as a blank
  EXPECT_EQ(ScreenPlainText(screen, true), "");
  EXPECT_EQ(ScreenPlainText(screen, false), "");
}

TEST(ScreenPlainText, DropsTrailingBlanksAndEmptyTrailingRowsButKeepsInnerOnes) {
  Screen screen;
  Put(screen, 2, 3, "first");
  Put(screen, 5, 1, "  second  ");
  Put(screen, 7, 80, "z");
  // Rows 8 to 25 add nothing, not even a line end after the z.
  EXPECT_EQ(ScreenPlainText(screen, true),
            "\n  first\n\n\n  second\n\n" + std::string(79, ' ') + "z");
}

TEST(ScreenPlainText, ShowsGlyphsAsUtf8OrRawBytes) {
  Screen screen;
  Put(screen, 1, 1, "\xc9\xcd\xbb caf\x82");
  EXPECT_EQ(ScreenPlainText(screen, true), "╔═╗ café");
  EXPECT_EQ(ScreenPlainText(screen, false), "\xc9\xcd\xbb caf\x82");
}

TEST(ScreenPlainText, SendsNoControlCodeInRawForm) {
  Screen screen;
  // The explicit length of 9 keeps the zero byte and the z after it.
  Put(screen, 1, 1, std::string("a\x1b[2J\x07\x7f\x00z", 9));
  EXPECT_EQ(ScreenPlainText(screen, false), "a?[2J?? z");
  EXPECT_EQ(ScreenPlainText(screen, true), "a←[2J•⌂ z");
}

}  // namespace
