// The door run against a scripted console in a fresh folder: each ending with its screen
// and the files it leaves.
#include "door.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console.h"
#include "linereader.h"
#include "recording_console.h"
#include "screen.h"
#include "scripted_console.h"
#include "settings.h"
#include "test_files.h"
#include "test_seed.h"

namespace fs = std::filesystem;

namespace {

// The error texts have no line break at the end, as FinalText() gives none after the last line.
// They are compared character for character.
const std::string Error1 =
    "Error code #1:\n"
    "GRINV101.CFG WAS NOT FOUND!  Run GRINCONF.EXE to create this\n"
    "important configuration file.";
const std::string Error2 =
    "Error code #2:\n"
    "You did not correctly setup your configuration...\n"
    "please run GRINCONF.EXE again, to reconfigure!";
const std::string Error3 =
    "Error code #3:\n"
    "There are no jokes in your selected database, or you\n"
    "have not updated the joke count!";
// The spelling is part of the text expected on the screen, so it can change only together with the
// text that the door prints.
const std::string GeneralError =
    "Uknown Error!\n"
    "An unknow errror has occuried. Check your setup and make\n"
    "sure all .RBO's, joke database etc. all exist.";

// A display screen with the bytes a real one holds: escapes, CP437 boxes, a NUL, ^Z.
const char TemplateBlock[] =
    "\x1b[0;1;33;44m\xc9\xcd\xcd\xbb JOKE \x00\x1a\r\n\x1b[0m\xb0\xb1\xb2\r\n";
// Several copy blocks long.
const std::string Template = [] {
  std::string bytes;
  // The length is passed because the block holds a NUL, at which a plain C string would end.
  // sizeof minus 1 drops just the closing NUL, leaving 35 bytes, or 3500 after 100 rounds.
  for (int i = 0; i < 100; ++i) bytes.append(TemplateBlock, sizeof TemplateBlock - 1);
  return bytes;
}();
const std::string Jokes =
    "Why did the modem blush?\r\nIt saw the fax machine.\r\n"
    "What do owls call the sysop?\r\nThe night shift.\r\n"
    "Why was the floppy calm?\r\nIt stayed in its sleeve.\r\n";

// The six lines of a settings file, written here by hand so the fixture does not depend on
// the writer under test elsewhere.
struct Cfg {
  // The fields stand in the order of the file's lines, and Text() must keep that order because the
  // lines carry no names.
  std::string bbs = "Night Owl BBS";
  std::string database = "JOKES.DAT";
  std::string sysop = "Ada Sysop";
  std::string templ = "GRINSC01.RBO";
  // The total is kept as text so that a test can write forms that a number type would lose, such
  // as "-0" or "0" with words behind it.
  std::string total = " 3 ";
  std::string output = "LOGON.RBO";
  std::string Text() const {
    return bbs + "\r\n" + database + "\r\n" + sysop + "\r\n" + templ + "\r\n" + total + "\r\n" +
           output + "\r\n";
  }
};

// The companion text file expected for a joke.
std::string Companion(const std::string& question, const std::string& answer,
                      const std::string& bbs = "Night Owl BBS",
                      const std::string& sysop = "Ada Sysop") {
  // The three equal heading lines and the empty line are part of the format. Each line ends in CR
  // LF, the last one included.
  return "GRINBOX VER. 1.01\r\nGRINBOX VER. 1.01\r\nGRINBOX VER. 1.01\r\n\r\n" + question + "\r\n" +
         answer + "\r\n" + bbs + "\r\n" + sysop + "\r\n";
}

// The questions and answers of the Jokes fixture, by joke number.
const char* const Questions[] = {"", "Why did the modem blush?", "What do owls call the sysop?",
                                 "Why was the floppy calm?"};
// Entry 0 is a filler, so a joke number serves as the index without subtracting 1: Answers[2] is
// the fourth line of Jokes.
const char* const Answers[] = {"", "It saw the fax machine.", "The night shift.",
                               "It stayed in its sleeve."};

// Gives each test a folder of its own, where files are reached by bare names, a recording console
// and a fixed seed. RunDoor clears the screen at a normal end, so what the user saw is read from
// console_.LastFrame() and what was left from TheScreen(). Tests that loop over cases mostly make
// a local console, whose clock then starts at 0 for each case.
class DoorRun : public TempFolderTest {
 protected:
  DoorRun() : TempFolderTest("grinbox-door") {}

  // Every run of a test picks with the test's seed, which a failure names.
  void SetUp() override {
    // If the base set-up fails, the macro returns from here, and neither the seed nor the trace is
    // set.
    ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
    seed_ = TestSeed();
    // The trace must outlive SetUp() to label failures in the test body, which a local ScopedTrace
    // would not. The optional builds it in place now and ends it in TearDown().
    trace_.emplace(__FILE__, __LINE__, ReplayNote(seed_));
  }
  void TearDown() override {
    // The trace ends before the base class takes its folder down, so the replay note covers the
    // test itself.
    trace_.reset();
    TempFolderTest::TearDown();
  }

