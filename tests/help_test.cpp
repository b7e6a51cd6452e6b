// The F1 help of GRINCONF: its index, its pages, and how it is entered and left, run as
// flows of keys through the step loop from a freshly drawn main screen.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "console.h"
#include "cp437.h"
#include "editor_flow.h"
#include "screen.h"
#include "screen_cells.h"
#include "scripted_console.h"
#include "settings.h"
#include "steps.h"

namespace {

namespace fs = std::filesystem;

// A scripted console that can also stop the flow at the first long timed wait (a help page
// waiting out its 50 seconds), and that samples the stack depth and the heap in use at every
// wait for a key.
class HelpConsole : public ScriptedConsole {
 public:
  bool stopAtLongWait = false;
  bool sampling = false;
  std::vector<uintptr_t> frames;  // reserved before sampling, so sampling allocates nothing
  std::vector<size_t> heap;

  bool ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) override {
    if (stopAtLongWait && timeoutMicros > 10'000'000) throw ScriptExhausted();
    if (sampling && timeoutMicros < 0 && frames.size() < frames.capacity()) {
      frames.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
      heap.push_back(mallinfo2().uordblks);
    }
    return ScriptedConsole::ReadKeys(keys, timeoutMicros);
  }
};

// A text filled with blanks to a width.
std::string Pad(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The help window's row of text lines: frame, a blank, the line from column 3, frame. ASCII
// lines only; the arrows are added by the callers.
std::string Inner(const std::string& line) {
  return "│ " + Pad(line, 75) + "│";
}

// Columns 79 and 80 under the help's shadow: the main screen's title bar shows through.
std::string Tail(int row) {
  if (row == 1) return "╕ ";
  if (row == 2) return "│ ";
  if (row == 3) return "╛ ";
  return "  ";
}

// The help window's top row with a title, as text and attributes.
std::string TopRow(const std::string& title) {
  std::string bar;
  for (size_t i = title.size() + 3; i < 77; ++i) bar += "═";
  return "╒[" + title + "]" + bar + "╕";
}
std::string TopAttrs(const std::string& title) {
  return "WW" + std::string(title.size(), 'G') + std::string(78 - 2 - title.size(), 'W') + "dd";
}

std::string BottomRow() {
  std::string bar;
  for (int i = 0; i < 76; ++i) bar += "═";
  return "╘" + bar + "╛";
}

const std::vector<std::string> Descriptions = {
    "COMMAND KEYS      -  Key's used to configure GrInBoX ver. 1.01",
    "BBSNAME           -  Information on the defining of your BBS name.",
    "JOKE DATABASE     -  Information on the defining of the Joke database.",
    "SYSOP'S NAME      -  Information on the defining of the sysop.",
    "RBO OUTPUT FILE   -  Selecting a premade GrInBoX display screen.",
    "ADD MORE JOKES    -  Adding additional jokes to the joke database.",
    "UPDATE JOKE COUNT -  Keeping track of the no. of jokes in your database.",
    "TOTAL JOKES       -  Information of the total jokes.",
};

// Each flow runs in an empty folder of its own, item 1 highlighted at its start.
class HelpTest : public EditorFlowTest<HelpConsole> {
 protected:
  HelpTest() : EditorFlowTest("grinbox-help", 1) {}

  // The entry whose label is highlighted in the index, 0 when none is.
  int Highlighted() {
    int found = 0;
    for (int k = 1; k <= 8; ++k) {
      if (Attrs(k + 2, 3, 21) == std::string(19, 'H')) found = found == 0 ? k : -1;
    }
    return found;
  }
};

TEST_F(HelpTest, GoldenIndexOverTheMainScreen) {
  Keys({KeyF1});
  EXPECT_FALSE(Run());
  EXPECT_EQ(RowText(TheScreen(), 1), TopRow("Help Index") + Tail(1));
  EXPECT_EQ(RowAttrs(TheScreen(), 1), TopAttrs("Help Index"));
  std::map<int, std::string> lines;
  for (int k = 1; k <= 8; ++k) lines[k + 2] = Descriptions[static_cast<size_t>(k - 1)];
  for (int row = 2; row <= 15; ++row) {
    std::string expected = Inner(lines.count(row) != 0 ? lines[row] : "") + Tail(row);
    if (row == 14) {
      expected = "│ ESC - Return to configuration. ↑ ↓ - Move highlighter.  [ENTER] - Selects." +
                 std::string(75 - 74, ' ') + "│" + Tail(row);
    }
    EXPECT_EQ(RowText(TheScreen(), row), expected) << "row " << row;
    const std::string attrs =
        row == 3 ? "WW" + std::string(19, 'H') + std::string(57, 'W') : std::string(78, 'W');
    EXPECT_EQ(RowAttrs(TheScreen(), row), attrs + "dd") << "row " << row;
  }
  EXPECT_EQ(RowText(TheScreen(), 16), BottomRow() + Tail(16));
  EXPECT_EQ(RowAttrs(TheScreen(), 16), std::string(78, 'W') + "dd");
  // The shadow's bottom row; its left columns fall off the page into the row above.
  EXPECT_EQ(Attrs(17, 1, 80), std::string(76, 'd') + "wwww");
  // The status help line is wiped in white on black.
  EXPECT_EQ(RowText(TheScreen(), 24), std::string(80, ' '));
  EXPECT_EQ(Attrs(24, 1, 79), std::string(79, 'w'));
  EXPECT_FALSE(HelpTrapOn());
  EXPECT_TRUE(ExitTrapOn());
}

// A page as its rows 2 to 15 should read, from column 1 to 78.
struct PageGolden {
  int downs;
  std::string title;
  std::map<int, std::string> lines;
};

TEST_F(HelpTest, GoldenPages) {
  const PageGolden cases[] = {
      {0,
       "COMMAND KEYS - PAGE 1 OF 1",
       {{3, "F1     -   Brings up the help index for problems you may incounter"},
        {4, "           during the configuration of GrInBoX ver.1.01"},
        {5, "F10    -   Simply exits configuration without saving any changes, you"},
        {6, "           may have made."},
        {7, "ESC    -   Exits configuration and saves all changes and information"},
        {8, "           needed for the GrInBoX."},
        {9, "\x18      -   Move highlighter up."},
        {10, "           (up arrow key)             "},
        {11, "\x19      -   Move highlighter down."},
        {12, "           (down arrow key)"},
        {13, "[ENTER]-   Selects the highlighted option for editing, updating and"},
        {14, "           other similar functions."}}},
      {7,
       "TOTAL JOKES - PAGE 1 OF 1",
       {{3, "    This is simply the total no. of jokes that are in your present"},
        {4, "database. Can't get much simpler then that!"},
        {6, "    Make sure this total is always updated though... using the"},
        {7, "command [6] UPDATE JOKE COUNT!!"},
        {9, "    I am pretty sure there is no limit to the no. of jokes in your"},
        {10, "database. I have tried a database of over 3000+, worked fine."}}},
  };
  for (const PageGolden& c : cases) {
    SCOPED_TRACE(c.title);
    Fresh();
    console_->stopAtLongWait = true;
    Keys({KeyF1});
    for (int i = 0; i < c.downs; ++i) Keys({KeyDown});
    Keys({KeyEnter});
    EXPECT_FALSE(Run());
    EXPECT_EQ(RowText(TheScreen(), 1), TopRow(c.title) + Tail(1));
    EXPECT_EQ(RowAttrs(TheScreen(), 1), TopAttrs(c.title));
    for (int row = 2; row <= 15; ++row) {
      const auto line = c.lines.find(row);
      const std::string text = line == c.lines.end() ? "" : line->second;
      EXPECT_EQ(RowText(TheScreen(), row), "│ " + Cp437ToUtf8(Pad(text, 75)) + "│" + Tail(row))
          << "row " << row;
      EXPECT_EQ(RowAttrs(TheScreen(), row), std::string(78, 'W') + "dd") << "row " << row;
    }
    EXPECT_EQ(RowText(TheScreen(), 16), BottomRow() + Tail(16));
  }
}

TEST_F(HelpTest, EveryEntryOpensItsOwnPage) {
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"COMMAND KEYS - PAGE 1 OF 1",
       "F1     -   Brings up the help index for problems you may incounter"},
      {"BBSNAME - PAGE 1 OF 1",
       "    By moving the highlighter onto option no. 1 and pressing [ENTER],"},
      {"JOKE DATABASE - PAGE 1 OF 1",
       "    By moving the highlighter onto option no. 2 and pressing [ENTER],"},
      {"SYSOP'S NAME - PAGE 1 OF 1",
       "    By moving the highlighter onto option no. 3 and pressing [ENTER],"},
      {"RBO OUTPUT FILE - PAGE 1 OF 1",
       "    By moving the highlighter onto option no. 4 and pressing [ENTER],"},
      {"ADD MORE JOKES - PAGE 1 OF 1",
       "    By moving the highlighter onto option no. 5 and pressing [ENTER],"},
      {"UPDATE JOKE COUNT - PAGE 1 OF 1",
       "    By moving the highlighter onto option no. 6 and pressing [ENTER],"},
      {"TOTAL JOKES - PAGE 1 OF 1",
       "    This is simply the total no. of jokes that are in your present"},
  };
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].first);
    Fresh();
    console_->stopAtLongWait = true;
    Keys({KeyF1});
    // Reached by Up from the far side too: the index wraps.
    if (i >= 4) {
      for (size_t up = 0; up < 8 - i; ++up) Keys({KeyUp});
    } else {
      for (size_t down = 0; down < i; ++down) Keys({KeyDown});
    }
    Keys({KeyEnter});
    EXPECT_FALSE(Run());
    EXPECT_EQ(Cells(1, 2, 3 + static_cast<int>(pages[i].first.size())), "[" + pages[i].first + "]");
    EXPECT_EQ(Cells(3, 3, 77), Pad(pages[i].second, 75));
  }
}

