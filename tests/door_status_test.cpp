// The door's status screen, cell for cell.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "screen.h"
#include "screen_cells.h"
#include "scripted_console.h"
#include "settings.h"
#include "status.h"

namespace {

// The settings most tests show.
Settings NightOwl() {
  // TotalJokes is 121, which the status shows as " 121 " with a blank on both sides, so the number
  // fills five red cells on row 14 of the whole-screen test.
  Settings s;
  s.BbsName = "Night Owl BBS";
  s.JokeDatabase = "JOKES.DAT";
  s.SysopName = "Ada Sysop";
  s.TemplateScreen = "GRINSC01.RBO";
  s.TotalJokes = 121;
  s.OutputScreen = "LOGON.RBO";
  return s;
}

// The door's screen as it stands when the status is drawn: cleared in 15 on 0.
void FreshDoorScreen() {
  // The colour must be set before the clear, because the cleared cells take the current colour.
  // The rows expected as all w below depend on it.
  SetColour(15, 0);
  ClearScreen();
}

// Every row of the screen, text and attributes.
std::vector<std::pair<std::string, std::string>> Rows() {
  // Screen rows count from 1 and the vector from 0, so rows[0] is screen row 1. Each pair holds
  // the text first and the attribute letters second.
  std::vector<std::pair<std::string, std::string>> rows;
  for (int row = 1; row <= ScreenRows; ++row) {
    rows.emplace_back(RowText(TheScreen(), row), RowAttrs(TheScreen(), row));
  }
  return rows;
}

TEST(DoorStatus, WholeScreenCellForCell) {
  ScriptedConsole console;
  FreshDoorScreen();
  // The three calls run in the order of a door run: the status draws the frames and messages, then
  // the pick lands on row 13 and the joke in the two lower windows. Either later call made first
  // would be drawn before the windows it belongs to.
  ShowDoorStatus(NightOwl());
  ShowPickedNumber(7);
  ShowJoke("Why did the modem blush?", "It saw the fax machine.");
  // One pair for each of the 25 screen rows. The attribute letters mark what a cell belongs to: w
  // the ground around the windows, b the shade, W the frames and their text, G the titles inside
  // the brackets, R the total. A changed label or frame width moves both strings of a row.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"                                                                                ",
       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {"                                                                                ",
       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {"                                                                                ",
       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {"   ╒[GrInBoX ver.1.01 by Quillfeather]════════════╕                             ",
       "wwwWWGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│                                              │                             ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│ BBS NAME:Night Owl BBS                       │                             ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│                                              │                             ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│ SYSOP'S NAME:Ada Sysop                       │                             ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│                                              │                             ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│ JOKES DATABASE:JOKES.DAT                     │ Scanning joke database...   ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│                                              │ Picking Question & Answer.  ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│ RBO OUTPUT FILE:LOGON.RBO                    │                             ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░│                                              │   Picked Joke no.  7        ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░╘═TOTAL JOKES: 121 ════════════════════════════╛                             ",
       "wbbWWWWWWWWWWWWWWRRRRRWWWWWWWWWWWWWWWWWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {" ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░                               ",
       "wbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {"                                                                                ",
       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {"   ╒[Question...]═════════════════════════════════════════════════════════════╕ ",
       "wwwWWGGGGGGGGGGGWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWw"},
      {" ░░│Why did the modem blush?                                                  │ ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWw"},
      {" ░░╘══════════════════════════════════════════════════════════════════════════╛ ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWw"},
      {" ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ",
       "wbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwww"},
      {"   ╒[Answer.....]═════════════════════════════════════════════════════════════╕ ",
       "wwwWWGGGGGGGGGGGWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWw"},
      {" ░░│It saw the fax machine.                                                   │ ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWw"},
      {" ░░╘══════════════════════════════════════════════════════════════════════════╛ ",
       "wbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWw"},
      {" ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░   ",
       "wbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwww"},
      {"                                                                                ",
       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
  };
  const auto rows = Rows();
  // The index runs to ScreenRows and operator[] checks no bounds, so the table above must keep a
  // pair for each screen row. The message adds 1 to name the row as the screen counts it.
  for (int row = 0; row < ScreenRows; ++row) {
    EXPECT_EQ(rows[row].first, expected[row].first) << "row " << row + 1;
    EXPECT_EQ(rows[row].second, expected[row].second) << "row " << row + 1;
  }
}

TEST(DoorStatus, ColourAndCursorLeftForTheNextStep) {
  ScriptedConsole console;
  FreshDoorScreen();
  ShowDoorStatus(NightOwl());
  // The picked number is printed in whatever colour the status left: 15 on 0.
  EXPECT_EQ(TheScreen().textAttr, 15);
  // Row 12, column 1 is the start of the line below "Picking Question & Answer." on row 11.
  EXPECT_EQ(TheScreen().cursorRow, 12);
  EXPECT_EQ(TheScreen().cursorCol, 1);
  ShowPickedNumber(7);
  EXPECT_EQ(TheScreen().cursorRow, 13);
  // "Picked Joke no. " fills columns 55 to 70 of row 13 and " 7 " columns 71 to 73, so the cursor
  // rests on 74.
  EXPECT_EQ(TheScreen().cursorCol, 74);
  ShowJoke("Q", "A");
  // Attribute 31 is 1 * 16 + 15, white on blue. The joke windows leave it set, unlike the status,
  // which goes back to 15.
  EXPECT_EQ(TheScreen().textAttr, 31);
  EXPECT_EQ(TheScreen().cursorRow, 22);
  // The inside of the answer window starts at column 5, after the blank, two shade cells and the
  // frame edge. One character written there leaves the cursor on column 6.
  EXPECT_EQ(TheScreen().cursorCol, 6);
}

TEST(DoorStatus, TotalStandsOnTheLowerFrameLine) {
  struct Case {
    float total;
    std::string number;
  };
  // A positive number has a blank in front, and a minus sign takes that blank's place: 1234 needs
  // six cells and -5 only three. Each form ends with a blank.
  const Case cases[] = {{1234, " 1234 "}, {1, " 1 "}, {-5, "-5 "}, {1.5f, " 1.5 "}};
  for (const Case& c : cases) {
    ScriptedConsole console;
    FreshDoorScreen();
    Settings s = NightOwl();
    s.TotalJokes = c.total;
    ShowDoorStatus(s);
    // The inside of the window is 46 cells wide. One frame cell and the 12 characters of "TOTAL
    // JOKES:" come before the number, and frame cells fill what is left: for " 1234 " that is 46 -
    // 1 - 12 - 6 = 27.
    const int frame = 46 - 1 - 12 - static_cast<int>(c.number.size());
    EXPECT_EQ(RowText(TheScreen(), 14),
              " ░░╘═TOTAL JOKES:" + c.number + Repeat("═", frame) + "╛" + std::string(29, ' '))
        << c.total;
    EXPECT_EQ(RowAttrs(TheScreen(), 14), "wbb" + std::string(14, 'W') +
                                             std::string(c.number.size(), 'R') +
                                             std::string(frame + 1, 'W') + std::string(29, 'w'))
        << c.total;
  }
}

TEST(DoorStatus, LongOutputScreenRunsOverTheFrameAndWraps) {
  ScriptedConsole console;
  FreshDoorScreen();
  Settings s = NightOwl();
  // 16 label characters from column 6, then 70 characters: columns 22 to 80 of row 12 and
  // columns 1 to 11 of row 13.
  s.OutputScreen = std::string(59, 'A') + std::string(11, 'B');
  ShowDoorStatus(s);
  EXPECT_EQ(RowText(TheScreen(), 12), " ░░│ RBO OUTPUT FILE:" + std::string(59, 'A'));
  // The long name is written in the window's colour, so the frame edge at column 51 and the ground
  // to its right turn W up to column 80.
  EXPECT_EQ(RowAttrs(TheScreen(), 12), "wbb" + std::string(77, 'W'));
  EXPECT_EQ(RowText(TheScreen(), 13),
            std::string(11, 'B') + Repeat(" ", 39) + "│" + std::string(29, ' '));
  // The wrapped 11 characters cover the shade and the left frame edge of row 13. Columns 12 to 51
  // still show the window's own cells, which makes 51 W in a row.
  EXPECT_EQ(RowAttrs(TheScreen(), 13), std::string(51, 'W') + std::string(29, 'w'));
}

TEST(DoorStatus, OverlongJokeLinesAreCutAtTheWindowEdge) {
  ScriptedConsole console;
  FreshDoorScreen();
  ShowDoorStatus(NightOwl());
  // The window holds 74 characters. The question has four too many; the answer has "!" as its 74th
  // character, the last that fits, and 200 more that must be dropped.
  ShowJoke(std::string(74, 'q') + "TAIL", std::string(73, 'a') + "!" + std::string(200, 'z'));
  EXPECT_EQ(RowText(TheScreen(), 18), " ░░│" + std::string(74, 'q') + "│ ");
  EXPECT_EQ(RowText(TheScreen(), 22), " ░░│" + std::string(73, 'a') + "!│ ");
  // Nothing spilled into the frame lines or the shadows below.
  EXPECT_EQ(RowText(TheScreen(), 19), " ░░╘" + Repeat("═", 74) + "╛ ");
  EXPECT_EQ(RowText(TheScreen(), 23), " ░░╘" + Repeat("═", 74) + "╛ ");
  EXPECT_EQ(RowText(TheScreen(), 24), " " + Repeat("░", 76) + "   ");
}

TEST(DoorStatus, JokeBytesShowAsGlyphs) {
  ScriptedConsole console;
  FreshDoorScreen();
  ShowDoorStatus(NightOwl());
  // Each byte takes one cell: ESC does not clear the screen and the tab does not move to a tab
  // stop. The question fills 9 cells and leaves 65 blank; the answer's 10 bytes leave 64.
  ShowJoke("\x1b[2J\x07Ring", std::string("Tab\there\x7f\x01", 10));
  EXPECT_EQ(RowText(TheScreen(), 18), " ░░│←[2J•Ring" + std::string(65, ' ') + "│ ");
  EXPECT_EQ(RowText(TheScreen(), 22), " ░░│Tab○here⌂☺" + std::string(64, ' ') + "│ ");
  EXPECT_EQ(RowAttrs(TheScreen(), 18), "wbb" + std::string(76, 'W') + "w");
}

TEST(DoorStatus, EmptyJokeLeavesTheInteriorsBlank) {
  ScriptedConsole console;
  FreshDoorScreen();
  ShowDoorStatus(NightOwl());
  ShowJoke("", "");
  // Empty lines must still leave 74 blank cells between intact frame edges.
  EXPECT_EQ(RowText(TheScreen(), 18), " ░░│" + std::string(74, ' ') + "│ ");
  EXPECT_EQ(RowText(TheScreen(), 22), " ░░│" + std::string(74, ' ') + "│ ");
}

}  // namespace
