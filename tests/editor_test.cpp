// GRINCONF's core flows run through the step loop on a scripted console, each in a fresh
// folder: start-up, the main screen, the menu loop, the text fields and both exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "editor_flow.h"
#include "screen.h"
#include "screen_cells.h"
#include "scripted_console.h"
#include "settings.h"
#include "steps.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// The whole screen as text, for failure messages.
std::string Dump() {
  std::string out;
  for (int row = 1; row <= ScreenRows; ++row) out += RowText(TheScreen(), row) + "|\n";
  return out;
}

const std::string Shade(1, '\xB0');
const std::string DefaultsFile = Repeat(Shade, 33) + "\r\n" + Repeat(Shade, 28) + "\r\n" +
                                 Repeat(Shade, 29) + "\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n";

// Builds a key script: single keys and typed text.
struct Script {
  std::vector<Key> keys;
  Script& operator<<(Key key) {
    keys.push_back(key);
    return *this;
  }
  Script& operator<<(const std::string& text) {
    for (const char c : text) keys.push_back(CharKey(static_cast<uint8_t>(c)));
    return *this;
  }
};

// GRINCONF from its start-up in a folder of its own, with the keys of a script.
class EditorFlow : public EditorFlowTest<> {
 protected:
  EditorFlow() : EditorFlowTest("grinconf-test", 1) {}

  // Runs GRINCONF from its start-up with the keys one second apart from now, so each
  // arrives after the screen before it is drawn (keys typed during the drawing are
  // discarded). True when the program ended; false when it waits for a key the script does
  // not have. Without load the settings are not read first (a file the start-up refuses).
  bool Run(const Script& script, bool load = true) {
    at_ = console_->now();
    Keys(script.keys);
    return RunFromStartUp(load);
  }

  // The names in the test folder.
  std::vector<std::string> Names() const { return FolderEntries(folder()); }
  // The names less the settings lock file, which every save leaves (empty) beside the file.
  std::vector<std::string> NamesBesideTheLock() const {
    std::vector<std::string> names = Names();
    std::erase(names, "GRINV101.LCK");
    return names;
  }
};

