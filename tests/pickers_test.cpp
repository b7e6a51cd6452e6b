// Item 4 of GRINCONF: the template list, the output list and the typed-name prompt, run as
// flows of keys through the step loop from a freshly drawn main screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "console.h"
#include "editor_flow.h"
#include "screen.h"
#include "screen_cells.h"
#include "scripted_console.h"
#include "settings.h"
#include "steps.h"

namespace {

namespace fs = std::filesystem;

// Each flow runs in an empty folder of its own, item 4 highlighted at its start.
class PickersTest : public EditorFlowTest<> {
 protected:
  PickersTest() : EditorFlowTest("grinbox-pickers", 4) {}
};

TEST_F(PickersTest, ChoosingBothFromTheListsStoresThemAndShowsThemOnItem4) {
  // Enter on item 4, Enter on GRINSC01.RBO, Enter on LOGON.RBO.
  Keys({KeyEnter, KeyEnter, KeyEnter});
  EXPECT_FALSE(Run());
  EXPECT_EQ(state_.settings.TemplateScreen, "GRINSC01.RBO");
  EXPECT_EQ(state_.settings.OutputScreen, "LOGON.RBO");
  // Back on a freshly drawn main screen, with the highlighter on item 4 and F1 armed again.
  EXPECT_EQ(state_.CurrentItem, 4);
  EXPECT_EQ(Cells(12, 5, 42), "[4] .RBO OUTPUT FILE: GRINSC01.RBO TO ");
  EXPECT_EQ(Cells(13, 26, 36), " LOGON.RBO ");
  EXPECT_EQ(Attrs(12, 5, 25), std::string(20, 'H') + "W");
  EXPECT_TRUE(HelpTrapOn());
  EXPECT_TRUE(ExitTrapOn());
  // The list windows are gone: black on black, with their shadow.
  EXPECT_EQ(Attrs(4, 57, 74), std::string(18, ' '));
  EXPECT_EQ(Attrs(10, 55, 76), std::string(20, ' ') + "ww");
  EXPECT_EQ(Attrs(17, 55, 72), std::string(18, ' '));
}

TEST_F(PickersTest, EscInTheOutputListKeepsTheTemplateJustChosenAndTheOldOutput) {
  state_.settings.OutputScreen = "VIP.RBO";
  Keys({KeyEnter, KeyDown, KeyEnter, KeyEsc});
  EXPECT_FALSE(Run());
  EXPECT_EQ(state_.settings.TemplateScreen, "GRINSC02.RBO");
  EXPECT_EQ(state_.settings.OutputScreen, "VIP.RBO");
  EXPECT_EQ(Cells(13, 27, 33), "VIP.RBO");
}

TEST_F(PickersTest, EscInTheTemplateListChangesNothing) {
  state_.settings.TemplateScreen = "GRINSC02.RBO";
  state_.settings.OutputScreen = "NEWS.RBO";
  Keys({KeyEnter, KeyDown, KeyEsc});
  EXPECT_FALSE(Run());
  EXPECT_EQ(state_.settings.TemplateScreen, "GRINSC02.RBO");
  EXPECT_EQ(state_.settings.OutputScreen, "NEWS.RBO");
  EXPECT_TRUE(HelpTrapOn());
}

TEST_F(PickersTest, EveryOutputEntryStoresItsName) {
  const std::vector<std::string> names = {"LOGON.RBO",   "LOGOFF.RBO",   "NEWS.RBO",
                                          "WELCOME.RBO", "WELCOMEF.RBO", "FIRST_2.RBO",
                                          "FIRST_5.RBO", "NEWUSER.RBO",  "VIP.RBO"};
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    Fresh();
    Keys({KeyEnter, KeyEnter});
    for (size_t down = 0; down < i; ++down) Keys({KeyDown});
    Keys({KeyEnter});
    EXPECT_FALSE(Run());
    EXPECT_EQ(state_.settings.OutputScreen, names[i]);
    EXPECT_EQ(Cells(13, 27, 26 + static_cast<int>(names[i].size())), names[i]);
  }
}

// A name typed into one of the prompts and what is stored for it.
struct TypedName {
  bool outputPrompt;  // false: the template prompt
  std::string typed;
  std::string stored;
};

