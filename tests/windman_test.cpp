/*
 * Checks what DrawWindow leaves on the grid and, for windows that open in steps, each grid shown
 * on the way. The rectangle passed in is the interior: the frame lies one cell outside it, the
 * title sits on the top frame line, and the shadow falls two columns to one side and one row down.
 * Still windows go through Draw and are compared as rows of characters and attributes. Opening
 * windows are drawn on a RecordingConsole, whose frames FindWindow and TitleOf turn back into a
 * rectangle and a title. A new console is expected to start with a blank grid.
 */
#include "WINDMAN.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"
#include "recording_console.h"
#include "screen.h"
#include "screen_cells.h"
#include "scripted_console.h"
#include "video.h"

namespace {

// A window drawn at once, 15 on 1 with the title in 14, on page 0 with snow checking.
void Draw(int top, int left, int bottom, int right, int style, int shadow,
          std::string_view title = "") {
  // The 0 after the two colours is the delay, which draws the window in one go without opening
  // steps.
  DrawWindow(top, left, bottom, right, style, 15, 1, 0, shadow, 14, title, 0, 0);
}

TEST(DrawWindow, DrawsEachFrameStyle) {
  // The strings cover columns 3 to 12: the frame takes 4 to 11 around the interior 5 to 10, with
  // one untouched x on either side. Styles outside 1 to 5 draw a frame of blanks, still in the
  // window's colour.
  struct Case {
    int style;
    const char *top, *middle, *bottom;
  };
  const Case cases[] = {
      {1, "x┌──────┐x", "x│      │x", "x└──────┘x"}, {2, "x╔══════╗x", "x║      ║x", "x╚══════╝x"},
      {3, "x╓──────╖x", "x║      ║x", "x╙──────╜x"}, {4, "x╒══════╕x", "x│      │x", "x╘══════╛x"},
      {5, "x▄▄▄▄▄▄▄▄x", "x▌      ▐x", "x▀▀▀▀▀▀▀▀x"}, {0, "x        x", "x        x", "x        x"},
      {6, "x        x", "x        x", "x        x"}, {-1, "x        x", "x        x", "x        x"},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    FillScreen('x');
    Draw(3, 5, 4, 10, c.style, 0);
    EXPECT_EQ(Cells(1, 3, 12), "xxxxxxxxxx") << "style " << c.style;
    EXPECT_EQ(Cells(2, 3, 12), c.top) << "style " << c.style;
    EXPECT_EQ(Cells(3, 3, 12), c.middle) << "style " << c.style;
    EXPECT_EQ(Cells(4, 3, 12), c.middle) << "style " << c.style;
    EXPECT_EQ(Cells(5, 3, 12), c.bottom) << "style " << c.style;
    EXPECT_EQ(Cells(6, 3, 12), "xxxxxxxxxx") << "style " << c.style;
    for (int row = 2; row <= 5; ++row) {
      EXPECT_EQ(Attrs(row, 3, 12), ".WWWWWWWW.") << "style " << c.style << " row " << row;
    }
  }
}

TEST(DrawWindow, PutsTheTitleInBracketsCutToTheWidth) {
  struct Case {
    int left, right, style;
    std::string_view title;
    const char *top, *attrs;  // the top line from column left - 1 to right + 1
  };
  // The title gets the interior width less 2 for the brackets: columns 5 to 10 are 6 wide, so
  // Jokes is cut to Joke. The brackets keep the frame's colour, and only the letters take the
  // title's.
  const Case cases[] = {
      {5, 10, 4, "Jokes", "╒[Joke]╕", "WWYYYYWW"},
      {5, 10, 4, "Hi", "╒[Hi]══╕", "WWYYWWWW"},
      {5, 10, 0, "Hi", " [Hi]   ", "WWYYWWWW"},  // no frame: the title still shows
      {5, 7, 1, "Jokes", "┌[J]┐", "WWYWW"},
      {5, 6, 1, "Jokes", "┌[]┐", "WWWW"},  // two columns: brackets with nothing inside
      {5, 5, 1, "Jokes", "┌─┐", "WWW"},    // one column: no title at all
      {5, 10, 4, "", "╒══════╕", "WWWWWWWW"},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    Draw(3, c.left, 3, c.right, c.style, 0, c.title);
    EXPECT_EQ(Cells(2, c.left - 1, c.right + 1), c.top)
        << c.title << " over " << c.left << "-" << c.right;
    EXPECT_EQ(Attrs(2, c.left - 1, c.right + 1), c.attrs) << c.title;
    EXPECT_EQ(Cells(2, c.right + 2, c.right + 2), " ") << "nothing past the frame";
  }
}

TEST(DrawWindow, StyleZeroWithATitleBlanksTheWholeFrame) {
  ScriptedConsole console;
  FillScreen('x');
  // The opening bracket stands over the first interior column, 30, so column 29 is the blank
  // corner and Help fills 31 to 34.
  DrawWindow(10, 30, 11, 39, 0, 15, 1, 0, 0, 10, "Help", 0, 0);
  EXPECT_EQ(Cells(9, 28, 41), "x [Help]     x");
  EXPECT_EQ(Attrs(9, 28, 41), ".WWGGGGWWWWWW.");
  EXPECT_EQ(Cells(10, 28, 41), "x            x");
  EXPECT_EQ(Cells(12, 28, 41), "x            x");
}

TEST(DrawWindow, CastsAShadeShadowOfAPositiveCode) {
  ScriptedConsole console;
  // The frame covers rows 9 to 12 and columns 19 to 31. Its shadow is that shape moved one row
  // down and two columns left, to rows 10 to 13 and columns 17 to 29, and shows only where the
  // frame does not cover it. The code 9 is also the shade's attribute.
  Draw(10, 20, 11, 30, 4, 9);
  const std::string pad16(16, ' '), pad49(49, ' ');
  EXPECT_EQ(RowText(TheScreen(), 9), std::string(18, ' ') + "╒═══════════╕" + pad49);
  EXPECT_EQ(RowText(TheScreen(), 10), pad16 + "░░│           │" + pad49);
  EXPECT_EQ(RowText(TheScreen(), 11), pad16 + "░░│           │" + pad49);
  EXPECT_EQ(RowText(TheScreen(), 12), pad16 + "░░╘═══════════╛" + pad49);
  EXPECT_EQ(RowText(TheScreen(), 13), pad16 + "░░░░░░░░░░░░░" + std::string(51, ' '));
  EXPECT_EQ(RowText(TheScreen(), 14), std::string(80, ' '));
  EXPECT_EQ(RowAttrs(TheScreen(), 9),
            std::string(18, '.') + std::string(13, 'W') + std::string(49, '.'));
  EXPECT_EQ(RowAttrs(TheScreen(), 10),
            std::string(16, '.') + "bb" + std::string(13, 'W') + std::string(49, '.'));
  EXPECT_EQ(RowAttrs(TheScreen(), 13),
            std::string(16, '.') + std::string(13, 'b') + std::string(51, '.'));
}

TEST(DrawWindow, AttributeShadowsKeepTheCharactersBeneath) {
  // Codes -1 and -2 cast to the left, -3 and -7 to the right. Code -1 sets attribute 0 and the
  // other three set 8.
  struct Case {
    int code;
    char letter;
    int sideFrom, sideTo, bottomFrom, bottomTo;  // shadow columns beside and below
  };
  // Interior (10, 20)-(11, 30): left codes at columns 17-18 and 17-29, right ones at 32-33
  // and 21-33.
  const Case cases[] = {
      {-1, ' ', 17, 18, 17, 29},
      {-2, 'd', 17, 18, 17, 29},
      {-3, 'd', 32, 33, 21, 33},
      {-7, 'd', 32, 33, 21, 33},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    FillScreen('x');
    Draw(10, 20, 11, 30, 4, c.code);
    for (int row = 9; row <= 14; ++row) {
      // Taken only for its length of 80; the loop overwrites every position.
      std::string expected = RowAttrs(TheScreen(), row);
      for (int col = 1; col <= 80; ++col) {
        const bool frame = row >= 9 && row <= 12 && col >= 19 && col <= 31;
        const bool side = row >= 10 && row <= 12 && col >= c.sideFrom && col <= c.sideTo;
        const bool bottom = row == 13 && col >= c.bottomFrom && col <= c.bottomTo;
        expected[col - 1] = frame ? 'W' : (side || bottom) ? c.letter : '.';
      }
      EXPECT_EQ(RowAttrs(TheScreen(), row), expected) << "code " << c.code << " row " << row;
    }
    EXPECT_EQ(Cells(13, 1, 80), std::string(80, 'x')) << "characters stay";
    EXPECT_EQ(Cells(10, 1, 18), std::string(18, 'x'));
  }
}

TEST(DrawWindow, ALeftShadowAtTheLeftEdgeLandsInTheRowAbove) {
  ScriptedConsole console;
  Draw(5, 2, 6, 10, 4, 9);  // shadow columns 0 and -1
  // Side rows 5 to 7 wrap into columns 79 and 80 of rows 4 to 6. The bottom row, 8, runs from
  // column -1 to 9, so its first two cells end row 7 and the other nine start row 8.
  EXPECT_EQ(Cells(4, 77, 80), "  ░░");
  EXPECT_EQ(Cells(5, 77, 80), "  ░░");
  EXPECT_EQ(Cells(6, 77, 80), "  ░░");
  EXPECT_EQ(Cells(7, 77, 80), "  ░░");  // the bottom shadow row starts here
  EXPECT_EQ(Cells(8, 1, 12), "░░░░░░░░░   ");
  EXPECT_EQ(Attrs(8, 1, 12), "bbbbbbbbb...");
  EXPECT_EQ(Cells(3, 77, 80), "    ");
  EXPECT_EQ(Cells(4, 1, 12), "╒═════════╕ ");  // the frame itself starts at column 1
  EXPECT_EQ(Cells(5, 1, 12), "│         │ ");
}

TEST(DrawWindow, ARightShadowAtTheRightEdgeLandsInTheRowBelow) {
  ScriptedConsole console;
  FillScreen('x');
  Draw(5, 70, 6, 78, 4, -3);  // shadow columns 80 and 81
  EXPECT_EQ(Attrs(4, 68, 80), ".WWWWWWWWWWW.");
  EXPECT_EQ(Attrs(5, 68, 80), ".WWWWWWWWWWWd");
  EXPECT_EQ(Attrs(6, 1, 2), "d.");
  EXPECT_EQ(Attrs(6, 68, 80), ".WWWWWWWWWWWd");
  EXPECT_EQ(Attrs(7, 1, 2), "d.");
  EXPECT_EQ(Attrs(7, 68, 80), ".WWWWWWWWWWWd");
  EXPECT_EQ(Attrs(8, 1, 2), "d.");
  EXPECT_EQ(Attrs(8, 68, 80), "...dddddddddd");  // bottom row from column 71 to 81
  // This cell is column 81 of the bottom shadow row; the ones in rows 6 to 8 come from the side
  // shadow.
  EXPECT_EQ(Attrs(9, 1, 2), "d.");
  EXPECT_EQ(Attrs(9, 3, 80), std::string(78, '.'));
  EXPECT_EQ(Cells(9, 1, 80), std::string(80, 'x'));
}

TEST(DrawWindow, RedrawingInBlackWithTheBlackShadowHidesWindowAndShadow) {
  ScriptedConsole console;
  DrawWindow(15, 56, 15, 79, 4, 15, 1, 0, 9, 10, "Note", 0, 0);
  PutText("Joke added!", 15, 56, MakeAttr(28, 1), 0, 0);
  // Codes 9 and -1 both cast to the left, so the second shadow covers exactly the cells of the
  // first. It changes attributes only, which is why the shade characters stay behind, black on
  // black.
  DrawWindow(15, 56, 15, 79, 4, 0, 0, 0, -1, 0, "Note", 0, 0);  // the title in 0 too
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string expected(80, '.');
    for (int col = 1; col <= 80; ++col) {
      const bool window = row >= 14 && row <= 16 && col >= 55;
      const bool shadowSide = row >= 15 && row <= 16 && (col == 53 || col == 54);
      const bool shadowBottom = row == 17 && col >= 53 && col <= 78;
      if (window || shadowSide || shadowBottom) expected[col - 1] = ' ';
    }
    EXPECT_EQ(RowAttrs(TheScreen(), row), expected) << "row " << row;
  }
  EXPECT_EQ(Cells(17, 53, 53), "░") << "the shade characters stay, unseen";
  EXPECT_EQ(Cells(15, 56, 66), "           ") << "the interior is blanked";
}