// The main screen of a start without a settings file, row by row, glyphs and colours.
TEST_F(EditorFlow, MainScreenOfTheDefaults) {
  ASSERT_FALSE(Run(Script{}));
  const std::string eraserSide = "  " + std::string("│") + std::string(16, ' ') + "│";
  const std::string eraserBlack(20, ' ');  // shadow columns 55-56 and the frame 57-74
  const std::string shadow = Repeat("░", 2);
  const auto formRow = [&](const std::string& inside) {
    return " " + shadow + "│" + inside + "│" + std::string(3, ' ') + eraserSide +
           std::string(6, ' ');
  };
  const auto formAttrs = [&](const std::string& inside) {
    return "wbbW" + inside + "Wwww" + eraserBlack + "wwwwww";
  };
  const std::string blankForm(46, ' ');
  const std::string blankFormAttrs(46, 'W');
  const std::vector<std::pair<std::string, std::string>> golden = {
      // 1: the title bar's top frame and its title
      {"╒[Extended Funtions...]" + Repeat("═", 55) + "╕ ",
       "WW" + Repeat("G", 20) + Repeat("W", 57) + "w"},
      {"│PRESS - F1 for help index.  F10 to exit without saving. ↑ ↓ Move highlighter.│ ",
       Repeat("W", 79) + "w"},
      {"╘" + Repeat("═", 77) + "╛ ", Repeat("W", 79) + "w"},
      // 4: the template-list eraser's top frame, black on black
      {std::string(56, ' ') + "╒[GrInBoX RBO's]═╕" + std::string(6, ' '),
       Repeat("w", 56) + std::string(18, ' ') + Repeat("w", 6)},
      // 5: the title window's top frame and title
      {"   ╒[GrInBoX ver.1.01 Config. by Quillfeather]════╕" + std::string(3, ' ') + eraserSide +
           std::string(6, ' '),
       "wwwWW" + Repeat("G", 40) + Repeat("W", 6) + "www" + eraserBlack + Repeat("w", 6)},
      {formRow("[1] BBS NAME:" + Repeat("░", 33)), formAttrs(Repeat("H", 12) + Repeat("W", 34))},
      {formRow(blankForm), formAttrs(blankFormAttrs)},
      {formRow("[2] JOKE DATABASE:" + Repeat("░", 28)), formAttrs(blankFormAttrs)},
      {formRow(blankForm), formAttrs(blankFormAttrs)},
      {formRow("[3] SYSOP'S NAME:" + Repeat("░", 29)), formAttrs(blankFormAttrs)},
      {formRow(blankForm), formAttrs(blankFormAttrs)},
      {formRow("[4] .RBO OUTPUT FILE: NOTHING TO OUTPUT" + std::string(7, ' ')),
       formAttrs(blankFormAttrs)},
      {formRow(blankForm), formAttrs(blankFormAttrs)},
      {formRow(Repeat("─", 46)), formAttrs(blankFormAttrs)},
      {formRow(blankForm), formAttrs(blankFormAttrs)},
      // 16: the eraser's bottom frame
      {" " + shadow + "│[5] ADD MORE JOKES" + std::string(28, ' ') + "│" + std::string(5, ' ') +
           "╘" + Repeat("═", 16) + "╛" + std::string(6, ' '),
       formAttrs(blankFormAttrs)},
      // 17: the eraser's bottom shadow, columns 55 to 72
      {" " + shadow + "│" + blankForm + "│" + std::string(29, ' '),
       "wbbW" + blankFormAttrs + "Wwww" + std::string(18, ' ') + Repeat("w", 8)},
      {" " + shadow + "│[6] UPDATE JOKE COUNT" + std::string(25, ' ') + "│" + std::string(29, ' '),
       "wbbW" + blankFormAttrs + "W" + Repeat("w", 29)},
      {" " + shadow + "│" + blankForm + "│" + std::string(29, ' '),
       "wbbW" + blankFormAttrs + "W" + Repeat("w", 29)},
      // 20: the total, its number in yellow
      {" " + shadow + "│TOTAL JOKES:  0 " + std::string(30, ' ') + "│" + std::string(29, ' '),
       "wbbW" + Repeat("W", 13) + "YYY" + Repeat("W", 30) + "W" + Repeat("w", 29)},
      {" " + shadow + "╘" + Repeat("═", 46) + "╛" + std::string(29, ' '),
       "wbbW" + Repeat("W", 47) + Repeat("w", 29)},
      {" " + Repeat("░", 48) + std::string(31, ' '), "w" + Repeat("b", 48) + Repeat("w", 31)},
      {std::string(80, ' '), Repeat("w", 80)},
      {"HELP: Define your BBS name for .RBO grafix screens." + std::string(29, ' '),
       Repeat("W", 78) + "ww"},
      {std::string(80, ' '), Repeat("w", 80)},
  };
  ASSERT_EQ(golden.size(), 25u);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(RowText(TheScreen(), row), golden[row - 1].first) << "row " << row << "\n" << Dump();
    EXPECT_EQ(RowAttrs(TheScreen(), row), golden[row - 1].second) << "row " << row;
  }
  EXPECT_FALSE(TheScreen().cursorVisible);
  EXPECT_TRUE(HelpTrapOn());
  EXPECT_TRUE(ExitTrapOn());
  // Nothing is written before the user saves.
  EXPECT_TRUE(Names().empty());
}