TEST_F(PickersTest, TypedNamesAreStoredAsTypedWithRboAddedOnlyWithoutAnyDot) {
  const TypedName cases[] = {
      {false, "MYSCREEN", "MYSCREEN.RBO"},
      {false, "logon", "logon.RBO"},
      {false, "MYSCREEN.ANS", "MYSCREEN.ANS"},
      {false, "C:\\BBS.DIR\\MYSCREEN", "C:\\BBS.DIR\\MYSCREEN"},
      {false, "   ", "   .RBO"},
      {false, "\xB0\x7F\xFF", "\xB0\x7F\xFF.RBO"},
      {true, "PROMO", "PROMO.RBO"},
      {true, "C:\\RBO\\MYSCREEN.SCR", "C:\\RBO\\MYSCREEN.SCR"},
      {true, "x.", "x."},
  };
  for (const TypedName& c : cases) {
    SCOPED_TRACE(c.typed);
    Fresh();
    if (c.outputPrompt) {
      // GRINSC01.RBO, then Up onto the last entry of the output list.
      Keys({KeyEnter, KeyEnter, KeyUp, KeyEnter});
    } else {
      Keys({KeyEnter, KeyUp, KeyEnter});
    }
    Type(c.typed);
    Keys({KeyEnter});
    EXPECT_FALSE(Run());
    if (c.outputPrompt) {
      EXPECT_EQ(state_.settings.TemplateScreen, "GRINSC01.RBO");
      EXPECT_EQ(state_.settings.OutputScreen, c.stored);
      EXPECT_EQ(Cells(12, 5, 11), "[4] .RB");  // back on the main screen
    } else {
      EXPECT_EQ(state_.settings.TemplateScreen, c.stored);
      EXPECT_EQ(state_.settings.OutputScreen, "OUTPUT");
      // The accepted template leads on to the output list.
      EXPECT_EQ(Cells(4, 57, 69), "╒[Dest. RBO]═");
    }
  }
}

TEST_F(PickersTest, TheTemplatePromptOpensWithItsTitleAndAVisibleCursor) {
  Keys({KeyEnter, KeyUp, KeyEnter});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Cells(12, 7, 36), "╒[Specify other .RBO input]══╕");
  EXPECT_EQ(Attrs(12, 7, 36), "WW" + std::string(24, 'G') + "WWWW");
  EXPECT_EQ(Cells(13, 7, 36), "│" + std::string(28, ' ') + "│");
  // The attribute shadow lies two columns left and a row down.
  EXPECT_EQ(Attrs(14, 5, 6), "dd");
  EXPECT_EQ(Attrs(15, 5, 34), std::string(30, 'd'));
  EXPECT_TRUE(TheScreen().cursorVisible);
  EXPECT_EQ(CursorRow(), 13);
  EXPECT_EQ(CursorCol(), 8);
  EXPECT_FALSE(HelpTrapOn());
  EXPECT_TRUE(ExitTrapOn());
}

// Typing and Backspace in the prompt: what is typed, the Backspaces after it, the cursor
// column, columns 8 to 35 of the prompt row, and what a further Enter stores.
struct PromptCase {
  std::string typed;
  int backspaces;
  int cursorCol;
  std::string shown;
  std::string stored;  // "NOTHING" for an empty name
};

TEST_F(PickersTest, ThePromptKeeps28CharactersAndBackspaceStopsAtColumn8) {
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ12";
  const std::string blank(28, ' ');
  const PromptCase cases[] = {
      {"", 1, 8, blank, "NOTHING"},
      {"", 3, 8, blank, "NOTHING"},
      {"AB", 1, 9, "A" + blank.substr(1), "A.RBO"},
      {"AB", 2, 8, blank, "NOTHING"},
      {"AB", 5, 8, blank, "NOTHING"},
      {full, 0, 36, full, full + ".RBO"},
      // The 29th shows over the 28th and is not kept.
      {full + "#", 0, 36, full.substr(0, 27) + "#", full + ".RBO"},
      {full + "#$", 0, 36, full.substr(0, 27) + "$", full + ".RBO"},
      // Backspace in that state blanks column 35 and takes the 28th back.
      {full + "#", 1, 35, full.substr(0, 27) + " ", full.substr(0, 27) + ".RBO"},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.typed + " with " + std::to_string(c.backspaces) + " backspaces");
    for (const bool enter : {false, true}) {
      Fresh();
      Keys({KeyEnter, KeyUp, KeyEnter});
      Type(c.typed);
      for (int i = 0; i < c.backspaces; ++i) Keys({KeyBackspace});
      if (enter) Keys({KeyEnter});
      EXPECT_FALSE(Run());
      if (enter) {
        EXPECT_EQ(state_.settings.TemplateScreen, c.stored);
      } else {
        EXPECT_EQ(CursorRow(), 13);
        EXPECT_EQ(CursorCol(), c.cursorCol);
        EXPECT_EQ(Cells(13, 8, 35), c.shown);
        EXPECT_EQ(Attrs(13, 8, 35), std::string(28, 'W'));
        EXPECT_EQ(Cells(13, 7, 7) + Cells(13, 36, 36), "││");  // the frame is never touched
      }
    }
  }
}

