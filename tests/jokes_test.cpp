// Items 5 and 6 of the editor: adding a joke (creation notice, question and answer windows,
// what reaches the database) and recounting the database (running count, total, notices,
// hot keys during the count).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "console.h"
#include "doserror.h"
#include "jokedb.h"
#include "jokeindex.h"
#include "recording_console.h"
#include "screen.h"
#include "scripted_console.h"
#include "settings.h"
#include "steps.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// The characters of a row from one column on, as CP437 bytes.
std::string Cells(const Screen& screen, int row, int col, int count) {
  std::string text;
  for (int c = col; c < col + count; ++c) {
    text.push_back(static_cast<char>(CellAt(screen, row, c).ch));
  }
  return text;
}

// The attribute letters of a row from one column on.
std::string Attrs(const Screen& screen, int row, int col, int count) {
  return RowAttrs(screen, row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(count));
}

// True when nothing can be seen in the rectangle: every cell blank or black on black.
bool Invisible(const Screen& screen, int top, int left, int bottom, int right) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      const Cell cell = CellAt(screen, row, col);
      if (cell.ch != ' ' && cell.attr != 0) return false;
    }
  }
  return true;
}

// True when the text stands anywhere on the row.
bool RowHolds(const Screen& screen, int row, const std::string& text) {
  return Cells(screen, row, 1, ScreenCols).find(text) != std::string::npos;
}

// A line of GRINV101.CFG (1-based), without its line end.
std::string SavedLine(int n) {
  const std::string text = ReadFile(SettingsFileName);
  size_t begin = 0;
  for (int line = 1; line < n; ++line) begin = text.find("\r\n", begin) + 2;
  return text.substr(begin, text.find("\r\n", begin) - begin);
}

constexpr int64_t Second = 1000000;

// The count field of row 20 as a frame shows it: columns 18 to 32 | their attributes.
std::string PresentedCount(const Screen& screen) {
  return Cells(screen, 20, 18, 15) + "|" + Attrs(screen, 20, 18, 15);
}

// A keyboard on which one key is pressed as soon as the running count shows on row 20, and
// a clock that moves on at every reading, as it does while a large file is counted.
class CountingKeyboard : public ScriptedConsole {
 public:
  explicit CountingKeyboard(Key key) : key_(key) {}

  int64_t NowMicros() override { return clock_ += 1000; }
  bool ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) override {
    if (timeoutMicros < 0) throw ScriptExhausted();
    if (timeoutMicros > 0) clock_ += timeoutMicros;
    if (!pressed && CellAt(TheScreen(), 20, 19).attr == 0x1C) {
      countWhenPressed = Cells(TheScreen(), 20, 18, 15);
      keys.push_back(key_);
      pressed = true;
    }
    return true;
  }

  bool pressed = false;
  std::string countWhenPressed;  // row 20 from column 18 at the moment of the key

 private:
  Key key_;
  int64_t clock_ = 0;
};

// Each test runs in a folder of its own, which holds the database and GRINV101.CFG.
class JokesTest : public TempFolderTest {
 protected:
  JokesTest() : TempFolderTest("jokes-test") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
    state_.settings = DefaultSettings();
    state_.settings.BbsName = "Test BBS";
    state_.settings.JokeDatabase = "JOKES.DAT";
    state_.settings.SysopName = "Sysop";
  }
  // Runs the editor from its main screen until the script ends it.
  void RunFlow() {
    ASSERT_NO_THROW(RunEditor(state_, Step::ShowMainScreen));
    EXPECT_EQ(state_.exitStatus, 0);
  }

  EditorState state_;
};

// 59 characters: the most a question or an answer keeps.
const std::string Longest = "What do you call a modem that never hangs up? A lonely one!";

// A database of many lines with CR LF ends, several read blocks long.
std::string LargeDatabase() {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "Why did the sysop cross the road?\r\n";
  return text;
}