TEST(DrawWindow, LeavesTheCursorAndTheTextColourAlone) {
  ScriptedConsole console;
  SetColour(14, 1);
  Locate(20, 7);
  DrawWindow(3, 3, 8, 40, 4, 15, 1, 41, 9, 10, "Title", 0, 0);
  EXPECT_EQ(CursorRow(), 20);
  EXPECT_EQ(CursorCol(), 7);
  EXPECT_EQ(TheScreen().textAttr, MakeAttr(14, 1));
}

TEST(DrawWindow, AnEmptyRectangleDrawsNothing) {
  ScriptedConsole console;
  const Screen before = TheScreen();
  // The bottom lies above the top here, and the right edge before the left in the next call. The
  // clock staying at 0 shows that the delay of 41 is not run either.
  DrawWindow(5, 10, 4, 20, 4, 15, 1, 41, 9, 10, "T", 0, 0);
  DrawWindow(5, 10, 6, 9, 4, 15, 1, 0, 9, 10, "T", 0, 0);
  EXPECT_EQ(TheScreen().cells, before.cells);
  EXPECT_EQ(console.now(), 0);
}

// RecordingConsole keeps the grid at every present, which the opening animation makes
// once per step.

struct Rect {
  // Top, left, bottom and right of the interior, both ends included.
  int t, l, b, r;
  bool operator==(const Rect&) const = default;
};