// Item 4's rows and the total follow the settings: the fixed word "OUTPUT" while no template
// is chosen, else the output screen under the template; a total of four digits.
TEST_F(EditorFlow, MainScreenShowsTheScreenNamesAndTotal) {
  struct Case {
    const char* templateScreen;
    const char* outputScreen;
    const char* total;
    std::string row12, row13, row20;  // columns 5 to 50, 26 to 50, 5 to 29
  };
  const Case cases[] = {
      {"GRINSC01.RBO", "LOGON.RBO", " 1234 ",
       "[4] .RBO OUTPUT FILE: GRINSC01.RBO TO" + std::string(9, ' '),
       " LOGON.RBO" + std::string(15, ' '), "TOTAL JOKES:  1234 " + std::string(6, ' ')},
      {"NOTHING", "LOGON.RBO", " 7 ",
       "[4] .RBO OUTPUT FILE: NOTHING TO OUTPUT" + std::string(7, ' '), std::string(25, ' '),
       "TOTAL JOKES:  7 " + std::string(9, ' ')},
      {"NOTHING", "", " 0 ", "[4] .RBO OUTPUT FILE: NOTHING TO OUTPUT" + std::string(7, ' '),
       std::string(25, ' '), "TOTAL JOKES:  0 " + std::string(9, ' ')},
      {"C:\\RBO\\MINE.RBO", "", " 9999999 ",
       "[4] .RBO OUTPUT FILE: C:\\RBO\\MINE.RBO TO" + std::string(6, ' '), std::string(25, ' '),
       "TOTAL JOKES:  9999999 " + std::string(3, ' ')},
  };
  for (const Case& c : cases) {
    WriteFile("GRINV101.CFG", std::string("BBS\r\nJOKES.DAT\r\nSYSOP\r\n") + c.templateScreen +
                                  "\r\n" + c.total + "\r\n" + c.outputScreen + "\r\n");
    state_ = EditorState{};
    ASSERT_FALSE(Run(Script{}));
    EXPECT_EQ(CellBytes(12, 5, 50), c.row12) << c.templateScreen << "\n" << Dump();
    EXPECT_EQ(CellBytes(13, 26, 50), c.row13) << c.templateScreen;
    EXPECT_EQ(CellBytes(20, 5, 29), c.row20) << c.templateScreen;
    EXPECT_EQ(RowAttrs(TheScreen(), 20).substr(16, std::string(c.total).size() + 2),
              "W" + std::string(std::string(c.total).size(), 'Y') + "W")
        << c.templateScreen;
  }
}

// A refresh rewrites row 13 and the total in place: nothing of a longer earlier name or
// number stays behind.
TEST_F(EditorFlow, RefreshLeavesNothingOfLongerValues) {
  state_.settings = DefaultSettings();
  state_.settings.TemplateScreen = "GRINSC02.RBO";
  state_.settings.OutputScreen = "AVERYLONGNAME.RBO";
  state_.settings.TotalJokes = 1234567;
  EXPECT_EQ(RefreshMainScreen(state_), Step::MenuLoop);
  state_.settings.OutputScreen = "A.RBO";
  state_.settings.TotalJokes = 5;
  RefreshMainScreen(state_);
  EXPECT_EQ(CellBytes(13, 26, 50), " A.RBO" + std::string(19, ' '));
  EXPECT_EQ(CellBytes(20, 17, 29), "  5 " + std::string(9, ' '));
  // The windows are not drawn again: the frame of the title window is not there.
  EXPECT_EQ(CellAt(TheScreen(), 5, 4).ch, ' ');
}

// Up and Down wrap around at both ends; the highlighter and the status line follow.
TEST_F(EditorFlow, HighlighterWrapsAndTheHelpLineFollows) {
  struct Case {
    Script keys;
    int item;
    int row;
    const char* help;
  };
  const Case cases[] = {
      {Script{} << KeyUp, 6, 18,
       "HELP: Select this after additions or deletions to the GrInBoX joke database."},
      {Script{} << KeyUp << KeyDown, 1, 6, "HELP: Define your BBS name for .RBO grafix screens."},
      {Script{} << KeyDown << KeyDown << KeyDown, 4, 12,
       "HELP: Select a desired GrInBoX .RBO, for display to the user's."},
      {Script{} << KeyDown << KeyDown << KeyDown << KeyDown << KeyDown << KeyDown, 1, 6,
       "HELP: Define your BBS name for .RBO grafix screens."},
      // Keys that mean nothing in the menu move nothing.
      {Script{} << KeyDown << KeyLeft << KeyRight << KeyHome << KeyEnd << KeyPgUp << KeyPgDn
                << KeyTab << KeyBackspace << FunctionKey(2) << KeyF12 << "x5",
       2, 8, "HELP: Standard ASCII file holding your Question & Answer jokes."},
  };
  const int rows[] = {6, 8, 10, 12, 16, 18};
  const int labelLengths[] = {12, 17, 16, 20, 18, 21};
  for (const Case& c : cases) {
    state_ = EditorState{};
    ASSERT_FALSE(Run(c.keys));
    EXPECT_EQ(state_.CurrentItem, c.item);
    std::string help = c.help;
    help.resize(78, ' ');
    EXPECT_EQ(RowText(TheScreen(), 24), help + "  ");
    EXPECT_EQ(RowAttrs(TheScreen(), 24), Repeat("W", 78) + "ww");
    for (int i = 0; i < 6; ++i) {
      const char letter = rows[i] == c.row ? 'H' : 'W';
      EXPECT_EQ(RowAttrs(TheScreen(), rows[i]).substr(4, labelLengths[i] + 1),
                std::string(labelLengths[i], letter) + "W")
          << "item " << i + 1 << " with " << c.item << " chosen";
    }
  }
}