// Keys pressed in the index and the entry highlighted afterwards.
struct MoveCase {
  std::vector<Key> keys;
  int highlighted;
};

TEST_F(HelpTest, TheHighlighterWrapsAndOtherKeysChangeNothing) {
  const MoveCase cases[] = {
      {{}, 1},
      {{KeyUp}, 8},
      {{KeyUp, KeyDown}, 1},
      {{KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown}, 8},
      {{KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown}, 1},
      {{KeyDown, CharKey('x'), KeyF1, KeyLeft, KeyTab, KeyBackspace, KeyPgDn, KeyF12}, 2},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.highlighted);
    Fresh();
    Keys({KeyF1});
    Keys(c.keys);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Cells(1, 3, 12), "Help Index");
    EXPECT_EQ(Highlighted(), c.highlighted);
    // The description after each label stays in white on blue.
    EXPECT_EQ(Attrs(3 + 7, 22, 77), std::string(56, 'W'));
  }
}

TEST_F(HelpTest, AnyKeyEndsAPageAndTheIndexComesBackOnEntry1) {
  // The key that ends the page is thrown away: Down does not move, Enter opens nothing, ESC
  // does not leave.
  for (const Key& key : {CharKey('x'), KeyDown, KeyEnter, KeyEsc, KeyF1, KeyUp}) {
    SCOPED_TRACE(static_cast<int>(key.ch) * 256 + key.scan);
    Fresh();
    Keys({KeyF1, KeyDown, KeyDown, KeyEnter, key});
    EXPECT_FALSE(Run());
    EXPECT_EQ(Cells(1, 2, 13), "[Help Index]");
    EXPECT_EQ(Cells(3, 3, 2 + static_cast<int>(Descriptions[0].size())), Descriptions[0]);
    EXPECT_EQ(Highlighted(), 1);
    EXPECT_FALSE(HelpTrapOn());
    EXPECT_EQ(console_->keysLeft(), 0u);
  }
}