TEST_F(JokesTest, MissingDatabaseIsCreatedWithItsNoticeAndStaysEmptyAfterEsc) {
  RecordingConsole console;
  state_.CurrentItem = 5;
  state_.settings.TotalJokes = 7;
  console.At(10, {KeyEnter});
  console.At(20, {KeyEsc});  // at the question
  console.At(30, {KeyEsc});  // saves and ends
  RunFlow();

  ASSERT_TRUE(fs::exists("JOKES.DAT"));
  EXPECT_EQ(fs::file_size("JOKES.DAT"), 0u);
  ASSERT_EQ(console.waits.size(), 4u);  // menu, notice, question, menu
  EXPECT_EQ(console.waits[1].timeoutMicros, 2 * Second);
  const Screen& notice = console.waits[1].screen;
  EXPECT_EQ(Cells(notice, 15, 56, 23), " Creating new database!");
  EXPECT_EQ(Attrs(notice, 15, 56, 23), std::string(23, 'B'));
  EXPECT_EQ(Attrs(notice, 15, 79, 1), "W");  // the window's last interior column
  EXPECT_TRUE(RowHolds(notice, 14, "Creating!"));
  EXPECT_FALSE(notice.cursorVisible);

  // At the question the notice is gone and the cursor waits in column 2 of row 10.
  const Screen& atQuestion = console.waits[2].screen;
  EXPECT_TRUE(Invisible(atQuestion, 14, 55, 17, 80));
  EXPECT_TRUE(RowHolds(atQuestion, 9, "Question...?"));
  EXPECT_EQ(Attrs(atQuestion, 10, 2, 59), std::string(59, 'W'));
  EXPECT_EQ(atQuestion.cursorRow, 10);
  EXPECT_EQ(atQuestion.cursorCol, 2);
  EXPECT_TRUE(atQuestion.cursorVisible);

  // Back on the main screen, with the item and the total untouched.
  EXPECT_EQ(state_.CurrentItem, 5);
  EXPECT_EQ(Cells(console.waits[3].screen, 20, 18, 3), " 7 ");
  EXPECT_EQ(SavedLine(5), " 7 ");
}

TEST_F(JokesTest, EscAtTheAnswerLeavesTheDatabaseAsItWas) {
  RecordingConsole console;
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\n");
  state_.CurrentItem = 5;
  console.At(10, {KeyEnter});
  console.TypeAt(20, "Why?");
  console.At(20, {KeyEnter});
  console.At(30, {KeyEsc});  // at the answer
  console.At(40, {KeyEsc});
  RunFlow();

  EXPECT_EQ(ReadFile("JOKES.DAT"), "Q1\r\nA1\r\n");
  const std::vector<Screen> keyWaits = console.KeyWaits();
  ASSERT_EQ(keyWaits.size(), 4u);  // menu, question, answer, menu
  EXPECT_TRUE(console.NoticeWaits().empty());
  // The answer window covers the question, and its line starts empty.
  const Screen& atAnswer = keyWaits[2];
  EXPECT_TRUE(RowHolds(atAnswer, 9, "Answer....?"));
  EXPECT_FALSE(RowHolds(atAnswer, 9, "Question"));
  EXPECT_EQ(Cells(atAnswer, 10, 2, 59), std::string(59, ' '));
  EXPECT_EQ(atAnswer.cursorCol, 2);
}

TEST_F(JokesTest, EmptyQuestionOrAnswerWritesNothing) {
  for (const bool emptyQuestion : {true, false}) {
    SCOPED_TRACE(emptyQuestion ? "empty question" : "empty answer");
    RecordingConsole console;
    WriteFile("JOKES.DAT", "Q1\r\nA1");
    if (!emptyQuestion) console.Type("Q");
    console.Keys({KeyEnter});
    if (!emptyQuestion) console.Keys({KeyEnter});
    EXPECT_EQ(AddJokes(state_), Step::ShowMainScreen);
    EXPECT_EQ(console.keysLeft(), 0u);
    EXPECT_EQ(ReadFile("JOKES.DAT"), "Q1\r\nA1");
  }
}