// The interior of the one style-4 window on a grid, found by its corners.
Rect FindWindow(const Screen& screen) {
  Rect found{0, 0, 0, 0};
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = 1; col <= ScreenCols; ++col) {
      const uint8_t ch = CellAt(screen, row, col).ch;
      // 213 is the top left corner of a style 4 frame and 190 its bottom right, so the interior
      // starts one cell in from each. Other styles have other corners and leave the rectangle all
      // zero.
      if (ch == 213) found.t = row + 1, found.l = col + 1;
      if (ch == 190) found.b = row - 1, found.r = col - 1;
    }
  }
  return found;
}

// The text between the brackets of a window's title.
std::string TitleOf(const Screen& screen, const Rect& w) {
  const std::string top = RowText(screen, w.t - 1);
  const size_t open = top.find('[');
  const size_t close = top.find(']');
  if (open == std::string::npos || close == std::string::npos) return "(none)";
  return top.substr(open + 1, close - open - 1);
}

TEST(DrawWindow, OpensFromTheCentreInEightStepsWithTheTitleGrowing) {
  RecordingConsole console;
  DrawWindow(6, 5, 20, 50, 4, 15, 1, 41, 9, 10,
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 0, 0);
  const Rect expected[] = {{12, 25, 14, 30}, {11, 22, 15, 33}, {10, 19, 16, 36}, {9, 16, 17, 39},
                           {8, 13, 18, 42},  {7, 10, 19, 45},  {6, 7, 20, 48},   {6, 5, 20, 50}};
  // Each step cuts the title to its width less 2.
  const char* titles[] = {"ABCD",
                          "ABCDEFGHIJ",
                          "ABCDEFGHIJKLMNOP",
                          "ABCDEFGHIJKLMNOPQRSTUV",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZab",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqr"};
  // This must stop the test on a wrong count, because the loop below indexes eight frames.
  ASSERT_EQ(console.frames.size(), 8u);
  for (size_t step = 0; step < 8; ++step) {
    const Rect w = FindWindow(console.frames[step]);
    EXPECT_EQ(w, expected[step]) << "step " << step + 1 << ": " << w.t << "," << w.l << "-" << w.b
                                 << "," << w.r;
    EXPECT_EQ(TitleOf(console.frames[step], w), titles[step]) << "step " << step + 1;
  }
  EXPECT_EQ(console.now(), 8 * 33366) << "RetraceDelay(41) after every step";
}