TEST_F(HelpTest, APageLeftAloneReturnsAfter50Seconds) {
  // The page opens at about 2 s. A Down arriving before its 50 seconds are out only ends
  // the page; one arriving after them moves the index's highlighter.
  const std::pair<int64_t, int> cases[] = {{40'000'000, 1}, {60'000'000, 2}};
  for (const auto& [at, highlighted] : cases) {
    SCOPED_TRACE(at);
    Fresh();
    Keys({KeyF1, KeyEnter});
    console_->KeyAt(at, KeyDown);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Cells(1, 2, 13), "[Help Index]");
    EXPECT_EQ(Highlighted(), highlighted);
    if (highlighted == 1) {
      EXPECT_LT(console_->now(), 50'000'000);
    }
  }
  // With no key at all the index is back, waiting, 50 seconds later.
  Fresh();
  Keys({KeyF1, KeyEnter});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Cells(1, 2, 13), "[Help Index]");
  EXPECT_GE(console_->now(), 52'000'000);
  EXPECT_LT(console_->now(), 54'000'000);
}

TEST_F(HelpTest, EscOnAPageEndsOnlyThePageAndEscInTheIndexLeaves) {
  Keys({KeyF1, KeyEnter, KeyEsc});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Cells(1, 2, 13), "[Help Index]");
  EXPECT_FALSE(HelpTrapOn());
  Fresh();
  Keys({KeyF1, KeyEnter, KeyEsc, KeyEsc});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Cells(5, 5, 46), "[GrInBoX ver.1.01 Config. by Quillfeather]");
  EXPECT_TRUE(HelpTrapOn());
  EXPECT_TRUE(ExitTrapOn());
  EXPECT_FALSE(TheScreen().cursorVisible);
}