// Keys typed while the windows open are discarded. The title window opens over the first
// quarter second, the template-list eraser after it; F1 is trapped from the start of the
// drawing, F10 only from the end of the window drawing on.
TEST_F(EditorFlow, KeysDuringTheDrawing) {
  struct Case {
    int64_t at;
    Key key;
    const char* row1;  // the start of row 1 once the flow has settled
    int item;
  };
  const Case cases[] = {
      {50000, KeyDown, "\xE2\x95\x92[Extended", 1},
      {100000, KeyEnter, "\xE2\x95\x92[Extended", 1},
      {100000, KeyF10, "Configuration * NOT * saved!", 1},
      {350000, KeyF10, "Configuration * NOT * saved!", 1},
      {100000, KeyF1, "", 1},
  };
  for (const Case& c : cases) {
    state_ = EditorState{};
    console_->KeyAt(console_->now() + c.at, c.key);
    Run(Script{});
    EXPECT_EQ(console_->keysLeft(), 0u);
    EXPECT_EQ(RowText(TheScreen(), 1).substr(0, std::string(c.row1).size()), c.row1) << c.at << "\n"
                                                                                     << Dump();
    EXPECT_EQ(state_.CurrentItem, c.item);
  }
  // F1 opened the help index.
  EXPECT_NE(Dump().find("[Help Index]"), std::string::npos) << Dump();
}

// F1 during the very first drawing opens a help from which F10 ends the program, as F10
// does from every screen; nothing is saved.
TEST_F(EditorFlow, F10EndsAHelpOpenedDuringTheFirstDrawing) {
  for (const int64_t at : {int64_t{0}, int64_t{20000}, int64_t{100000}}) {
    EmptyFolder();
    state_ = EditorState{};
    console_->KeyAt(console_->now() + at, KeyF1);
    console_->KeyAt(console_->now() + at + 3000000, KeyF10);
    ASSERT_TRUE(Run(Script{})) << at << "\n" << Dump();
    EXPECT_EQ(RowText(TheScreen(), 1).substr(0, 28), "Configuration * NOT * saved!") << at;
    EXPECT_EQ(state_.exitStatus, 0);
    EXPECT_TRUE(Names().empty());
  }
}