TEST_F(PickersTest, EnterOnAnEmptyPromptClearsTheWholeSelection) {
  // Each script starts on the main screen with item 4 highlighted.
  const std::vector<std::vector<Key>> scripts = {
      // The template prompt at once.
      {KeyEnter, KeyUp, KeyEnter, KeyEnter},
      // GRINSC02.RBO, then the output prompt.
      {KeyEnter, KeyDown, KeyEnter, KeyUp, KeyEnter, KeyEnter},
      // A typed template, then the output prompt, which opens empty again.
      {KeyEnter, KeyUp, KeyEnter, CharKey('A'), CharKey('B'), KeyEnter, KeyUp, KeyEnter, KeyEnter},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.size());
    Fresh();
    state_.settings.TemplateScreen = "GRINSC01.RBO";
    state_.settings.OutputScreen = "VIP.RBO";
    Keys(script);
    EXPECT_FALSE(Run());
    EXPECT_EQ(state_.settings.TemplateScreen, "NOTHING");
    EXPECT_EQ(state_.settings.OutputScreen, "");
    // Straight back to the main screen: the fixed word OUTPUT, nothing on row 13.
    EXPECT_EQ(Cells(12, 5, 43), "[4] .RBO OUTPUT FILE: NOTHING TO OUTPUT");
    EXPECT_EQ(Cells(13, 26, 49), std::string(24, ' '));
    EXPECT_EQ(Attrs(4, 57, 74), std::string(18, ' '));
    EXPECT_TRUE(HelpTrapOn());
  }
}

TEST_F(PickersTest, EscInEitherPromptStoresNothing) {
  const std::vector<std::vector<Key>> scripts = {
      {KeyEnter, KeyUp, KeyEnter, CharKey('Q'), KeyEsc},
      {KeyEnter, KeyEnter, KeyUp, KeyEnter, CharKey('Q'), KeyEsc},
  };
  for (const auto& script : scripts) {
    Fresh();
    state_.settings.OutputScreen = "NEWS.RBO";
    Keys(script);
    EXPECT_FALSE(Run());
    EXPECT_NE(state_.settings.TemplateScreen, "Q.RBO");
    EXPECT_EQ(state_.settings.OutputScreen, "NEWS.RBO");
    EXPECT_EQ(Cells(13, 8, 8), " ");
  }
}

// A list, the keys moved in it and the rows expected highlighted afterwards.
struct WrapCase {
  bool outputList;
  std::vector<Key> moves;
  int highlightedRow;
};

TEST_F(PickersTest, BothListsWrapAtBothEndsAndIgnoreOtherKeys) {
  const WrapCase cases[] = {
      {false, {KeyUp}, 7},
      {false, {KeyUp, KeyDown}, 5},
      {false, {KeyDown, KeyDown, KeyDown}, 5},
      {false, {KeyDown, CharKey('x'), KeyF1, KeyPgDn, KeyLeft, KeyTab, KeyBackspace}, 6},
      {true, {KeyUp}, 14},
      {true, {KeyUp, KeyDown}, 5},
      {true, {KeyUp, KeyUp}, 13},
      {true,
       {KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown},
       5},
      {true, {CharKey('1'), KeyF1, KeyHome, KeyEnd}, 5},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.highlightedRow);
    Fresh();
    Keys({KeyEnter});
    if (c.outputList) Keys({KeyEnter});
    Keys(c.moves);
    EXPECT_FALSE(Run());
    const int lastRow = c.outputList ? 14 : 7;
    for (int row = 5; row <= lastRow; ++row) {
      const bool lit = Attrs(row, 58, 58) == "H";
      EXPECT_EQ(lit, row == c.highlightedRow) << "row " << row;
    }
    // Nothing was chosen by any of these keys.
    EXPECT_EQ(state_.settings.OutputScreen, "OUTPUT");
    EXPECT_EQ(state_.settings.TemplateScreen, c.outputList ? "GRINSC01.RBO" : "NOTHING");
  }
}