TEST_F(HelpTest, LeavingTheHelpDrawsTheSameMainScreenAsAFreshStart) {
  for (const int item : {1, 4, 6}) {
    SCOPED_TRACE(item);
    Fresh(item);
    EXPECT_FALSE(Run());
    const Screen fresh = TheScreen();
    Fresh(item);
    Keys({KeyF1, KeyDown, KeyEnter, CharKey(' '), KeyUp, KeyEsc});
    EXPECT_FALSE(Run());
    EXPECT_EQ(state_.CurrentItem, item);
    for (int row = 1; row <= ScreenRows; ++row) {
      EXPECT_EQ(RowText(TheScreen(), row), RowText(fresh, row)) << "row " << row;
      EXPECT_EQ(RowAttrs(TheScreen(), row), RowAttrs(fresh, row)) << "row " << row;
    }
    EXPECT_EQ(TheScreen().cursorVisible, fresh.cursorVisible);
  }
}

TEST_F(HelpTest, F1WhileEditingAFieldKeepsWhatWasTypedAndDoesNotResumeTheEditing) {
  Fresh(2);
  Keys({KeyEnter, CharKey('A'), CharKey('B'), CharKey('C'), KeyF1});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Cells(1, 2, 13), "[Help Index]");
  EXPECT_EQ(state_.settings.JokeDatabase, "ABC");
  Fresh(2);
  Keys({KeyEnter, CharKey('A'), CharKey('B'), CharKey('C'), KeyF1, KeyEsc});
  EXPECT_FALSE(Run());
  EXPECT_EQ(state_.settings.JokeDatabase, "ABC");
  EXPECT_EQ(Cells(8, 5, 50), Pad("[2] JOKE DATABASE:ABC", 46));
  EXPECT_EQ(Attrs(8, 5, 21), std::string(17, 'H'));
  EXPECT_FALSE(TheScreen().cursorVisible);
  // Typing now reaches the menu, not the field.
  Fresh(2);
  Keys({KeyEnter, CharKey('A'), CharKey('B'), CharKey('C'), KeyF1, KeyEsc, CharKey('D')});
  EXPECT_FALSE(Run());
  EXPECT_EQ(state_.settings.JokeDatabase, "ABC");
  EXPECT_EQ(Cells(8, 5, 50), Pad("[2] JOKE DATABASE:ABC", 46));
}

TEST_F(HelpTest, F10InTheIndexOrOnAPageEndsWithoutSaving) {
  const std::vector<std::vector<Key>> scripts = {
      {KeyF1, KeyF10},
      {KeyF1, KeyDown, KeyEnter, KeyF10},
      {KeyF1, KeyEnter, CharKey('x'), KeyUp, KeyEnter, KeyF10},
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

TEST_F(HelpTest, AThousandVisitsUseNoMoreStackOrHeapThanTheFirst) {
  constexpr int Visits = 1000;
  for (int i = 0; i < Visits; ++i) Keys({KeyF1, KeyDown, KeyEsc});
  Keys({KeyF10});
  // Two waits per visit (the index, then the main menu), and the first menu wait.
  console_->frames.reserve(2 * Visits + 8);
  console_->heap.reserve(2 * Visits + 8);
  console_->sampling = true;
  EXPECT_TRUE(Run());
  ASSERT_GE(console_->frames.size(), static_cast<size_t>(2 * Visits));
  const auto window = [&](size_t from, size_t to) {
    const auto first = console_->frames.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = console_->frames.begin() + static_cast<std::ptrdiff_t>(to);
    const auto heapFirst = console_->heap.begin() + static_cast<std::ptrdiff_t>(from);
    const auto heapLast = console_->heap.begin() + static_cast<std::ptrdiff_t>(to);
    return std::pair{*std::min_element(first, last), *std::max_element(heapFirst, heapLast)};
  };
  const size_t n = console_->frames.size();
  const auto [earlyDeepest, earlyHeap] = window(20, 60);
  const auto [lateDeepest, lateHeap] = window(n - 40, n);
  // The stack grows downwards: a deeper wait would sit at a lower address.
  EXPECT_EQ(lateDeepest, earlyDeepest);
  EXPECT_LE(lateHeap, earlyHeap + 256);
}

}  // namespace