// ESC writes the six lines; a start without a settings file writes the defaults.
TEST_F(EditorFlow, EscSavesTheSettings) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    Script keys;
    std::string after;
  };
  const Case cases[] = {
      {"defaults at once", std::nullopt, Script{} << KeyEsc, DefaultsFile},
      {"an edited name", std::nullopt,
       Script{} << KeyEnter << "Night Owl BBS" << KeyEnter << KeyEsc,
       "Night Owl BBS\r\n" + DefaultsFile.substr(35)},
      {"the file read back", "A\r\nB\r\nC\r\nGRINSC01.RBO\r\n 42 \r\nLOGON.RBO\r\n",
       Script{} << KeyEsc, "A\r\nB\r\nC\r\nGRINSC01.RBO\r\n 42 \r\nLOGON.RBO\r\n"},
      {"codes 128 to 255 as typed", std::nullopt,
       Script{} << KeyEnter << "\x80\xB0\xFF" << KeyEnter << KeyEsc,
       "\x80\xB0\xFF\r\n" + DefaultsFile.substr(35)},
      // Item 3 left with ESC at once: an empty line.
      {"an emptied field", "A\r\nB\r\nC\r\nNOTHING\r\n 3 \r\nOUTPUT\r\n",
       Script{} << KeyDown << KeyDown << KeyEnter << KeyEsc << KeyEsc,
       "A\r\nB\r\n\r\nNOTHING\r\n 3 \r\nOUTPUT\r\n"},
      // Notepad's file: the byte-order mark is not written back; the names keep their blanks.
      {"a file saved by Notepad",
       "\xEF\xBB\xBF"
       "A\r\nB \r\nC\r\nGRINSC01.RBO \r\n 3 \r\nLOGON.RBO \r\n",
       Script{} << KeyEsc, "A\r\nB \r\nC\r\nGRINSC01.RBO \r\n 3 \r\nLOGON.RBO \r\n"},
  };
  for (const Case& c : cases) {
    fs::remove("GRINV101.CFG");
    if (c.before) WriteFile("GRINV101.CFG", *c.before);
    state_ = EditorState{};
    ASSERT_TRUE(Run(c.keys)) << c.name;
    EXPECT_EQ(ReadFileIfAny("GRINV101.CFG"), c.after) << c.name;
    EXPECT_EQ(state_.exitStatus, 0) << c.name;
    EXPECT_EQ(RowText(TheScreen(), 1).substr(0, 21), "Configuration saved! ") << c.name;
    EXPECT_EQ(RowAttrs(TheScreen(), 1), Repeat(".", 80)) << c.name;
    EXPECT_EQ(TheScreen().cursorRow, 2) << c.name;
    EXPECT_EQ(NamesBesideTheLock(), std::vector<std::string>{"GRINV101.CFG"}) << c.name;
  }
}

// F10 writes nothing, whatever was changed: the file stays byte for byte, or absent.
TEST_F(EditorFlow, F10LeavesTheFileAsItWas) {
  const std::string odd = "X\nY\r\nZ\r\nNOTHING\r\n 9 trailing\r\nOUTPUT";  // as others wrote it
  struct Case {
    std::optional<std::string> before;
    Script keys;
  };
  const Case cases[] = {
      {std::nullopt, Script{} << KeyEnter << "new" << KeyEnter << KeyF10},
      {odd, Script{} << KeyEnter << "new" << KeyEnter << KeyF10},
      // F10 in the middle of an edit.
      {odd, Script{} << KeyDown << KeyEnter << "JO" << KeyF10},
  };
  for (const Case& c : cases) {
    fs::remove("GRINV101.CFG");
    if (c.before) WriteFile("GRINV101.CFG", *c.before);
    state_ = EditorState{};
    ASSERT_TRUE(Run(c.keys)) << Dump();
    EXPECT_EQ(ReadFileIfAny("GRINV101.CFG"), c.before);
    EXPECT_EQ(state_.exitStatus, 0);
    EXPECT_EQ(RowText(TheScreen(), 1), "Configuration * NOT * saved!" + std::string(52, ' '));
    EXPECT_EQ(RowText(TheScreen(), 2), std::string(80, ' '));
    EXPECT_EQ(Names().size(), c.before ? 1u : 0u);
  }
}

// Once an exit has begun no trap acts: F10 and F1 during the closing pause change nothing.
TEST_F(EditorFlow, NoTrapActsOnceAnExitBegan) {
  console_->KeyAt(1002000, KeyF10);  // the ESC below arrives at 1 s
  console_->KeyAt(1003000, KeyF1);
  ASSERT_TRUE(Run(Script{} << KeyEsc));
  EXPECT_EQ(RowText(TheScreen(), 1).substr(0, 20), "Configuration saved!");
  EXPECT_EQ(ReadFileIfAny("GRINV101.CFG"), DefaultsFile);
  EXPECT_EQ(state_.exitStatus, 0);
}