  // The demo-like board: settings, template and database.
  void Board(const Cfg& cfg = Cfg()) {
    // Writes the three input files over whatever stands there but removes nothing. A test that
    // loops over cases must delete an earlier output itself or call EmptyFolder() first.
    WriteFile("GRINV101.CFG", cfg.Text());
    WriteFile("GRINSC01.RBO", Template);
    WriteFile("JOKES.DAT", Jokes);
  }
  // Every entry of the folder.
  std::set<std::string> Entries() const {
    // The list is kept in a local because both iterators must come from the same vector. A set
    // makes comparisons independent of the order in which the folder lists its entries.
    const std::vector<std::string> names = FolderEntries(folder());
    return {names.begin(), names.end()};
  }
  std::string FinalText() const { return ScreenPlainText(TheScreen(), true); }
  // The picked number as the status screen showed it.
  int ShownPick() const {
    const std::string row = RowText(console_.LastFrame(), 13);
    // The position and the label's length of 16 both count bytes, so the frame characters before
    // the label, three bytes each in UTF-8, do no harm.
    const size_t at = row.find("Picked Joke no. ");
    EXPECT_NE(at, std::string::npos) << row;
    // stoi skips the leading blank and stops at the one behind the number: " 7 " gives 7. ASSERT
    // cannot be used in a function that returns a value, so -1000 stands for a row without the
    // label and fits no expected pick.
    return at == std::string::npos ? -1000 : std::stoi(row.substr(at + 16));
  }
  void ExpectWholeScreenAttr(char letter) const {
    for (int row = 1; row <= ScreenRows; ++row) {
      EXPECT_EQ(RowAttrs(TheScreen(), row), std::string(80, letter)) << "row " << row;
    }
  }