TEST_F(PickersTest, ListsOpenOnTheirFirstEntryWhateverIsStored) {
  state_.settings.TemplateScreen = "GRINSC02.RBO";
  state_.settings.OutputScreen = "VIP.RBO";
  Keys({KeyEnter});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Attrs(5, 58, 70), std::string(12, 'H') + "W");
  EXPECT_EQ(Attrs(6, 58, 70), std::string(13, 'W'));
  Keys({KeyEnter, KeyDown, KeyEnter});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Attrs(5, 58, 67), std::string(9, 'H') + "W");
  EXPECT_EQ(Attrs(13, 58, 65), std::string(8, 'W'));
}

// A script from the main screen and the cursor it leaves: visible or not, and where.
struct CursorCase {
  std::vector<Key> keys;
  bool visible;
  int row;
  int col;
};

TEST_F(PickersTest, TheCursorIsHiddenInTheListsUntilTheInputPromptShowsIt) {
  const CursorCase cases[] = {
      // The template list, and the output list reached from entry 1.
      {{KeyEnter}, false, 8, 1},
      {{KeyEnter, KeyEnter}, false, 15, 1},
      // The output list reached through the input prompt: still visible, under the entries.
      {{KeyEnter, KeyUp, KeyEnter, CharKey('T'), KeyEnter}, true, 15, 1},
      // Hidden again on the main screen, however the pickers were left.
      {{KeyEnter, KeyEnter, KeyEnter}, false, 24, 79},
      {{KeyEnter, KeyUp, KeyEnter, CharKey('T'), KeyEnter, KeyEnter}, false, 24, 79},
      {{KeyEnter, KeyUp, KeyEnter, CharKey('T'), KeyEsc}, false, 24, 79},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.keys.size());
    Fresh();
    Keys(c.keys);
    EXPECT_FALSE(Run());
    EXPECT_EQ(TheScreen().cursorVisible, c.visible);
    EXPECT_EQ(CursorRow(), c.row);
    EXPECT_EQ(CursorCol(), c.col);
  }
}

TEST_F(PickersTest, StartingTheTemplateListUnhighlightsItem4AndBlanksTheStatusLine) {
  Keys({KeyEnter});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Attrs(12, 5, 24), std::string(20, 'W'));
  EXPECT_EQ(Cells(24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Attrs(24, 1, 79), std::string(79, ' '));
  EXPECT_FALSE(HelpTrapOn());
  EXPECT_FALSE(TheScreen().cursorVisible);
}

TEST_F(PickersTest, F1IsAnIgnoredKeyInTheListsAndThePrompt) {
  Keys({KeyEnter, KeyF1, KeyUp, KeyEnter, CharKey('A'), KeyF1, CharKey('B'), KeyEnter, KeyF1,
        KeyEnter});
  EXPECT_FALSE(Run());
  EXPECT_EQ(state_.settings.TemplateScreen, "AB.RBO");
  EXPECT_EQ(state_.settings.OutputScreen, "LOGON.RBO");
  EXPECT_EQ(Cells(12, 5, 21), "[4] .RBO OUTPUT F");
}

TEST_F(PickersTest, F10InAListOrAPromptEndsWithoutSaving) {
  const std::vector<std::vector<Key>> scripts = {
      {KeyEnter, KeyF10},
      {KeyEnter, KeyEnter, KeyDown, KeyF10},
      {KeyEnter, KeyUp, KeyEnter, CharKey('A'), KeyF10},
      {KeyEnter, KeyEnter, KeyUp, KeyEnter, KeyF10},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.size());
    Fresh();
    Keys(script);
    EXPECT_TRUE(Run());
    EXPECT_EQ(state_.exitStatus, 0);
    EXPECT_EQ(Cells(1, 1, 28), "Configuration * NOT * saved!");
    EXPECT_FALSE(fs::exists(SettingsFileName));
  }
}

TEST_F(PickersTest, TheChoiceReachesTheSettingsFileOnlyThroughEsc) {
  Keys({KeyEnter, KeyDown, KeyEnter, KeyDown, KeyDown, KeyDown, KeyDown, KeyEnter, KeyEsc});
  EXPECT_TRUE(Run());
  Settings saved;
  const SettingsRead read = ReadSettings(SettingsFileName, saved);
  ASSERT_TRUE(read.ok()) << read.reason;
  EXPECT_EQ(saved.TemplateScreen, "GRINSC02.RBO");
  EXPECT_EQ(saved.OutputScreen, "WELCOMEF.RBO");
}