// The text fields: what Enter and ESC leave in the setting and on the screen.
TEST_F(EditorFlow, TextFieldValues) {
  struct Case {
    const char* name;
    Script keys;  // after the item is chosen and Enter opens it
    int item;
    std::string value;
    std::string row;  // columns 5 to 50 of the item's row once the editor has left
  };
  const Case cases[] = {
      {"Enter at once", Script{} << KeyEnter, 1, Repeat(Shade, 33),
       "[1] BBS NAME:" + Repeat(Shade, 33)},
      {"Enter at once, item 2", Script{} << KeyEnter, 2, Repeat(Shade, 28),
       "[2] JOKE DATABASE:" + Repeat(Shade, 28)},
      {"29 characters into item 3", Script{} << std::string(28, 's') << "Z" << KeyEnter, 3,
       std::string(28, 's'), "[3] SYSOP'S NAME:" + std::string(28, 's') + " "},
      {"ESC at once", Script{} << KeyEsc, 1, "", "[1] BBS NAME:" + std::string(33, ' ')},
      {"33 characters", Script{} << std::string(32, 'a') << "Z" << KeyEnter, 1,
       std::string(32, 'a'), "[1] BBS NAME:" + std::string(32, 'a') + " "},
      {"Backspace at start", Script{} << KeyBackspace << "ab" << KeyEnter, 2, "ab",
       "[2] JOKE DATABASE:ab" + std::string(26, ' ')},
      {"Backspace after one", Script{} << "a" << KeyBackspace << KeyEsc, 3, "",
       "[3] SYSOP'S NAME:" + std::string(29, ' ')},
      {"Backspace after one, Enter", Script{} << "a" << KeyBackspace << KeyEnter, 3,
       Repeat(Shade, 29), "[3] SYSOP'S NAME:" + Repeat(Shade, 29)},
      {"high codes", Script{} << "\x80\xE9\xFF\x7F" << KeyEnter, 2, "\x80\xE9\xFF\x7F",
       "[2] JOKE DATABASE:\x80\xE9\xFF\x7F" + std::string(24, ' ')},
      {"ignored keys",
       Script{} << "a" << KeyLeft << KeyHome << KeyDel << KeyTab << KeyUp << KeyDown
                << FunctionKey(2) << KeyF12 << "b" << KeyEnter,
       1, "ab", "[1] BBS NAME:ab" + std::string(31, ' ')},
  };
  for (const Case& c : cases) {
    WriteFile("GRINV101.CFG", "OLD BBS\r\nOLD.DAT\r\nOLD SYSOP\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n");
    state_ = EditorState{};
    Script keys;
    for (int i = 1; i < c.item; ++i) keys << KeyDown;
    keys << KeyEnter;
    keys.keys.insert(keys.keys.end(), c.keys.keys.begin(), c.keys.keys.end());
    ASSERT_FALSE(Run(keys)) << c.name;
    const std::string values[] = {state_.settings.BbsName, state_.settings.JokeDatabase,
                                  state_.settings.SysopName};
    EXPECT_EQ(values[c.item - 1], c.value) << c.name;
    const int row = 4 + 2 * c.item;
    EXPECT_EQ(CellBytes(row, 5, 50), c.row) << c.name << "\n" << Dump();
    // The others keep their values, and the highlighter is back on the edited item.
    EXPECT_EQ(state_.CurrentItem, c.item) << c.name;
    EXPECT_EQ(RowAttrs(TheScreen(), row)[4], 'H') << c.name;
    EXPECT_FALSE(TheScreen().cursorVisible) << c.name;
    if (c.item != 1) {
      EXPECT_EQ(state_.settings.BbsName, "OLD BBS") << c.name;
    }
  }
}

// While the field editor runs: the old value is gone, the 33rd character shows over column
// 49 and the cursor stands in column 50.
TEST_F(EditorFlow, FieldEditorOverTypesColumn49) {
  ASSERT_FALSE(Run(Script{} << KeyEnter << std::string(32, 'a') << "Z"));
  EXPECT_EQ(state_.settings.BbsName, std::string(32, 'a'));
  EXPECT_EQ(CellBytes(6, 5, 51), "[1] BBS NAME:" + std::string(31, 'a') + "Z \xB3");
  EXPECT_EQ(RowAttrs(TheScreen(), 6).substr(4, 46), Repeat("W", 46));  // highlighter gone
  EXPECT_TRUE(TheScreen().cursorVisible);
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(CursorCol(), 50);
}