  // A member, so it exists before SetUp() and through the whole test. ShownPick() reads this
  // console alone, so a test that runs the door on a local console has to read that console's
  // frame itself.
  RecordingConsole console_;
  uint64_t seed_ = 0;
  std::optional<testing::ScopedTrace> trace_;
};

TEST_F(DoorRun, MissingSettingsFileIsError1AndWritesNothing) {
  const std::vector<std::function<void()>> setups = {
      [] {},
#ifndef _WIN32
      [] { fs::create_symlink("NOWHERE.CFG", "GRINV101.CFG"); },  // a link to nothing
      [] { WriteFile("grinv101.cfg", Cfg().Text()); },            // names are case-sensitive here
#endif
  };
  for (const auto& setup : setups) {
    EmptyFolder();
    setup();
    WriteFile("GRINSC01.RBO", Template);
    WriteFile("JOKES.DAT", Jokes);
    const auto before = Entries();
    ScriptedConsole console;
    EXPECT_EQ(RunDoor(true, seed_).error, DoorNoSettings);
    EXPECT_EQ(FinalText(), Error1);
    ExpectWholeScreenAttr('w');
    EXPECT_EQ(TheScreen().cursorRow, 4);
    EXPECT_EQ(TheScreen().cursorCol, 1);
    EXPECT_EQ(Entries(), before);
    // A short pause, far shorter than the final wait.
    EXPECT_GT(console.now(), 0);
    EXPECT_LT(console.now(), 1000000);
  }
}

TEST_F(DoorRun, PlaceholderSettingsAreError2) {
  struct Case {
    std::string bbs, database, sysop;
    bool error2;
  };
  const std::string bbs = Placeholder(33), db = Placeholder(28), sysop = Placeholder(29);
  const Case cases[] = {
      {bbs, "JOKES.DAT", "Ada", true},
      {"Owl", db, "Ada", true},
      {"Owl", "JOKES.DAT", sysop, true},
      {bbs, db, sysop, true},
      // Only the exact placeholder of that setting counts.
      {Placeholder(32), "JOKES.DAT", "Ada", false},
      {Placeholder(34), "JOKES.DAT", "Ada", false},
      {Placeholder(28), "JOKES.DAT", "Ada", false},
      {"Owl", "JOKES.DAT", Placeholder(28), false},
      {"Owl", Placeholder(27), "Ada", false},
      {"", "JOKES.DAT", "", false},
      {" " + bbs.substr(1), "JOKES.DAT", "Ada", false},
  };
  for (const Case& c : cases) {
    fs::remove("LOGON.RBO");
    Cfg cfg;
    cfg.bbs = c.bbs;
    cfg.database = c.database;
    cfg.sysop = c.sysop;
    Board(cfg);
    ScriptedConsole console;
    const DoorOutcome outcome = RunDoor(true, seed_);
    const std::string what = c.bbs + "|" + c.database + "|" + c.sysop;
    EXPECT_EQ(outcome.error == DoorNotSetUp, c.error2) << what;
    if (c.error2) {
      EXPECT_EQ(FinalText(), Error2) << what;
      EXPECT_FALSE(fs::exists("LOGON.RBO")) << what;
      EXPECT_EQ(console.now(), 0) << "no pause after error 2";
    } else {
      EXPECT_NE(FinalText(), Error2) << what;
      // The check passed: the run went on to the copy.
      EXPECT_EQ(ReadFileIfAny("LOGON.RBO"), Template) << what;
    }
  }
}

// Every total below 1 holds no joke to pick: error 3, even with the database missing.
TEST_F(DoorRun, TotalBelowOneIsError3AndLeavesTheOutputAlone) {
  for (const char* total : {" 0 ", "0", "-0", "   0   and the rest", "-3 ", "-1", " 0.25 ",
                            " 0.999 ", "-0.5", " 1e-30 ", "-3.4e38"}) {
    Cfg cfg;
    cfg.total = total;
    Board(cfg);
    WriteFile("LOGON.RBO", "old screen");
    WriteFile("LOGON.TXT", "old companion");
    ScriptedConsole console;
    EXPECT_EQ(RunDoor(true, seed_).error, DoorNoJokes) << total;
    EXPECT_EQ(FinalText(), Error3) << total;
    ExpectWholeScreenAttr('w');
    EXPECT_EQ(ReadFileIfAny("LOGON.RBO"), "old screen") << total;
    EXPECT_EQ(ReadFileIfAny("LOGON.TXT"), "old companion") << total;
    EXPECT_EQ(console.now(), 0);
    fs::remove("JOKES.DAT");
    RunDoor(true);
    EXPECT_EQ(FinalText(), Error3) << total << " without a database";
  }
}

TEST_F(DoorRun, GeneralErrorExit) {
  enum Output { None, Copied, Untouched };
  struct Case {
    const char* what;
    std::function<void()> setup;
    Output output;
    const char* outputName = "LOGON.RBO";
  };
  const Case cases[] = {
      {"no template chosen",
       [] {
         Cfg cfg;
         cfg.templ = "NOTHING";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       None},
      {"settings file of five lines",
       [] {
         const std::string text = Cfg().Text();
         WriteFile("GRINV101.CFG", text.substr(0, text.rfind("LOGON.RBO")));
       },
       None},
      {"empty settings file", [] { WriteFile("GRINV101.CFG", ""); }, None},
      // There, but no file to read: refused at once, never waited on or read for ever.
      {"settings file is a folder",
       [] {
         fs::remove("GRINV101.CFG");
         fs::create_directory("GRINV101.CFG");
       },
       None},
#ifndef _WIN32  // named pipes, /dev and links to devices are POSIX files
      {"settings file is a named pipe",
       [] {
         fs::remove("GRINV101.CFG");
         mkfifo("GRINV101.CFG", 0644);
       },
       None},
      {"settings file is a link to /dev/zero",
       [] {
         fs::remove("GRINV101.CFG");
         fs::create_symlink("/dev/zero", "GRINV101.CFG");
       },
       None},
      {"template is a named pipe",
       [] {
         fs::remove("GRINSC01.RBO");
         mkfifo("GRINSC01.RBO", 0644);
       },
       None},
      {"template is /dev/zero",
       [] {
         Cfg cfg;
         cfg.templ = "/dev/zero";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       None},
      {"template is a link to /dev/urandom",
       [] {
         fs::remove("GRINSC01.RBO");
         fs::create_symlink("/dev/urandom", "GRINSC01.RBO");
       },
       None},
      {"database is a named pipe",
       [] {
         fs::remove("JOKES.DAT");
         mkfifo("JOKES.DAT", 0644);
       },
       Copied},
      {"database is /dev/zero",
       [] {
         Cfg cfg;
         cfg.database = "/dev/zero";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Copied},
      {"database is the terminal",
       [] {
         Cfg cfg;
         cfg.database = "/dev/tty";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Copied},
#else
      // Windows gives devices names in every folder and pipes names of their own; none of
      // them is ever read as a file (a read would wait for a caller to type).
      {"template is NUL",
       [] {
         Cfg cfg;
         cfg.templ = "NUL";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       None},
      {"template is the console",
       [] {
         Cfg cfg;
         cfg.templ = "C:\\BBS\\con.rbo";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       None},
      {"template is a named pipe",
       [] {
         Cfg cfg;
         cfg.templ = "\\\\.\\pipe\\grinbox-none";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       None},
      {"database is the console",
       [] {
         Cfg cfg;
         cfg.database = "CON";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Copied},
      {"database is a serial port",
       [] {
         Cfg cfg;
         cfg.database = "com1";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Copied},
      {"database is NUL",
       [] {
         Cfg cfg;
         cfg.database = "NUL";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Copied},
#endif
      {"template is a folder",
       [] {
         fs::remove("GRINSC01.RBO");
         fs::create_directory("GRINSC01.RBO");
       },
       None},
      {"output in a missing folder",
       [] {
         Cfg cfg;
         cfg.output = "NOFOLDER/LOGON.RBO";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       None, "NOFOLDER/LOGON.RBO"},
      {"empty output name",
       [] {
         Cfg cfg;
         cfg.output = "";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       None, ""},
      {"missing database", [] { fs::remove("JOKES.DAT"); }, Copied},
      {"database is a folder",
       [] {
         fs::remove("JOKES.DAT");
         fs::create_directory("JOKES.DAT");
       },
       Copied},
      {"database shorter than the pick",
       [] {
         Cfg cfg;
         cfg.total = " 1 ";
         WriteFile("GRINV101.CFG", cfg.Text());
         WriteFile("JOKES.DAT", "A lonely question\r\n");
       },
       Copied},
      {"empty database",
       [] {
         Cfg cfg;
         cfg.total = " 1 ";
         WriteFile("GRINV101.CFG", cfg.Text());
         WriteFile("JOKES.DAT", "");
       },
       Copied},
      {"total far beyond any file",
       [] {
         Cfg cfg;
         cfg.total = " 1E30 ";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Copied},
      {"output name of three characters",
       [] {
         Cfg cfg;
         cfg.output = "OUT";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Copied, "OUT"},
      {"companion cannot be written",
       [] {
         fs::remove("LOGON.TXT");
         fs::create_directory("LOGON.TXT");
       },
       Copied},
      // Names that would make the door overwrite a file it must never change.
      {"output screen named like the database",
       [] {
         Cfg cfg;
         cfg.output = "JOKES.DAT";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Untouched, "JOKES.DAT"},
      {"output screen named like the settings file",
       [] {
         Cfg cfg;
         cfg.output = "GRINV101.CFG";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Untouched, "GRINV101.CFG"},
#ifdef _WIN32
      // Windows matches names without regard to case: another spelling is the same file.
      {"output screen named like the database in other letters",
       [] {
         Cfg cfg;
         cfg.output = "jokes.dat";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Untouched, "JOKES.DAT"},
      {"output screen named like the settings file with backslashes",
       [] {
         Cfg cfg;
         cfg.output = ".\\Grinv101.Cfg";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Untouched, "GRINV101.CFG"},
#else
      {"output screen linked to the database",
       [] {
         Cfg cfg;
         cfg.output = "LINK.RBO";
         WriteFile("GRINV101.CFG", cfg.Text());
         fs::create_symlink("JOKES.DAT", "LINK.RBO");
       },
       Untouched, "JOKES.DAT"},
#endif
      {"database beside the output with the companion's name",
       [] {
         Cfg cfg;
         cfg.database = "JOKES.TXT";
         cfg.output = "JOKES.RBO";
         WriteFile("GRINV101.CFG", cfg.Text());
         fs::rename("JOKES.DAT", "JOKES.TXT");
       },
       Copied, "JOKES.RBO"},
      {"template beside the output with the companion's name",
       [] {
         Cfg cfg;
         cfg.templ = "SCREEN.TXT";
         cfg.output = "SCREEN.RBO";
         WriteFile("GRINV101.CFG", cfg.Text());
         fs::rename("GRINSC01.RBO", "SCREEN.TXT");
       },
       Copied, "SCREEN.RBO"},
      {"output screen with the companion's own name",
       [] {
         Cfg cfg;
         cfg.output = "X.TXT";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       Copied, "X.TXT"},
  };
  // The reason line of the cases whose words are the same on every system.
  const std::map<std::string, std::string> reasons = {
      {"no template chosen", "template NOTHING: file not found"},
      {"settings file of five lines", "settings GRINV101.CFG: has only 5 lines"},
      {"empty settings file", "settings GRINV101.CFG: has only 0 lines"},
      {"output in a missing folder", "output screen NOFOLDER/LOGON.RBO: path not found"},
      {"missing database", "joke database JOKES.DAT: file not found"},
      {"database shorter than the pick",
       "joke database JOKES.DAT: ends before joke 1: the stored total is more than "
       "it holds; count the jokes again"},
      {"output name of three characters",
       "output screen OUT: a name of fewer than four characters leaves no companion "
       "file name"},
      {"output screen named like the database", "output screen JOKES.DAT: is the joke database"},
      {"output screen named like the settings file",
       "output screen GRINV101.CFG: is the settings file"},
      {"database beside the output with the companion's name",
       "companion file JOKES.TXT: is the joke database"},
      {"template beside the output with the companion's name",
       "companion file SCREEN.TXT: is the template"},
      {"output screen with the companion's own name", "companion file X.TXT: is the output screen"},
      {"settings file is a folder", "settings GRINV101.CFG: is a folder, not a file"},
      {"template is a folder", "template GRINSC01.RBO: is a folder, not a file"},
      {"database is a folder", "joke database JOKES.DAT: is a folder, not a file"},
      {"database is a named pipe", "joke database JOKES.DAT: not a regular file"},
      {"template is /dev/zero", "template /dev/zero: not a regular file"},
      {"companion cannot be written", "companion file LOGON.TXT: is a folder, not a file"},
  };
  for (const Case& c : cases) {
    EmptyFolder();
    Board();
    WriteFile("LOGON.TXT", "old companion");
    c.setup();
    std::map<std::string, std::optional<std::string>> before;
    for (const auto& name : Entries()) before[name] = ReadFileIfAny(name);
    ScriptedConsole console;
    const DoorOutcome outcome = RunDoor(true, seed_);
    EXPECT_EQ(outcome.error, DoorGeneralError) << c.what;
    EXPECT_EQ(FinalText(), GeneralError) << c.what;
    if (const auto expected = reasons.find(c.what); expected != reasons.end()) {
      EXPECT_EQ(outcome.reason, expected->second) << c.what;
    } else {
      EXPECT_NE(outcome.reason.find(": "), std::string::npos) << c.what << ": " << outcome.reason;
    }
    ExpectWholeScreenAttr('w');
    EXPECT_EQ(TheScreen().cursorRow, 4) << c.what;
    EXPECT_LT(console.now(), 1000000) << c.what << ": no final wait";
    if (c.output == None) {
      EXPECT_FALSE(fs::exists(c.outputName)) << c.what;
    }
    if (c.output == Copied) {
      EXPECT_TRUE(ReadFileIfAny(c.outputName) == Template) << c.what;
    }
    // Every other file, an old companion included, stays as it was; no new one appears.
    for (const auto& [name, bytes] : before) {
      if (c.output == Copied && name == c.outputName) continue;
      EXPECT_EQ(ReadFileIfAny(name), bytes) << c.what << ": " << name;
    }
    for (const auto& name : Entries()) {
      EXPECT_TRUE(before.count(name) || name == c.outputName) << c.what << ": " << name;
    }
  }
}

// A settings file saved by Windows Notepad: blanks after the file names and a byte-order
// mark in front. The door opens and writes the files DOS would have, and the BBS name in
// the companion file carries no mark.
TEST_F(DoorRun, NotepadSettingsNameTheFilesDosWouldOpen) {
  struct Case {
    const char* what;
    std::string text;
  };
  Cfg blanks;
  blanks.database = "JOKES.DAT ";
  blanks.templ = "GRINSC01.RBO  ";
  blanks.output = "LOGON.RBO ";
  Cfg output;
  output.output = "LOGON.RBO ";
  const Case cases[] = {
      {"blank after the output screen's name", output.Text()},
      {"blanks after every file name", blanks.Text()},
      {"byte-order mark", "\xEF\xBB\xBF" + Cfg().Text()},
      {"both", "\xEF\xBB\xBF" + blanks.Text()},
  };
  for (const Case& c : cases) {
    EmptyFolder();
    Board();
    WriteFile("GRINV101.CFG", c.text);
    ScriptedConsole console;
    const DoorOutcome outcome = RunDoor(false, seed_);
    EXPECT_EQ(outcome.error, DoorDone) << c.what;
    EXPECT_EQ(outcome.reason, "") << c.what;
    EXPECT_EQ(ReadFileIfAny("LOGON.RBO"), Template) << c.what;
    const std::string companion = ReadFileIfAny("LOGON.TXT").value_or("");
    EXPECT_NE(companion.find("\r\nNight Owl BBS\r\nAda Sysop\r\n"), std::string::npos) << c.what;
    EXPECT_EQ(Entries(), (std::set<std::string>{"GRINV101.CFG", "GRINSC01.RBO", "JOKES.DAT",
                                                "LOGON.RBO", "LOGON.TXT"}))
        << c.what;
  }
}

// The reason line never carries a control byte from the settings to the journal.
TEST_F(DoorRun, GeneralErrorReasonShowsControlBytesAsQuestionMarks) {
  Cfg cfg;
  cfg.templ = "GRIN\x1b[2JSC.RBO";
  Board(cfg);
  ScriptedConsole console;
  // Windows takes a name with a control character for no name at all: its reason differs.
  const std::string reason = RunDoor(false, seed_).reason;
  EXPECT_TRUE(reason.starts_with("template GRIN?[2JSC.RBO: ")) << reason;
  EXPECT_EQ(GeneralErrorReason("x", "A\x7f", "b\nc"), "x A?: b?c");
}

TEST_F(DoorRun, NormalEndCopiesTheTemplateAndWritesTheCompanion) {
  Board();
  // The template has 3500 bytes. A copy that did not cut the old file first would leave 1500 of
  // these behind.
  WriteFile("LOGON.RBO", std::string(5000, 'x'));  // a longer old screen is replaced whole
  const timespec times[2] = {{981158400, 0}, {981158400, 0}};  // 3 February 2001
  // The old date makes the comparison below meaningful: a copy that kept its own time of writing
  // would carry today's.
  ASSERT_EQ(utimensat(AT_FDCWD, "GRINSC01.RBO", times, 0), 0);
  RunDoor(true, seed_);
  EXPECT_EQ(ReadFileIfAny("LOGON.RBO"), Template);
  EXPECT_EQ(fs::last_write_time("LOGON.RBO"), fs::last_write_time("GRINSC01.RBO"));
  const int n = ShownPick();
  // This has to stop the test, because n is used as an index into four-entry arrays below.
  ASSERT_TRUE(n >= 1 && n <= 3) << n;
  EXPECT_EQ(ReadFileIfAny("LOGON.TXT"), Companion(Questions[n], Answers[n]));
  // The user saw the picked joke during the wait.
  EXPECT_EQ(RowText(console_.LastFrame(), 18).substr(0, 10 + std::string(Questions[n]).size()),
            std::string(" ░░│") + Questions[n]);
  // substr counts bytes: " ░░│" is one blank and three characters of three bytes each, which makes
  // 10.
  EXPECT_EQ(RowText(console_.LastFrame(), 22).substr(0, 10 + std::string(Answers[n]).size()),
            std::string(" ░░│") + Answers[n]);
  EXPECT_NE(RowText(console_.LastFrame(), 6).find("BBS NAME:Night Owl BBS"), std::string::npos);
  // The whole wait, then the screen cleared in grey on black.
  EXPECT_GE(console_.now(), 2000000);
  EXPECT_EQ(FinalText(), "");
  ExpectWholeScreenAttr('.');
  // Attribute 7 is grey on black, shown as the letter '.' in the rows. The run leaves the colour
  // set as well as the cells.
  EXPECT_EQ(TheScreen().textAttr, 7);
  EXPECT_EQ(TheScreen().cursorRow, 1);
  EXPECT_EQ(TheScreen().cursorCol, 1);
  // The settings and the database are never changed; nothing else is written.
  EXPECT_EQ(ReadFileIfAny("GRINV101.CFG"), Cfg().Text());
  EXPECT_EQ(ReadFileIfAny("JOKES.DAT"), Jokes);
  EXPECT_EQ(Entries(), (std::set<std::string>{"GRINV101.CFG", "GRINSC01.RBO", "JOKES.DAT",
                                              "LOGON.RBO", "LOGON.TXT"}));
}

TEST_F(DoorRun, CompanionNameFollowsTheOutputScreen) {
  fs::create_directory("BOARD");
  struct Case {
    const char* output;
    const char* companion;
  };
  // The last four characters are replaced whether or not they are an extension: OUTPUT becomes
  // OU.TXT, and ABCD leaves nothing but the extension. A folder in front stays, and the case of
  // the letters is kept.
  const Case cases[] = {
      {"LOGON.RBO", "LOGON.TXT"}, {"OUTPUT", "OU.TXT"},       {"BOARD/NEWS.RBO", "BOARD/NEWS.TXT"},
      {"ABCD", ".TXT"},           {"logon.rbo", "logon.TXT"},
  };
  for (const Case& c : cases) {
    Cfg cfg;
    cfg.output = c.output;
    // A total of 1 fixes the pick, so the companion's text is known without reading the screen.
    cfg.total = " 1 ";
    Board(cfg);
    ScriptedConsole console;
    RunDoor(true, seed_);
    EXPECT_EQ(FinalText(), "") << c.output;
    EXPECT_EQ(ReadFileIfAny(c.companion), Companion(Questions[1], Answers[1])) << c.output;
    EXPECT_TRUE(ReadFileIfAny(c.output) == Template) << c.output;
  }
}

TEST_F(DoorRun, TotalOfOneAlwaysPicksTheFirstJoke) {
  Cfg cfg;
  cfg.total = " 1 ";
  Board(cfg);
  RunDoor(true, seed_);
  EXPECT_EQ(ShownPick(), 1);
  EXPECT_EQ(ReadFileIfAny("LOGON.TXT"), Companion(Questions[1], Answers[1]));
}

TEST_F(DoorRun, TheSameSeedPicksTheSameJoke) {
  Cfg cfg;
  cfg.total = " 1000 ";
  Board(cfg);
  std::string jokes;
  for (int k = 1; k <= 1000; ++k) jokes += "Q" + std::to_string(k) + "\r\nA\r\n";
  // Has to follow Board(), which writes the three-joke database under the same name. The total of
  // 1000 must match the number of jokes written, or a high pick would end in the general error.
  WriteFile("JOKES.DAT", jokes);
  RunDoor(true, seed_);
  const int first = ShownPick();
  for (int run = 0; run < 3; ++run) {
    RunDoor(true, seed_);
    EXPECT_EQ(ShownPick(), first);
  }
  // Another seed, another pick (1000 numbers: two seeds agree about once in a thousand).
  std::set<int> picks{first};
  for (uint64_t other = 1; other <= 4; ++other) {
    RunDoor(true, seed_ + other);
    picks.insert(ShownPick());
  }
  // One differing pick among the four other seeds is enough, so a single chance match does not
  // fail the test.
  EXPECT_GT(picks.size(), 1u);
}

TEST_F(DoorRun, FractionalTotalUsesThePickUnchanged) {
  for (const char* total : {" 1.5 ", " 1.25 ", " 2.999 "}) {
    Cfg cfg;
    cfg.total = total;
    Board(cfg);
    RecordingConsole console;
    RunDoor(true, seed_);
    const std::string row = RowText(console.LastFrame(), 13);
    // This reads the local console's frame, which is why ShownPick() is not used here.
    const int n = std::stoi(row.substr(row.find("no. ") + 4));
    // The highest pick is the total's whole part plus 1: 1.5 gives 2 and 2.999 gives 3, so the
    // joke fixture has a joke for each. The tiny subtraction matters only for a whole total, where
    // 2 would give 2 and not 3.
    const double limit = std::floor(std::stod(total) - 1e-9) + 1;
    EXPECT_TRUE(n >= 1 && n <= limit) << total << " picked " << n;
    EXPECT_EQ(ReadFileIfAny("LOGON.TXT"), Companion(Questions[n], Answers[n])) << total;
  }
}

// A joke line longer than the line limit is shown and written as its first part; the joke
// after it is still found.
TEST_F(DoorRun, OverLongJokeLinesAreCut) {
  const std::string question(5 * 1024 * 1024, 'Q');
  // One character over the limit, so just the last one is lost. The question goes far beyond the
  // limit instead.
  const std::string answer = "A" + std::string(MaxLineLength, 'a');
  Cfg cfg;
  cfg.total = " 1 ";
  Board(cfg);
  // The rest of the long question must be skipped up to its line end. Otherwise the answer would
  // be read from the remaining Q's.
  WriteFile("JOKES.DAT", question + "\r\n" + answer + "\r\nQ2\r\nA2\r\n");
  RunDoor(true);
  EXPECT_EQ(ReadFileIfAny("LOGON.TXT"),
            Companion(question.substr(0, MaxLineLength), answer.substr(0, MaxLineLength)));
  EXPECT_EQ(FinalText(), "");
}

TEST_F(DoorRun, KeyEndsTheFinalWait) {
  Board();
  console_.KeyAt(300000, CharKey('x'));
  RunDoor(true, seed_);
  // The clock stands exactly where the key was due, so no step before the final wait used any time
  // and the key ended the wait at once.
  EXPECT_EQ(console_.now(), 300000);
  EXPECT_EQ(FinalText(), "");
  ExpectWholeScreenAttr('.');
  EXPECT_TRUE(ReadFileIfAny("LOGON.TXT").has_value());
}

TEST_F(DoorRun, WithoutTheFinalWaitTheRunEndsAtOnce) {
  Board();
  RunDoor(false, seed_);
  // No time at all has passed, while the files are written and the screen is cleared as in a run
  // with the wait.
  EXPECT_EQ(console_.now(), 0);
  EXPECT_EQ(FinalText(), "");
  ExpectWholeScreenAttr('.');
  EXPECT_EQ(ReadFileIfAny("LOGON.RBO"), Template);
}

TEST_F(DoorRun, ControlBytesInAJokeShowAsGlyphsAndAreWrittenUnchanged) {
  Cfg cfg;
  cfg.total = " 1 ";
  Board(cfg);
  const std::string question = "\x1b[2J\x1b[31mRed?\x07";
  // The length is given because of the NUL near the end: 12 bytes, with the "!" behind it. On the
  // screen the NUL shows as a blank, so the row reads "⌂ !".
  const std::string answer = std::string("\x01Tab\there\x7f\x00!", 12);
  WriteFile("JOKES.DAT", question + "\r\n" + answer + "\r\n");
  RunDoor(true, seed_);
  EXPECT_EQ(RowText(console_.LastFrame(), 18), " ░░│←[2J←[31mRed?•" + std::string(60, ' ') + "│ ");
  EXPECT_EQ(RowText(console_.LastFrame(), 22), " ░░│☺Tab○here⌂ !" + std::string(62, ' ') + "│ ");
  // The glyphs exist only on the screen. The file gets the raw bytes, ESC and NUL included.
  EXPECT_EQ(ReadFileIfAny("LOGON.TXT"), Companion(question, answer));
}

TEST_F(DoorRun, LongNames) {
  const std::string name79 = std::string(75, 'L') + ".RBO";
  // The name has 85 characters, and the first 79 are all M, so the cut removes the extension too.
  // The companion then replaces the last four of those 79, giving 75 M and .TXT. Cutting the
  // companion's full name at 79 instead would name the output screen itself.
  const std::string name85 = std::string(81, 'M') + ".RBO";
  const std::string long_bbs = std::string(120, 'B');
  struct Case {
    std::string templ, output, writtenOutput, companion;
  };
  const Case cases[] = {
      {"GRINSC01.RBO", name79, name79, std::string(75, 'L') + ".TXT"},
      // Only the first 79 characters of a name are used, for the output screen and so for
      // the companion beside it (which must never land on the output screen itself).
      {"GRINSC01.RBO", name85, std::string(79, 'M'), std::string(75, 'M') + ".TXT"},
      {std::string(79, 'T') + "IGNORED", "LOGON.RBO", "LOGON.RBO", "LOGON.TXT"},
  };
  for (const Case& c : cases) {
    EmptyFolder();
    Cfg cfg;
    cfg.templ = c.templ;
    cfg.output = c.output;
    cfg.bbs = long_bbs;
    cfg.total = " 1 ";
    Board(cfg);
    // The file is created under the cut name, the one the door is expected to open. For the third
    // case no file with the full name exists.
    WriteFile(c.templ.substr(0, 79), Template);
    ScriptedConsole console;
    RunDoor(true, seed_);
    EXPECT_EQ(FinalText(), "") << c.output;
    EXPECT_EQ(ReadFileIfAny(c.writtenOutput), Template) << c.output;
    // The BBS name is written with all its 120 characters, although its window on the screen is
    // only 46 wide.
    EXPECT_EQ(ReadFileIfAny(c.companion), Companion(Questions[1], Answers[1], long_bbs))
        << c.output;
  }
}

// Once the files are written the run is done: an ending signal or a hang-up during the final
// wait ends it as a key does, and the door ends as it always does, the screen cleared in
// grey on black with the cursor at the top for the shell.
TEST_F(DoorRun, ASignalOrHangUpInTheFinalWaitEndsItAsTheNormalEnd) {
  const struct {
    const char* what;
    std::function<void(ScriptedConsole&)> end;
  } cases[] = {
      {"SIGTERM", [](ScriptedConsole& console) { console.SignalAt(700000, 15); }},
      {"SIGINT", [](ScriptedConsole& console) { console.SignalAt(700000, 2); }},
      {"SIGHUP", [](ScriptedConsole& console) { console.SignalAt(700000, 1); }},
      {"end of input", [](ScriptedConsole& console) { console.CloseInput(); }},
  };
  for (const auto& c : cases) {
    EmptyFolder();
    Board();
    RecordingConsole console;
    c.end(console);
    DoorOutcome outcome;
    ASSERT_NO_THROW(outcome = RunDoor(true, seed_)) << c.what;
    EXPECT_EQ(outcome.error, DoorDone) << c.what;
    EXPECT_LT(console.now(), 2000000) << c.what << ": the wait ended early";
    EXPECT_NE(RowText(console.LastFrame(), 13).find("Picked Joke no."), std::string::npos)
        << c.what << ": the status screen was shown";
    EXPECT_EQ(FinalText(), "") << c.what;
    ExpectWholeScreenAttr('.');
    EXPECT_EQ(TheScreen().cursorRow, 1) << c.what;
    EXPECT_EQ(TheScreen().cursorCol, 1) << c.what;
    EXPECT_EQ(ReadFileIfAny("LOGON.TXT").value_or("").substr(0, 17), "GRINBOX VER. 1.01") << c.what;
  }
}

// Every ending tells the device when its final screen begins: after every frame of the
// status screen (shown in the PC's colours through the final wait), before any frame of the
// screen the door leaves behind, which a terminal then draws once in its own colours. (A
// general error wipes a status screen no wait has presented.)
TEST_F(DoorRun, EveryEndingBeginsItsFinalScreenAfterTheStatusScreen) {
  const struct {
    const char* what;
    std::function<void()> setup;
    int error;
  } cases[] = {
      {"normal end", [] {}, DoorDone},
      {"error 1", [] { fs::remove("GRINV101.CFG"); }, DoorNoSettings},
      {"error 3",
       [] {
         Cfg cfg;
         cfg.total = " 0 ";
         WriteFile("GRINV101.CFG", cfg.Text());
       },
       DoorNoJokes},
      {"general error after the status screen", [] { WriteFile("JOKES.DAT", "Q\r\n"); },
       DoorGeneralError},
  };
  for (const auto& c : cases) {
    EmptyFolder();
    Board();
    c.setup();
    RecordingConsole console;
    EXPECT_EQ(RunDoor(true, seed_).error, c.error) << c.what;
    const int begun = console.finalScreenAt();
    ASSERT_GE(begun, 0) << c.what;
    for (size_t frame = static_cast<size_t>(begun); frame < console.frames.size(); ++frame) {
      EXPECT_EQ(ScreenPlainText(console.frames[frame], true), FinalText()) << c.what;
    }
    if (c.error == DoorDone) {
      ASSERT_GT(begun, 0) << c.what;
      EXPECT_NE(RowText(console.frames[static_cast<size_t>(begun) - 1], 13).find("Picked Joke"),
                std::string::npos)
          << c.what << ": the status screen's last frame came before";
    }
  }
}

TEST_F(DoorRun, SignalPassesThroughAndWritesNothing) {
  Board();
  // The signal is already waiting when the run starts. It must leave RunDoor as an exception and
  // not be turned into the general error, and it must be noticed before the copy.
  console_.Signal(15);
  EXPECT_THROW(RunDoor(true, seed_), ConsoleEnded);
  EXPECT_FALSE(fs::exists("LOGON.RBO"));
}

TEST(DoorPick, PickNumberFormula) {
  struct Case {
    double r;
    float total;
    double n;
  };
  // The largest double below 1 stands for the highest draw, where rounding could push the pick
  // past the total.
  const double justBelowOne = std::nextafter(1.0, 0.0);
  // The expected value is the whole part of r times total, rounded down, plus 1: 0.34 x 3 = 1.02
  // gives 2. Rounding down matters below zero, where -1.5 goes to -2 and gives -1. With 16777216
  // the product must be taken in double, as a float would round it up and give one joke too many.
  const Case cases[] = {
      {0, 3, 1},
      {0.34, 3, 2},
      {justBelowOne, 3, 3},
      {justBelowOne, 1, 1},
      {justBelowOne, 16777216, 16777216},
      {0.5, 1, 1},
      {0.9, 1.5f, 2},
      {0.7, 0.5f, 1},
      {0, -3, 1},
      {0.5, -3, -1},
      {justBelowOne, -3, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PickNumber(c.r, c.total), c.n) << c.r << " x " << c.total;
  }
}

TEST(DoorPick, SeedMixesSubSecondClockAndProcess) {
  EXPECT_EQ(DoorSeed(43200.25, 1234), DoorSeed(43200.25, 1234));
  // Two nodes started in the same instant, and one node a millisecond apart.
  EXPECT_NE(DoorSeed(43200.25, 1234), DoorSeed(43200.25, 1235));
  EXPECT_NE(DoorSeed(43200.25, 1234), DoorSeed(43200.251, 1234));
  // The picks those seeds give differ too, over a handful of nodes.
  std::set<double> picks;
  for (uint64_t pid = 100; pid < 110; ++pid) {
    // Each seed has to be set right before its draw, since Rnd() continues from the state that
    // Randomize() left.
    Randomize(DoorSeed(43200, pid));
    picks.insert(PickNumber(Rnd(), 1000));
  }
  // Ten draws out of 1000 may share a number now and then, so the test asks for more than five
  // different picks and not for ten.
  EXPECT_GT(picks.size(), 5u);
}

TEST(DoorCompanion, NameAndText) {
  struct Case {
    std::string output;
    bool ok;
    std::string name;
  };
  // The name is cut to 79 characters before the last four are replaced, so 90 N give 75 N and
  // .TXT. Names of fewer than four characters are refused, and so is the one with a NUL inside.
  const Case cases[] = {
      {"LOGON.RBO", true, "LOGON.TXT"},
      {"OUTPUT", true, "OU.TXT"},
      {"C:\\BBS\\NEWS.RBO", true, "C:\\BBS\\NEWS.TXT"},
      {"ABCD", true, ".TXT"},
      {"OUT", false, ""},
      {"", false, ""},
      {std::string("AB\0CDEF.RBO", 11), false, ""},
      {std::string(90, 'N'), true, std::string(75, 'N') + ".TXT"},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(CompanionFileName(c.output, name), c.ok) << c.output;
    // The name is looked at only when the call succeeds; after a refusal its content is left open.
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.output;
    }
  }
  Settings s;
  s.BbsName = "Owl";
  s.SysopName = "Ada";
  // The empty answer still gets a line of its own, which keeps the BBS and sysop names on their
  // fixed lines.
  EXPECT_EQ(CompanionFileText(s, "Q?", ""),
            "GRINBOX VER. 1.01\r\nGRINBOX VER. 1.01\r\nGRINBOX VER. 1.01\r\n\r\nQ?\r\n\r\n"
            "Owl\r\nAda\r\n");
}

// The lines for a log name the board folder, safely shown, and carry the time where given.
TEST(DoorLog, LinesNameTheFolderAndTheTime) {
  EXPECT_EQ(DoorLogLine("", "/srv/bbs/owl", "template GRINSC1.RBO: file not found"),
            "GRINV101: /srv/bbs/owl: template GRINSC1.RBO: file not found");
  EXPECT_EQ(DoorLogLine("2026-12-21 05:34:22 +0000", "/srv/bbs/owl", "x: y"),
            "2026-12-21 05:34:22 +0000 GRINV101: /srv/bbs/owl: x: y");
  EXPECT_EQ(DoorLogLine("",
                        "/srv/\x1b]0;x\x07"
                        "bbs",
                        "x: y"),
            "GRINV101: /srv/?]0;x?bbs: x: y");
  EXPECT_EQ(DoorLogLine("", "", "x: y"), "GRINV101: x: y");
  const std::string time = LogTime(std::time(nullptr));
  ASSERT_EQ(time.size(), 25u) << time;
  for (size_t i = 0; i < time.size(); ++i) {
    const char c = time[i];
    const char shape = "dddd-dd-dd dd:dd:dd sdddd"[i];
    if (shape == 'd') {
      EXPECT_TRUE(c >= '0' && c <= '9') << time;
    } else if (shape == 's') {
      EXPECT_TRUE(c == '+' || c == '-') << time;
    } else {
      EXPECT_EQ(c, shape) << time;
    }
  }
}

#ifndef _WIN32
// The local time and its offset, across a year's end on either side of universal time.
TEST(DoorLog, TheTimeIsLocalWithItsOffset) {
  const char* const saved = std::getenv("TZ");
  const std::string before = saved != nullptr ? saved : "";
  const std::time_t newYear2027 = 1798761600;  // 2027-01-01 00:00:00 UTC
  const struct {
    const char* tz;
    const char* time;
  } cases[] = {
      {"UTC0", "2027-01-01 00:00:00 +0000"},
      {"IST-5:30", "2027-01-01 05:30:00 +0530"},
      {"NST3:30", "2026-12-31 20:30:00 -0330"},
      {"LINT-14", "2027-01-01 14:00:00 +1400"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(LogTime(newYear2027), c.time) << c.tz;
  }
  if (saved != nullptr) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
#endif

TEST(DoorGeneralError, TextMatchesTheScreen) {
  ScriptedConsole console;
  GeneralErrorExit();
  // GeneralErrorText() ends with a line break that the screen text lacks, so one is added before
  // comparing.
  EXPECT_EQ(ScreenPlainText(TheScreen(), true) + "\n", GeneralErrorText());
}

}  // namespace