// The output list's window and entries at columns 53 to 76 of rows 4 to 17, drawn over the
// template list, with one entry highlighted.
struct OutputGolden {
  int downs;
  std::vector<std::string> text;
  std::vector<std::string> attrs;
};

TEST_F(PickersTest, GoldenOutputListWithEntry9And10Highlighted) {
  const OutputGolden cases[] = {
      {8,
       {"    ╒[Dest. RBO]═════╕  ", "  ░░│LOGON.RBO       │  ", "  ░░│LOGOFF.RBO      │  ",
        "  ░░│NEWS.RBO        │  ", "  ░░│WELCOME.RBO     │  ", "  ░░│WELCOMEF.RBO    │  ",
        "  ░░│FIRST_2.RBO     │  ", "  ░░│FIRST_5.RBO     │  ", "  ░░│NEWUSER.RBO     │  ",
        "  ░░│VIP.RBO         │  ", "  ░░│ - OTHER -      │  ", "  ░░│                │  ",
        "  ░░╘════════════════╛  ", "  ░░░░░░░░░░░░░░░░░░    "},
       {"wwwwWWGGGGGGGGGWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
        "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
        "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
        "wwbbWHHHHHHHWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
        "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbbbbbbbbbbbbbbbbbwwww"}},
      {9,
       {"    ╒[Dest. RBO]═════╕  ", "  ░░│LOGON.RBO       │  ", "  ░░│LOGOFF.RBO      │  ",
        "  ░░│NEWS.RBO        │  ", "  ░░│WELCOME.RBO     │  ", "  ░░│WELCOMEF.RBO    │  ",
        "  ░░│FIRST_2.RBO     │  ", "  ░░│FIRST_5.RBO     │  ", "  ░░│NEWUSER.RBO     │  ",
        "  ░░│VIP.RBO         │  ", "  ░░│ - OTHER -      │  ", "  ░░│                │  ",
        "  ░░╘════════════════╛  ", "  ░░░░░░░░░░░░░░░░░░    "},
       {"wwwwWWGGGGGGGGGWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
        "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
        "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
        "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbWHHHHHHHHHHWWWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
        "wwbbWWWWWWWWWWWWWWWWWWww", "wwbbbbbbbbbbbbbbbbbbwwww"}},
  };
  for (const OutputGolden& c : cases) {
    SCOPED_TRACE(c.downs);
    Fresh();
    Keys({KeyEnter, KeyEnter});
    for (int i = 0; i < c.downs; ++i) Keys({KeyDown});
    EXPECT_FALSE(Run());
    for (int row = 4; row <= 17; ++row) {
      EXPECT_EQ(Cells(row, 53, 76), c.text[static_cast<size_t>(row - 4)]) << "row " << row;
      EXPECT_EQ(Attrs(row, 53, 76), c.attrs[static_cast<size_t>(row - 4)]) << "row " << row;
    }
  }
}

TEST_F(PickersTest, GoldenTemplateList) {
  Keys({KeyEnter, KeyDown});
  EXPECT_FALSE(Run());
  const std::vector<std::string> text = {"    ╒[GrInBoX RBO's]═╕  ", "  ░░│GRINSC01.RBO    │  ",
                                         "  ░░│GRINSC02.RBO    │  ", "  ░░│ - OTHER -      │  ",
                                         "  ░░│                │  "};
  const std::vector<std::string> attrs = {"wwwwWWGGGGGGGGGGGGGWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
                                          "wwbbWHHHHHHHHHHHHWWWWWww", "wwbbWWWWWWWWWWWWWWWWWWww",
                                          "wwbbWWWWWWWWWWWWWWWWWWww"};
  for (int row = 4; row <= 8; ++row) {
    EXPECT_EQ(Cells(row, 53, 76), text[static_cast<size_t>(row - 4)]) << "row " << row;
    EXPECT_EQ(Attrs(row, 53, 76), attrs[static_cast<size_t>(row - 4)]) << "row " << row;
  }
  // The main screen stays beside the list.
  EXPECT_EQ(Cells(5, 4, 6), "╒[G");
}

}  // namespace