TEST(DrawWindow, TheOpenedWindowEqualsTheOneDrawnAtOnce) {
  // Both values must end in the same grid as delay 0: a piece of frame, title or shadow left over
  // from a smaller step would show as a difference.
  for (const int delay : {41, -1}) {
    ScriptedConsole console;
    DrawWindow(6, 5, 20, 50, 4, 15, 1, delay, 9, 10, "Adding jokes", 0, 0);
    const Screen opened = TheScreen();
    // The grid is shared, so it is cleared by hand before the second drawing.
    TheScreen() = Screen{};
    DrawWindow(6, 5, 20, 50, 4, 15, 1, 0, 9, 10, "Adding jokes", 0, 0);
    EXPECT_EQ(opened.cells, TheScreen().cells) << "delay " << delay;
  }
}

TEST(DrawWindow, ANegativeDelayOpensWithoutPausing) {
  ScriptedConsole console;
  DrawWindow(6, 5, 20, 50, 4, 15, 1, -1, 9, 10, "T", 0, 0);
  EXPECT_EQ(console.now(), 0);
  EXPECT_EQ(console.presents(), 0);
}

TEST(DrawWindow, OpeningStepsFollowTheShapeOfTheWindow) {
  struct Case {
    int top, left, bottom, right;
    std::vector<Rect> steps;
  };
  // Cutting the step to 2 in the 10 x 4 case would put the first frame at columns 13 to 16 instead
  // of 12 to 17, and would take a third frame to reach 10 to 19.
  const Case cases[] = {
      // One row: the column step equals the width, so it opens in one step.
      {15, 56, 15, 79, {{15, 56, 15, 79}}},
      // Taller than wide: the rows grow by (H + W \ 2) \ W = (9 + 1) \ 3 = 3 per step.
      {5, 10, 13, 12, {{6, 10, 12, 12}, {5, 10, 13, 12}}},
      // One cell.
      {4, 4, 4, 4, {{4, 4, 4, 4}}},
      // Shapes where the step is rounded, not cut: 10 x 4 grows by (10 + 4 \ 2) \ 4 = 3
      // columns per step (not 10 \ 4 = 2), 4 x 10 by 3 rows.
      {5, 10, 8, 19, {{6, 12, 7, 17}, {5, 10, 8, 19}}},
      {5, 10, 14, 13, {{7, 11, 12, 12}, {5, 10, 14, 13}}},
  };
  for (const Case& c : cases) {
    RecordingConsole console;
    // A positive delay is needed here, since frames are kept only when the grid is presented.
    // Style 4 is the one FindWindow can read.
    DrawWindow(c.top, c.left, c.bottom, c.right, 4, 15, 1, 1, 0, 10, "", 0, 0);
    ASSERT_EQ(console.frames.size(), c.steps.size()) << c.top << "," << c.left;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(FindWindow(console.frames[i]), c.steps[i])
          << c.top << "," << c.left << " step " << i;
    }
  }
}

TEST(DrawWindow, F10WhileAWindowOpensEndsTheAnimationAtOnce) {
  RecordingConsole console;
  SetExitTrap(true);
  // The first pause ends at 33366 and the second would end at 66732. Two frames are kept because
  // each step is presented before its wait, and the clock stops at the key's arrival.
  console.KeyAt(40'000, KeyF10);  // during the second step's pause
  EXPECT_THROW(DrawWindow(6, 5, 20, 50, 4, 15, 1, 41, 9, 10, "T", 0, 0), TrapTaken);
  EXPECT_EQ(console.frames.size(), 2u);
  EXPECT_EQ(console.now(), 40'000);
}

}  // namespace