// F1 in the field editor abandons it for the help; leaving the help shows the typed text.
TEST_F(EditorFlow, F1WhileEditingKeepsWhatWasTyped) {
  WriteFile("GRINV101.CFG", "B\r\nOLD.DAT\r\nS\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n");
  ASSERT_FALSE(Run(Script{} << KeyDown << KeyEnter << "abc" << KeyF1 << KeyEsc));
  EXPECT_EQ(state_.settings.JokeDatabase, "abc");
  EXPECT_EQ(CellBytes(8, 5, 50), "[2] JOKE DATABASE:abc" + std::string(25, ' ')) << Dump();
  EXPECT_EQ(state_.CurrentItem, 2);
  EXPECT_EQ(RowAttrs(TheScreen(), 8).substr(4, 17), Repeat("H", 17));
  EXPECT_EQ(CellAt(TheScreen(), 5, 4).ch, 213);  // the main screen was drawn anew
  EXPECT_TRUE(HelpTrapOn());
}

// The other ways back to the main screen keep the highlighter on the item that started
// them (the text fields are covered above).
TEST_F(EditorFlow, CommandsComeBackToTheirItem) {
  struct Case {
    const char* name;
    Script keys;
    int item;
  };
  const Case cases[] = {
      {"template list left with ESC",
       Script{} << KeyDown << KeyDown << KeyDown << KeyEnter << KeyEsc, 4},
      {"help from the menu", Script{} << KeyUp << KeyF1 << KeyEsc, 6},
      {"adding jokes left with ESC", Script{} << KeyUp << KeyUp << KeyEnter << KeyEsc, 5},
      {"the joke count", Script{} << KeyUp << KeyEnter, 6},
  };
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\nQ2\r\nA2\r\n");
  WriteFile("GRINV101.CFG", "B\r\nJOKES.DAT\r\nS\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n");
  for (const Case& c : cases) {
    state_ = EditorState{};
    ASSERT_FALSE(Run(c.keys)) << c.name;
    EXPECT_EQ(state_.CurrentItem, c.item) << c.name;
    const int rows[] = {6, 8, 10, 12, 16, 18};
    EXPECT_EQ(RowAttrs(TheScreen(), rows[c.item - 1])[4], 'H') << c.name << "\n" << Dump();
    EXPECT_TRUE(HelpTrapOn()) << c.name;
  }
}

// A settings file that cannot be written is never reported as saved: the screen names the
// file and the reason, the exit status is 1, and no temporary file is left.
TEST_F(EditorFlow, SaveFailureIsReported) {
  // A folder of that name stands where the file should go (fails even for root). It comes
  // after the start-up, which refuses a settings file it cannot read.
  ASSERT_FALSE(Run(Script{}));
  fs::create_directory("GRINV101.CFG");
  ASSERT_TRUE(Run(Script{} << KeyEnter << "Mine" << KeyEnter << KeyEsc, false));
  EXPECT_EQ(state_.exitStatus, 1);
  EXPECT_EQ(RowText(TheScreen(), 1), "Configuration * NOT * saved!" + std::string(52, ' '));
  EXPECT_EQ(RowText(TheScreen(), 2).substr(0, 35), "GRINV101.CFG could not be written: ");
  EXPECT_NE(RowText(TheScreen(), 2).substr(35, 1), " ");
  EXPECT_TRUE(fs::is_directory("GRINV101.CFG"));
  EXPECT_EQ(NamesBesideTheLock(), std::vector<std::string>{"GRINV101.CFG"});
}

// The same in a folder the user may not write to.
TEST_F(EditorFlow, SaveFailureInAReadOnlyFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  WriteFile("GRINV101.CFG", DefaultsFile);
  fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions("GRINV101.CFG", fs::perms::owner_read);
  ASSERT_TRUE(Run(Script{} << KeyEnter << "Mine" << KeyEnter << KeyEsc));
  EXPECT_EQ(state_.exitStatus, 1);
  EXPECT_EQ(RowText(TheScreen(), 1).substr(0, 28), "Configuration * NOT * saved!");
  EXPECT_EQ(RowText(TheScreen(), 2).substr(0, 48),
            "GRINV101.CFG could not be written: access denied");
  EXPECT_EQ(ReadFileIfAny("GRINV101.CFG"), DefaultsFile);
  EXPECT_EQ(Names(), std::vector<std::string>{"GRINV101.CFG"});
}

