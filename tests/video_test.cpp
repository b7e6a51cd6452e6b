/*
 * Pins down, cell by cell, how text and attributes reach the 80 by 25 grid, and how delays and key
 * flushing behave on a simulated clock. Apart from the MakeAttr table, a test builds a
 * ScriptedConsole first and then calls functions that work on the shared grid behind TheScreen().
 * The expectations rely on a new console starting with blank cells of attribute 7 and a clock at
 * 0. Rows and columns count from 1.
 */
#include "video.h"

#include <gtest/gtest.h>

#include <string>

#include "console.h"
#include "screen.h"
#include "screen_cells.h"
#include "scripted_console.h"

namespace {

// One character stands for each cell's attribute: 7 shows as a dot, 8 as d, 9 as b, 30 as Y, 31 as
// W and 0 as a space.
std::string Attrs(int row) {
  return RowAttrs(TheScreen(), row);
}
std::string Text(int row) {
  return RowText(TheScreen(), row);
}

TEST(MakeAttr, CombinesForegroundBackgroundAndBlink) {
  struct Case {
    int fg, bg, attr;
  };
  // A foreground of 16 or more sets bit 7: 28 on 1 is 12 + 16 + 128 = 156. The bit is merged, not
  // added, so 28 on 9, where both colours set it, is 156 again. 47 on 17 is cut to 15 on 1, which
  // is 31.
  const Case cases[] = {
      {28, 1, 156},  // blinking light red on blue
      {15, 1, 31},  {10, 1, 26},  {0, 0, 0},
      {7, 0, 7},    {14, 3, 62},  {31, 7, 255},  // everything set
      {15, 8, 143},                              // a background of 8 to 15 reaches the blink bit
      {1, 15, 241}, {28, 9, 156},                // blink and a bright background stay one byte
      {47, 17, 31},                              // only the low bits count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeAttr(c.fg, c.bg), c.attr) << c.fg << " on " << c.bg;
  }
}

TEST(PutText, WritesCharactersAndOneAttributeFromTheRowAndColumnOn) {
  ScriptedConsole console;
  PutText("Hello", 7, 20, MakeAttr(15, 1), 0, 0);
  EXPECT_EQ(Text(7), std::string(19, ' ') + "Hello" + std::string(56, ' '));
  EXPECT_EQ(Attrs(7), std::string(19, '.') + "WWWWW" + std::string(56, '.'));
}

TEST(PutText, RunsOnIntoTheNextRow) {
  ScriptedConsole console;
  PutText(std::string(85, '#'), 3, 1, MakeAttr(14, 1), 0, 0);
  EXPECT_EQ(Text(2), std::string(80, ' '));
  EXPECT_EQ(Text(3), std::string(80, '#'));
  EXPECT_EQ(Text(4), "#####" + std::string(75, ' '));
  EXPECT_EQ(Attrs(4), "YYYYY" + std::string(75, '.'));
}

TEST(PutText, ColumnsZeroAndBelowLandInTheRowAbove) {
  ScriptedConsole console;
  // Cells are counted through the page, so column 0 of row 10 is column 80 of row 9, and column -1
  // is its column 79.
  PutText("ab", 10, -1, 7, 0, 0);
  PutText("c", 12, 0, 7, 0, 0);
  EXPECT_EQ(Text(9), std::string(78, ' ') + "ab");
  EXPECT_EQ(Text(10), std::string(80, ' '));
  EXPECT_EQ(Text(11), std::string(79, ' ') + "c");
}

TEST(PutText, DropsCellsOffThePage) {
  ScriptedConsole console;
  // Row -30 starts 31 rows, or 2480 cells, before the page, so 5000 characters still run past its
  // 2000 cells.
  PutText(std::string(5000, 'q'), -30, 1, 9, 0, 0);  // starts far above, covers the page
  PutText("abcd", 1, -2, 7, 0, 0);                   // three cells before the first one
  PutText("wxyz", 25, 79, 7, 0, 0);                  // two cells after the last one
  PutText("gone", 0, 1, 7, 0, 0);
  PutText("gone", 26, 1, 7, 0, 0);
  EXPECT_EQ(Text(1), "d" + std::string(79, 'q'));
  EXPECT_EQ(Attrs(1), "." + std::string(79, 'b'));
  EXPECT_EQ(Text(24), std::string(80, 'q'));
  EXPECT_EQ(Text(25), std::string(78, 'q') + "wx");
}

TEST(PutText, EmptyTextWritesNothing) {
  ScriptedConsole console;
  FillScreen('.');
  const Screen before = TheScreen();
  PutText("", 5, 5, 31, 0, 0);
  EXPECT_EQ(TheScreen().cells, before.cells);
}

TEST(PutText, LeavesTheCursorAndTheTextColourAlone) {
  ScriptedConsole console;
  SetColour(14, 1);
  Locate(4, 9);
  PutText("xyz", 20, 5, MakeAttr(15, 1), 0, 1);
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(CursorCol(), 9);
  EXPECT_EQ(TheScreen().textAttr, MakeAttr(14, 1));
  EXPECT_EQ(console.presents(), 0);
}

TEST(PutText, WritesEveryByteAsItIs) {
  ScriptedConsole console;
  // The length is given because the text starts with a zero byte, where a plain literal would end.
  PutText(std::string("\x00\x1b\xb0\xff", 4), 1, 1, 0x11F, 0, 0);  // attribute's low byte
  EXPECT_EQ(CellAt(TheScreen(), 1, 1), (Cell{0, 0x1F}));
  EXPECT_EQ(CellAt(TheScreen(), 1, 2), (Cell{27, 0x1F}));
  EXPECT_EQ(CellAt(TheScreen(), 1, 3), (Cell{176, 0x1F}));
  EXPECT_EQ(CellAt(TheScreen(), 1, 4), (Cell{255, 0x1F}));
}

TEST(FillAttr, ChangesOnlyTheAttributesInsideTheRectangle) {
  ScriptedConsole console;
  FillScreen('x');
  FillAttr(3, 5, 4, 8, 8, 0, 0);
  for (int row = 1; row <= ScreenRows; ++row) EXPECT_EQ(Text(row), std::string(80, 'x'));
  EXPECT_EQ(Attrs(2), std::string(80, '.'));
  EXPECT_EQ(Attrs(3), "....dddd" + std::string(72, '.'));
  EXPECT_EQ(Attrs(4), "....dddd" + std::string(72, '.'));
  EXPECT_EQ(Attrs(5), std::string(80, '.'));
}

TEST(FillAttr, AttributeZeroHidesTheTextButKeepsIt) {
  ScriptedConsole console;
  PutText("secret", 10, 1, 15, 0, 0);
  FillAttr(10, 1, 10, 6, 0, 0, 0);
  EXPECT_EQ(Text(10).substr(0, 6), "secret");
  EXPECT_EQ(Attrs(10).substr(0, 7), "      .");
}

TEST(FillAttr, WrapsAtTheEdgesAndDropsCellsOffThePage) {
  ScriptedConsole console;
  // Each row of the rectangle wraps by itself: row 5 gives column 80 of row 4 and column 1 of row
  // 5, row 6 the same pair one row lower.
  FillAttr(5, 0, 6, 1, 8, 0, 0);  // column 0 is column 80 of the row above
  EXPECT_EQ(Attrs(4), std::string(79, '.') + "d");
  EXPECT_EQ(Attrs(5), "d" + std::string(78, '.') + "d");
  EXPECT_EQ(Attrs(6), "d" + std::string(79, '.'));
  FillAttr(25, 80, 26, 81, 9, 0, 0);  // all but one cell past the last one
  EXPECT_EQ(Attrs(25), std::string(79, '.') + "b");
  FillAttr(-1000000, 1, 0, 80, 9, 0, 0);  // wholly above the page
  EXPECT_EQ(Attrs(1), std::string(80, '.'));
  FillAttr(-5, 3, 1, 3, 9, 0, 0);  // only its last row reaches the page
  EXPECT_EQ(Attrs(1), "..b" + std::string(77, '.'));
}

TEST(RetraceDelay, ZeroReturnsAtOnceWithoutPresenting) {
  ScriptedConsole console;
  RetraceDelay(0);
  EXPECT_EQ(console.now(), 0);
  EXPECT_EQ(console.presents(), 0);
}

TEST(RetraceDelay, WaitsNPlusOneTimes25RetracesAtTheVgaLineRate) {
  struct Case {
    int n;
    int64_t micros;  // (n + 1) x 25 retraces at 31469 per second, to the nearest microsecond
  };
  // For n = 1 that is 50 retraces: 50 / 31469 s, or 1589 microseconds. Zero is a separate case,
  // since the formula alone would give it 794.
  const Case cases[] = {{1, 1589}, {3, 3178}, {21, 17478}, {41, 33366}};
  for (const Case& c : cases) {
    ScriptedConsole console;
    RetraceDelay(c.n);
    EXPECT_EQ(console.now(), c.micros) << "n = " << c.n;
    EXPECT_EQ(console.presents(), 1) << "the grid is shown before the wait";
  }
}

TEST(RetraceDelay, KeysArrivingMeanwhileStayPending) {
  ScriptedConsole console;
  console.KeyAt(500, CharKey('a'));
  RetraceDelay(1);
  EXPECT_EQ(console.now(), 1589);
  EXPECT_EQ(PollKey(), CharKey('a'));
}

TEST(FlushKeys, WithNoKeysReturnsAtOnce) {
  ScriptedConsole console;
  FlushKeys();
  EXPECT_EQ(console.now(), 0);
  EXPECT_EQ(PollKey(), std::nullopt);
}

TEST(FlushKeys, DropsEveryPendingKeyButNotLaterOnes) {
  ScriptedConsole console;
  console.Keys({KeyUp, CharKey('a'), KeyF12, KeyEnter});
  console.KeyAt(1000, CharKey('z'));
  EXPECT_EQ(PollKey(), KeyUp);  // the rest are now queued in the console
  console.Type("b");            // and this one still waits in the device
  // The flush has to empty both the console's queue and the device. The key z is due at 1000,
  // which the clock has not reached, so it survives and WaitKey then gets it.
  FlushKeys();
  EXPECT_EQ(PollKey(), std::nullopt);
  EXPECT_EQ(WaitKey(), CharKey('z'));
}

}  // namespace