TEST_F(JokesTest, FiftyNineCharactersAreKeptAndTheSixtiethIsOnlyShown) {
  RecordingConsole console;
  WriteFile("JOKES.DAT", "");
  ASSERT_EQ(Longest.size(), 59u);
  console.TypeAt(0, Longest + "Z");
  console.At(1, {KeyEnter});
  console.TypeAt(2, Longest + "Y");
  console.At(3, {KeyEnter});
  EXPECT_EQ(AddJokes(state_), Step::ShowMainScreen);

  EXPECT_EQ(ReadFile("JOKES.DAT"), Longest + "\r\n" + Longest + "\r\n");
  const std::vector<Screen> keyWaits = console.KeyWaits();
  ASSERT_GE(keyWaits.size(), 1u);
  const Screen& full = keyWaits[0];  // before Enter on the question
  EXPECT_EQ(Cells(full, 10, 2, 58), Longest.substr(0, 58));
  EXPECT_EQ(Cells(full, 10, 60, 1), "Z");
  EXPECT_EQ(full.cursorCol, 61);
}

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;  // once "Q" and "A" are added
};

void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << c.name;
}

class AppendTest : public JokesTest, public ::testing::WithParamInterface<AppendCase> {};

// The joke is added whole as two CR LF lines; a last line without its line end is ended
// first, so the new question is not glued onto it.
TEST_P(AppendTest, AddsTheJokeAsTwoNewLines) {
  const AppendCase& c = GetParam();
  RecordingConsole console;
  WriteFile("JOKES.DAT", c.before);
  console.Type("Q");
  console.Keys({KeyEnter});
  console.Type("A");
  console.Keys({KeyEnter});
  EXPECT_EQ(AddJokes(state_), Step::ShowMainScreen);
  EXPECT_EQ(ReadFile("JOKES.DAT"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Databases, AppendTest,
    ::testing::Values(AppendCase{"Empty", "", "Q\r\nA\r\n"},
                      AppendCase{"Ended", "Q1\r\nA1\r\n", "Q1\r\nA1\r\nQ\r\nA\r\n"},
                      AppendCase{"LastLineUnended", "Q1\r\nA1", "Q1\r\nA1\r\nQ\r\nA\r\n"},
                      AppendCase{"LinuxLineEnds", "Q1\nA1\n", "Q1\nA1\nQ\r\nA\r\n"},
                      AppendCase{"LinuxLastLineUnended", "Q1\nA1", "Q1\nA1\r\nQ\r\nA\r\n"}));

// A blank after the database's name, as Notepad leaves it: the joke is added to and the
// count made of the file DOS would have opened; the name keeps its blank.
TEST_F(JokesTest, DatabaseNameWithABlankAfterItIsTheFileWithout) {
  RecordingConsole console;
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\n");
  state_.settings.JokeDatabase = "JOKES.DAT ";
  console.Type("Q");
  console.Keys({KeyEnter});
  console.Type("A");
  console.Keys({KeyEnter});
  EXPECT_EQ(AddJokes(state_), Step::ShowMainScreen);
  EXPECT_EQ(ReadFile("JOKES.DAT"), "Q1\r\nA1\r\nQ\r\nA\r\n");
  EXPECT_EQ(UpdateJokeCount(state_), Step::RefreshMainScreen);
  EXPECT_EQ(state_.settings.TotalJokes, 2);
  EXPECT_EQ(state_.settings.JokeDatabase, "JOKES.DAT ");
  EXPECT_EQ(FolderEntries(folder()), std::vector<std::string>{"JOKES.DAT"});
}

TEST_F(JokesTest, F1IsAnOrdinaryKeyWhileAddingAndTheTotalIsNotRecounted) {
  RecordingConsole console;
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\n");
  state_.CurrentItem = 5;
  state_.settings.TotalJokes = 5;
  console.At(10, {KeyEnter});
  console.At(20, {KeyF1, CharKey('Q'), KeyF1, KeyUp, CharKey(1), KeyTab, KeyEnter});
  console.At(30, {KeyF1, CharKey('A'), KeyEnter});
  console.At(40, {KeyEsc});
  RunFlow();

  EXPECT_EQ(ReadFile("JOKES.DAT"), "Q1\r\nA1\r\nQ\r\nA\r\n");
  const std::vector<Screen> keyWaits = console.KeyWaits();
  ASSERT_EQ(keyWaits.size(), 4u);  // menu, question, answer, menu: no help page
  EXPECT_EQ(Cells(keyWaits[3], 20, 18, 3), " 5 ");
  EXPECT_EQ(Attrs(keyWaits[3], 20, 18, 3), "YYY");
  EXPECT_EQ(SavedLine(5), " 5 ");
}

struct WriteFailure {
  const char* name;
  const char* database;
  bool creates;  // the database is missing: the creation notice comes first
};

void PrintTo(const WriteFailure& c, std::ostream* os) {
  *os << c.name;
}

class WriteFailureTest : public JokesTest, public ::testing::WithParamInterface<WriteFailure> {};

// A database that cannot be created or appended to is said so in the notice window; the
// editor goes on and nothing else changes.
TEST_P(WriteFailureTest, SaysSoAndReturnsToTheMainScreen) {
  const WriteFailure& c = GetParam();
  fs::create_directory("FOLDER");
#ifndef _WIN32  // Windows keeps no named pipes among the files of a folder
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  const std::vector<std::string> entries = {"FOLDER", "PIPE"};
#else
  const std::vector<std::string> entries = {"FOLDER"};
#endif
  RecordingConsole console;
  state_.settings.JokeDatabase = c.database;
  // Typed once the notices are over, for when the question window opens.
  console.TypeAt(10, "Q");
  console.At(10, {KeyEnter});
  console.TypeAt(10, "A");
  console.At(10, {KeyEnter});
  EXPECT_EQ(AddJokes(state_), Step::ShowMainScreen);

  const std::vector<Screen> notices = console.NoticeWaits();
  ASSERT_EQ(notices.size(), c.creates ? 2u : 1u);
  const Screen& error = notices.back();
  EXPECT_EQ(Cells(error, 15, 56, 23), " Cannot write database!");
  EXPECT_EQ(Attrs(error, 15, 56, 23), std::string(23, 'B'));
  EXPECT_TRUE(RowHolds(error, 14, "Error!"));
  EXPECT_TRUE(Invisible(TheScreen(), 14, 55, 17, 80));
  EXPECT_EQ(FolderEntries("."), entries);
  EXPECT_TRUE(FolderEntries("FOLDER").empty());
}

// A database named like the settings file is never appended to, under any spelling; the
// settings file stays byte for byte as it was.
TEST_F(JokesTest, NeverAppendsToTheSettingsFile) {
#ifndef _WIN32  // a link is a POSIX spelling; Windows has its own, in other letters
  for (const char* name : {"GRINV101.CFG", "./GRINV101.CFG", "LINK.CFG"}) {
#else
  for (const char* name : {"GRINV101.CFG", "./GRINV101.CFG", ".\\grinv101.cfg", "Grinv101.Cfg"}) {
#endif
    EmptyFolder();
    WriteFile(SettingsFileName, "A\r\nGRINV101.CFG\r\nC\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n");
#ifndef _WIN32
    fs::create_symlink(SettingsFileName, "LINK.CFG");
#endif
    RecordingConsole console;
    state_.settings.JokeDatabase = name;
    console.TypeAt(10, "Q");
    console.At(10, {KeyEnter});
    console.TypeAt(10, "A");
    console.At(10, {KeyEnter});
    EXPECT_EQ(AddJokes(state_), Step::ShowMainScreen);
    const std::vector<Screen> notices = console.NoticeWaits();
    ASSERT_EQ(notices.size(), 1u) << name;
    EXPECT_EQ(Cells(notices[0], 15, 56, 23), " Cannot write database!") << name;
    EXPECT_EQ(ReadFile(SettingsFileName), "A\r\nGRINV101.CFG\r\nC\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n");
  }
  // Nor is a settings file that does not exist yet created as a database.
  EmptyFolder();
  RecordingConsole console;
  state_.settings.JokeDatabase = SettingsFileName;
  EXPECT_EQ(AddJokes(state_), Step::ShowMainScreen);
  EXPECT_TRUE(FolderEntries(".").empty());
}

const WriteFailure WriteFailures[] = {
    {"MissingFolder", "NOFOLDER/JOKES.DAT", true},
    {"AFolder", "FOLDER", false},
#ifndef _WIN32
    {"APipe", "PIPE", false},
    {"NullDevice", "/dev/null", false},
    {"FullDevice", "/dev/full", false},
#else
    // Devices have their names in every folder on Windows, and pipes names of their own.
    {"NullDevice", "NUL", false},
    {"Console", "con.dat", false},
    {"APipe", "\\\\.\\pipe\\grinbox-none", false},
#endif
};
INSTANTIATE_TEST_SUITE_P(Databases, WriteFailureTest, ::testing::ValuesIn(WriteFailures));

struct CountCase {
  const char* name;
  std::string database;
  float total;
  std::string shown;  // row 20 from column 18, 15 columns, after the count
  // Empty lines after the database's text, made only when the case runs: the large
  // databases would otherwise be built in every process the unit tests start.
  size_t emptyLines = 0;

  std::string Text() const { return database + std::string(emptyLines, '\n'); }
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string Blank15(15, ' ');

class CountTest : public JokesTest, public ::testing::WithParamInterface<CountCase> {};

// Lines are counted as the door reads them; the running count is left in light red with the
// last line's count presented before the main screen is refreshed.
TEST_P(CountTest, SetsTheTotalToWholeJokes) {
  const CountCase& c = GetParam();
  RecordingConsole console;
  const std::string database = c.Text();
  WriteFile("JOKES.DAT", database);
  state_.settings.TotalJokes = 99;
  SetExitTrap(true);
  EXPECT_EQ(UpdateJokeCount(state_), Step::RefreshMainScreen);

  EXPECT_EQ(state_.settings.TotalJokes, c.total);
  EXPECT_EQ(Cells(TheScreen(), 20, 18, 15), c.shown);
  // The count and its two blanks in light red, the rest of the 15 blanks white.
  const size_t counted = c.shown == Blank15 ? 0 : c.shown.find(' ', 1) + 1;
  const std::string colours = std::string(counted, 'R') + std::string(15 - counted, 'W');
  EXPECT_EQ(Attrs(TheScreen(), 20, 18, 15), colours);
  ASSERT_FALSE(console.frames.empty());
  EXPECT_EQ(PresentedCount(console.frames.back()), c.shown + "|" + colours);
  EXPECT_TRUE(console.NoticeWaits().empty());
  EXPECT_TRUE(HelpTrapOn());
  EXPECT_EQ(TheScreen().textAttr, 0x1F);
  EXPECT_EQ(ReadFile("JOKES.DAT"), database);
}

// Lines numbered from 1, each with the given line end.
std::string Lines(int count, const char* end) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Databases, CountTest,
    ::testing::Values(
        CountCase{"Empty", "", 0, Blank15},
        CountCase{"OneLine", Lines(1, "\r\n"), 0, " 1 " + std::string(12, ' ')},
        CountCase{"TwoLines", Lines(2, "\r\n"), 1, " 2 " + std::string(12, ' ')},
        CountCase{"SevenLines", Lines(7, "\r\n"), 3, " 7 " + std::string(12, ' ')},
        CountCase{"EightLines", Lines(8, "\r\n"), 4, " 8 " + std::string(12, ' ')},
        CountCase{"LinuxLineEnds", Lines(7, "\n"), 3, " 7 " + std::string(12, ' ')},
        CountCase{"LastLineUnended", "Q1\r\nA1\r\nQ2\r\nA2", 2, " 4 " + std::string(12, ' ')},
        CountCase{"BlankLinesCount", "\r\n\r\n\r\n\r\n", 2, " 4 " + std::string(12, ' ')},
        CountCase{"BeyondSinglePrecision", "", 8388609, " 16777219 " + std::string(5, ' '),
                  16777219},
        // 16777219 jokes: single precision holds 16777218 or 16777220; the total is never
        // more than the jokes there are.
        CountCase{"JokesBeyondSinglePrecision", "", 16777218, " 33554439 " + std::string(5, ' '),
                  2 * 16777219 + 1}));

// A large database: the count writes the door's index beside it, and an add keeps it, as
// GRINJOKE's writers do.
TEST_F(JokesTest, TheCountOfALargeDatabaseWritesItsIndexAndAnAddKeepsIt) {
  RecordingConsole console;
  WriteFile("JOKES.DAT", LargeDatabase());
  JokeIndex index;
  ASSERT_EQ(ReadJokeIndex("JOKES.DAT", index, true), IndexState::Missing);
  UpdateJokeCount(state_);
  EXPECT_EQ(state_.settings.TotalJokes, 100000);
  ASSERT_EQ(ReadJokeIndex("JOKES.DAT", index, true), IndexState::Fits);
  EXPECT_EQ(index.lines, 200000u);
  console.Type("Q");
  console.Keys({KeyEnter});
  console.Type("A");
  console.Keys({KeyEnter});
  EXPECT_EQ(AddJokes(state_), Step::ShowMainScreen);
  ASSERT_EQ(ReadJokeIndex("JOKES.DAT", index, true), IndexState::Fits);
  EXPECT_EQ(index.lines, 200002u);
  std::string question, answer;
  ASSERT_TRUE(PickJoke("JOKES.DAT", 100001, question, answer));
  EXPECT_EQ(question + answer, "QA");
}

// A total the sysop counted is never saved over a larger one that a writer on another node
// stored after jokes it added since: the save counts again when the database changed. A
// database that did not change keeps the count, and so does a total GRINJOKE stored for
// an unchanged count.
TEST_F(JokesTest, TheSaveCountsAgainWhenTheDatabaseChangedSinceTheCount) {
  RecordingConsole console;
  WriteFile("JOKES.DAT", Lines(6, "\r\n"));
  state_.loaded = state_.settings;
  ASSERT_EQ(WriteSettings(SettingsFileName, state_.settings), DosOk);
  UpdateJokeCount(state_);
  ASSERT_EQ(state_.settings.TotalJokes, 3);
  EXPECT_EQ(SaveEditorSettings(state_), DosOk);
  EXPECT_EQ(SavedLine(5), " 3 ");
  // Two jokes added and their total stored, as GRINJOKE add does, after the count.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(AppendJoke("JOKES.DAT", "Q", "A"), DosOk);
  ASSERT_EQ(UpdateSettingsFile(SettingsFileName, [](Settings& s) { s.TotalJokes = 5; }), DosOk);
  EXPECT_EQ(SaveEditorSettings(state_), DosOk);
  EXPECT_EQ(SavedLine(5), " 5 ");
  EXPECT_EQ(ReadFile("JOKES.DAT"), Lines(6, "\r\n") + "Q\r\nA\r\nQ\r\nA\r\n");
}

// The second count counts afresh (the reader's blocks reused): the total it leaves is the
// database's, whatever the total was before it.
TEST_F(JokesTest, CountingTwiceGivesTheSameTotal) {
  RecordingConsole console;
  WriteFile("JOKES.DAT", Lines(11, "\r\n"));
  UpdateJokeCount(state_);
  EXPECT_EQ(state_.settings.TotalJokes, 5);
  state_.settings.TotalJokes = 99;
  UpdateJokeCount(state_);
  EXPECT_EQ(state_.settings.TotalJokes, 5);
}

struct NotFoundCase {
  const char* name;
  const char* database;
};

void PrintTo(const NotFoundCase& c, std::ostream* os) {
  *os << c.name;
}

class NotFoundTest : public JokesTest, public ::testing::WithParamInterface<NotFoundCase> {};

// A database that cannot be found sets the total to 0, whatever it was, after its notice;
// a key ends the notice early and is thrown away.
TEST_P(NotFoundTest, ShowsTheErrorNoticeAndSetsTheTotalToZero) {
  fs::create_directory("FOLDER");
#ifndef _WIN32  // links are POSIX files here
  fs::create_symlink("NOWHERE", "DANGLING");
#endif
  RecordingConsole console;
  state_.settings.JokeDatabase = GetParam().database;
  state_.settings.TotalJokes = 42;
  console.KeyAt(Second, CharKey('x'));
  EXPECT_EQ(UpdateJokeCount(state_), Step::RefreshMainScreen);

  EXPECT_EQ(state_.settings.TotalJokes, 0);
  ASSERT_EQ(console.waits.size(), 1u);
  EXPECT_EQ(console.waits[0].timeoutMicros, 4 * Second);
  const Screen& notice = console.waits[0].screen;
  EXPECT_EQ(Cells(notice, 15, 56, 24), "Joke Database not found!");
  EXPECT_EQ(Attrs(notice, 15, 56, 24), std::string(24, 'B'));
  EXPECT_TRUE(RowHolds(notice, 14, "Error!"));
  EXPECT_TRUE(Invisible(TheScreen(), 14, 55, 17, 80));
  EXPECT_EQ(console.now(), Second);
  EXPECT_FALSE(PollKey().has_value());
  EXPECT_TRUE(HelpTrapOn());
  EXPECT_FALSE(fs::exists("JOKES.DAT"));
}

const NotFoundCase NotFoundCases[] = {
    {"Missing", "JOKES.DAT"},
    {"EmptyName", ""},
#ifndef _WIN32
    {"DanglingLink", "DANGLING"},
#else
    {"MissingFolderWithBackslashes", "NOFOLDER\\JOKES.DAT"},
#endif
    {"MissingFolder", "NOFOLDER/JOKES.DAT"},
};
INSTANTIATE_TEST_SUITE_P(Databases, NotFoundTest, ::testing::ValuesIn(NotFoundCases));

TEST_F(JokesTest, MissingDatabaseInTheFlowShowsTotalZeroAndSavesIt) {
  RecordingConsole console;
  state_.CurrentItem = 6;
  state_.settings.TotalJokes = 42;
  console.At(10, {KeyEnter});
  console.At(20, {KeyEsc});
  RunFlow();
  const std::vector<Screen> keyWaits = console.KeyWaits();
  ASSERT_EQ(keyWaits.size(), 2u);
  EXPECT_EQ(Cells(keyWaits[1], 20, 18, 4), " 0  ");
  EXPECT_EQ(Attrs(keyWaits[1], 20, 18, 3), "YYY");
  EXPECT_EQ(SavedLine(5), " 0 ");
}

// A database that opens but cannot be read stops the count: the total keeps the jokes
// counted before the failure, and the notice says the count is incomplete.
TEST_F(JokesTest, UnreadableDatabaseStopsTheCountAndSaysSo) {
  RecordingConsole console;
  state_.settings.JokeDatabase = "/proc/self/mem";  // opens, but reading offset 0 fails
  state_.settings.TotalJokes = 42;
  EXPECT_EQ(UpdateJokeCount(state_), Step::RefreshMainScreen);
  EXPECT_EQ(state_.settings.TotalJokes, 0);
  const std::vector<Screen> notices = console.NoticeWaits();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(Cells(notices[0], 15, 56, 22), " Cannot read database!");
  EXPECT_TRUE(RowHolds(notices[0], 14, "Error!"));
  EXPECT_TRUE(HelpTrapOn());
}

// A database that is there but is no file to read (a folder, a pipe without a writer, a
// device, the terminal, a link to an endless device) is not "not found": the count says it
// cannot read it, at once, and the total becomes 0. The keyboard is never read as a file.
TEST_F(JokesTest, DatabaseThatIsNoFileCannotBeRead) {
  fs::create_directory("FOLDER");
#ifndef _WIN32  // named pipes, /dev and links to devices are POSIX files
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  fs::create_symlink("/dev/zero", "ZERO");
  std::vector<std::string> names = {"FOLDER", "PIPE", "ZERO", "/dev/zero", "/dev/tty", "/dev/null"};
#else
  std::vector<std::string> names = {"FOLDER", "NUL", "CON", "C:\\BBS\\com1.dat",
                                    "\\\\.\\pipe\\grinbox-none"};
#endif
  if (geteuid() != 0) {
    WriteFile("SECRET.DAT", "Q\r\nA\r\n");
    fs::permissions("SECRET.DAT", fs::perms::owner_write);
    names.push_back("SECRET.DAT");
  }
  for (const std::string& name : names) {
    RecordingConsole console;
    state_.settings.JokeDatabase = name;
    state_.settings.TotalJokes = 42;
    EXPECT_EQ(UpdateJokeCount(state_), Step::RefreshMainScreen) << name;
    EXPECT_EQ(state_.settings.TotalJokes, 0) << name;
    const std::vector<Screen> notices = console.NoticeWaits();
    ASSERT_EQ(notices.size(), 1u) << name;
    EXPECT_EQ(Cells(notices[0], 15, 56, 22), " Cannot read database!") << name;
  }
}

TEST_F(JokesTest, F10DuringTheCountEndsWithoutSavingAndLeavesTheDatabase) {
  const std::string database = LargeDatabase();
  WriteFile("JOKES.DAT", database);
  WriteFile(SettingsFileName, "old\r\n");
  CountingKeyboard keyboard(KeyF10);
  state_.settings.TotalJokes = 3;
  SetExitTrap(true);
  ASSERT_NO_THROW(RunEditor(state_, Step::UpdateJokeCount));

  ASSERT_TRUE(keyboard.pressed);
  // The key came while the count was running, well before its end of 200000 lines.
  const uint64_t shown = std::stoull(keyboard.countWhenPressed);
  EXPECT_GT(shown, 0u);
  EXPECT_LT(shown, 200000u);
  EXPECT_EQ(Cells(TheScreen(), 1, 1, 28), "Configuration * NOT * saved!");
  EXPECT_EQ(ReadFile(SettingsFileName), "old\r\n");
  EXPECT_EQ(ReadFile("JOKES.DAT"), database);
}

TEST_F(JokesTest, F1DuringTheCountIsIgnored) {
  WriteFile("JOKES.DAT", LargeDatabase());
  CountingKeyboard keyboard(KeyF1);
  SetExitTrap(true);
  SetHelpTrap(true);
  Step next = Step::End;
  ASSERT_NO_THROW(next = UpdateJokeCount(state_));
  EXPECT_TRUE(keyboard.pressed);
  EXPECT_EQ(next, Step::RefreshMainScreen);
  EXPECT_EQ(state_.settings.TotalJokes, 100000);
  EXPECT_EQ(Cells(TheScreen(), 20, 18, 8), " 200000 ");
  EXPECT_TRUE(HelpTrapOn());
}

}  // namespace