// A signal or the end of input leaves the step loop as ConsoleEnded; nothing is written.
TEST_F(EditorFlow, SignalsAndHangUpEndWithoutSaving) {
  {
    console_->KeyAt(1000000, KeyEnter);
    console_->CloseInput();
    std::string reason;
    ASSERT_TRUE(LoadSettings(state_, reason));
    PrepareEditorScreen(state_);
    try {
      RunEditor(state_, Step::ShowMainScreen);
      ADD_FAILURE() << "the step loop ended by itself";
    } catch (const ConsoleEnded& ended) {
      EXPECT_EQ(ended.exitStatus, 1);
    }
    EXPECT_TRUE(Names().empty());
  }
  ScriptedConsole another;
  another.KeyAt(1000000, KeyEnter);
  another.KeyAt(2000000, CharKey('a'));
  another.Signal(15);
  state_ = EditorState{};
  try {
    RunEditor(state_, Step::ShowMainScreen);
    ADD_FAILURE() << "the step loop ended by itself";
  } catch (const ConsoleEnded& ended) {
    EXPECT_EQ(ended.exitStatus, 128 + 15);
  }
  EXPECT_TRUE(Names().empty());
}

// A settings file that is there but cannot be read is refused at start-up, not replaced by
// the defaults: the sysop's file must never be overwritten with placeholders.
TEST_F(EditorFlow, SettingsFileThatCannotBeReadIsRefused) {
  const std::vector<std::function<void()>> setups = {
      [] { fs::create_directory("GRINV101.CFG"); },
#ifndef _WIN32  // named pipes and links to devices are POSIX files
      [] { ASSERT_EQ(mkfifo("GRINV101.CFG", 0644), 0); },
      [] { fs::create_symlink("/dev/zero", "GRINV101.CFG"); },
      [] { fs::create_symlink("/dev/tty", "GRINV101.CFG"); },
#endif
  };
  for (const auto& setup : setups) {
    EmptyFolder();
    setup();
    std::string reason;
    EXPECT_FALSE(LoadSettings(state_, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"GRINV101.CFG"});
  }
  // A missing one, and a link to a missing one, are the defaults.
  EmptyFolder();
  std::string reason;
  EXPECT_TRUE(LoadSettings(state_, reason));
#ifndef _WIN32  // links are POSIX files here
  fs::create_symlink("NOWHERE.CFG", "GRINV101.CFG");
  EXPECT_TRUE(LoadSettings(state_, reason));
#endif
  EXPECT_EQ(SettingsFileText(state_.settings), DefaultsFile);
}

// Write-only to this user (mode 0200): the start-up message's reason, nothing changed.
TEST_F(EditorFlow, SettingsFileWithoutReadPermissionIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: permissions are not enforced";
  WriteFile("GRINV101.CFG", "A\r\nB\r\nC\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n");
  fs::permissions("GRINV101.CFG", fs::perms::owner_write);
  std::string reason;
  EXPECT_FALSE(LoadSettings(state_, reason));
  EXPECT_EQ(reason, "access denied");
  fs::permissions("GRINV101.CFG", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFileIfAny("GRINV101.CFG"), "A\r\nB\r\nC\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n");
}

// An existing settings file that ends before its sixth line is refused at start-up.
TEST_F(EditorFlow, ShortSettingsFileIsRefused) {
  WriteFile("GRINV101.CFG", "A\r\nB\r\nC\r\nNOTHING\r\n 0 \r\n");
  std::string reason;
  EXPECT_FALSE(LoadSettings(state_, reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(ReadFileIfAny("GRINV101.CFG"), "A\r\nB\r\nC\r\nNOTHING\r\n 0 \r\n");
}

}  // namespace
