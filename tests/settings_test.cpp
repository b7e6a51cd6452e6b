// The Settings record, GRINV101.CFG, and picking, appending and counting jokes.
#include "settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "doserror.h"
#include "fileidentity.h"
#include "jokedb.h"
#include "linereader.h"
#include "scoped_process.h"
#include "test_files.h"
#include "writerlock.h"

namespace {

// Each test runs in a fresh temporary folder, which is also the current directory.
class JokeFileTest : public TempFolderTest {
 protected:
  JokeFileTest() : TempFolderTest("grinbox-settings") {}
};

std::string Shades(size_t count) {
  return std::string(count, '\xB0');
}

TEST(Placeholder, IsARunOfLightShadesOfExactlyThatLength) {
  EXPECT_EQ(Placeholder(BbsNamePlaceholderLength), Shades(33));
  EXPECT_EQ(Placeholder(JokeDatabasePlaceholderLength), Shades(28));
  EXPECT_EQ(Placeholder(SysopNamePlaceholderLength), Shades(29));
  const struct {
    std::string value;
    int length;
    bool placeholder;
  } cases[] = {
      {Shades(33), 33, true},           {Shades(28), 28, true},
      {Shades(29), 29, true},           {Shades(32), 33, false},
      {Shades(34), 33, false},          {Shades(29), 28, false},
      {Shades(28) + " ", 28, false},    {"", 29, false},
      {Shades(32) + "\xB1", 33, false}, {std::string(33, ' '), 33, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlaceholder(c.value, c.length), c.placeholder) << c.value.size() << " " << c.length;
  }
}

TEST(FormatNumber, SignDigitsAndOneBlank) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, " 0 "},
      {-0.0, " 0 "},
      {1, " 1 "},
      {42, " 42 "},
      {150, " 150 "},
      {-3, "-3 "},
      {9999999, " 9999999 "},
      {10000000, " 10000000 "},
      {16777216, " 16777216 "},
      {123456792, " 123456792 "},
      {2.5, " 2.5 "},
      {-0.25, "-0.25 "},
      {static_cast<float>(0.1), " 0.1 "},
      {1.0 / 3.0, " 0.3333333 "},
      {static_cast<double>(FLT_MAX), " 3.4028235e+38 "},
      {std::numeric_limits<double>::quiet_NaN(), " 0 "},
      {std::numeric_limits<double>::infinity(), " 0 "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

// Line 5 as the door reads it, and whether it holds a number at all (the board check's
// "no number" finding): 0 and a number that underflows to 0 are numbers, a word is none.
TEST(ParseNumber, LongestLeadingNumberAfterBlanks) {
  const struct {
    const char* line;
    float value;
    bool number;
  } cases[] = {
      {"0", 0, true},
      {" -0.0e1", 0, true},
      {" 42 ", 42, true},
      {"42", 42, true},
      {" 150 ", 150, true},
      {"-3", -3, true},
      {"-3 ", -3, true},
      {"+7", 7, true},
      {"1e3", 1000, true},
      {"1E3", 1000, true},
      {"2.5e-1", 0.25f, true},
      {".5", 0.5f, true},
      {"5.", 5, true},
      {"1e", 1, true},
      {"1e+", 1, true},
      {"1.5.3", 1.5f, true},
      {"12abc", 12, true},
      {" \t 9 jokes", 9, true},
      {"", 0, false},
      {"   ", 0, false},
      {"abc", 0, false},
      {"-", 0, false},
      {".", 0, false},
      {"- 5", 0, false},
      {"inf", 0, false},
      {"-inf", 0, false},
      {"infinity", 0, false},
      {"nan", 0, false},
      {"NaN", 0, false},
      {"0x10", 0, true},
      {"1e999", FLT_MAX, true},
      {"-1e999", -FLT_MAX, true},
      {"1e39", FLT_MAX, true},
      {"1e-999", 0, true},
      {"16777217", 16777216, true},
  };
  for (const auto& c : cases) {
    const float value = ParseNumber(c.line);
    EXPECT_EQ(value, c.value) << '"' << c.line << '"';
    EXPECT_TRUE(std::isfinite(value)) << c.line;
    EXPECT_EQ(HoldsNumber(c.line), c.number) << '"' << c.line << '"';
  }
}

TEST(ParseNumber, ReadsBackEveryWholeNumberFormatNumberWrites) {
  const float values[] = {0,        1,        -1,      150,          8388607,       8388608,
                          16777216, 16777218, 1e7f,    123456789.0f, 2147483648.0f, 1e15f,
                          1e16f,    3e20f,    FLT_MAX, -FLT_MAX,     0.5f,          0.1f};
  for (const float value : values) {
    EXPECT_EQ(ParseNumber(FormatNumber(value)), value) << FormatNumber(value);
  }
}

TEST(DefaultSettings, FileTextByteForByte) {
  const std::string expected =
      Shades(33) + "\r\n" + Shades(28) + "\r\n" + Shades(29) + "\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n";
  EXPECT_EQ(SettingsFileText(DefaultSettings()), expected);
}

TEST_F(JokeFileTest, SettingsRoundTrip) {
  Settings settings;
  settings.BbsName = "The \"Grin\", Box";
  settings.JokeDatabase = "JOKES\\ALL.DAT";
  settings.SysopName = "";
  settings.TemplateScreen = "GRINSC01.RBO\r";
  settings.TotalJokes = 150;
  settings.OutputScreen = "\xC9\xCD LOGON.RBO";
  ASSERT_EQ(WriteSettings(SettingsFileName, settings), 0);
  EXPECT_EQ(ReadFile(SettingsFileName),
            "The \"Grin\", Box\r\nJOKES\\ALL.DAT\r\n\r\nGRINSC01.RBO\r\r\n 150 \r\n"
            "\xC9\xCD LOGON.RBO\r\n");
  Settings again;
  ASSERT_TRUE(ReadSettings(SettingsFileName, again).ok());
  EXPECT_EQ(again.BbsName, settings.BbsName);
  EXPECT_EQ(again.JokeDatabase, settings.JokeDatabase);
  EXPECT_EQ(again.SysopName, settings.SysopName);
  EXPECT_EQ(again.TemplateScreen, settings.TemplateScreen);
  EXPECT_EQ(again.TotalJokes, 150);
  EXPECT_EQ(again.OutputScreen, settings.OutputScreen);

  // Writing again replaces the whole file.
  ASSERT_EQ(WriteSettings(SettingsFileName, DefaultSettings()), 0);
  EXPECT_EQ(ReadFile(SettingsFileName), SettingsFileText(DefaultSettings()));
}

TEST_F(JokeFileTest, ReadSettingsTakesFilesWrittenElsewhere) {
  // LF-only line ends, a last line without one, and a line 5 with something after it.
  WriteFile("A.CFG", "BBS\nJOKES.DAT\nSYSOP\nGRINSC02.RBO\n  42 jokes\nLOGON.RBO");
  Settings settings;
  ASSERT_TRUE(ReadSettings("A.CFG", settings).ok());
  EXPECT_EQ(settings.BbsName, "BBS");
  EXPECT_EQ(settings.TemplateScreen, "GRINSC02.RBO");
  EXPECT_EQ(settings.TotalJokes, 42);
  EXPECT_EQ(settings.OutputScreen, "LOGON.RBO");

  WriteFile("B.CFG", "1\r\n2\r\n3\r\n4\r\nlots\r\n6\r\n7\r\n");
  ASSERT_TRUE(ReadSettings("B.CFG", settings).ok());
  EXPECT_EQ(settings.TotalJokes, 0);
  EXPECT_EQ(settings.OutputScreen, "6");
}

// What Notepad leaves: a byte-order mark is skipped; blanks after a name stay in the record
// (the editor shows and saves them as stored) and only the file routines drop them.
TEST_F(JokeFileTest, ReadSettingsSkipsAByteOrderMarkAndKeepsEveryOtherByte) {
  WriteFile("N.CFG",
            "\xEF\xBB\xBFMy BBS\r\nJOKES.DAT \r\nAda \r\nGRINSC01.RBO  \r\n 3 \r\n"
            "LOGON.RBO \r\n");
  Settings settings;
  ASSERT_TRUE(ReadSettings("N.CFG", settings).ok());
  EXPECT_EQ(settings.BbsName, "My BBS");
  EXPECT_EQ(settings.JokeDatabase, "JOKES.DAT ");
  EXPECT_EQ(settings.SysopName, "Ada ");
  EXPECT_EQ(settings.TemplateScreen, "GRINSC01.RBO  ");
  EXPECT_EQ(settings.TotalJokes, 3);
  EXPECT_EQ(settings.OutputScreen, "LOGON.RBO ");
  EXPECT_EQ(SettingsFileText(settings).substr(0, 8), "My BBS\r\n") << "no mark is written";

  // Only a whole mark at the very start is skipped.
  WriteFile("M.CFG", "\xEF\xBBMy BBS\r\nJ\r\nS\r\nT\r\n 1 \r\nO\r\n");
  ASSERT_TRUE(ReadSettings("M.CFG", settings).ok());
  EXPECT_EQ(settings.BbsName, "\xEF\xBBMy BBS");
  WriteFile("L.CFG", "\xEF\xBB\xBF\xEF\xBB\xBFX\r\nJ\r\nS\r\nT\r\n 1 \r\nO\r\n");
  ASSERT_TRUE(ReadSettings("L.CFG", settings).ok());
  EXPECT_EQ(settings.BbsName, "\xEF\xBB\xBFX");
}

// A file that cannot be read to its sixth line comes back as a value: its state, the
// DosError of the open or read, and the words for a message; the record stays untouched.
TEST_F(JokeFileTest, ShortOrUnreadableSettingsFileFails) {
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "has only 0 lines"},
      {"1", "has only 1 line"},
      {"1\r\n2\r\n3\r\n4\r\n 5 \r\n", "has only 5 lines"},
      {"1\r\n2\r\n3\r\n4\r\n 5 \r\n\r", ""},  // a lone CR is a sixth line
  };
  for (const auto& c : cases) {
    WriteFile(SettingsFileName, c.bytes);
    Settings settings = DefaultSettings();
    const SettingsRead read = ReadSettings(SettingsFileName, settings);
    const bool whole = std::string(c.reason).empty();
    EXPECT_EQ(read.state, whole ? SettingsFileState::Read : SettingsFileState::Short) << c.bytes;
    EXPECT_EQ(read.error, DosOk) << c.bytes;
    EXPECT_EQ(read.reason, c.reason) << c.bytes;
    if (!whole) {
      EXPECT_EQ(SettingsFileText(settings), SettingsFileText(DefaultSettings()));
    }
  }
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  WriteFile("LOCKED.CFG", SettingsFileText(DefaultSettings()));
  ASSERT_EQ(chmod("LOCKED.CFG", 0), 0);
  const struct {
    const char* name;
    SettingsFileState state;
    int error;
    const char* reason;
  } files[] = {
      {"MISSING.CFG", SettingsFileState::Missing, DosFileNotFound, "file not found"},
      {"NOFOLDER/GRINV101.CFG", SettingsFileState::Missing, DosPathNotFound, "path not found"},
      {"FOLDER", SettingsFileState::Unreadable, DosAccessDenied, "is a folder, not a file"},
      {"LOCKED.CFG", SettingsFileState::Unreadable, DosAccessDenied, "access denied"},
  };
  for (const auto& c : files) {
    // Root reads a file whatever its permission bits say.
    if (std::string_view(c.name) == "LOCKED.CFG" && geteuid() == 0) continue;
    Settings settings = DefaultSettings();
    const SettingsRead read = ReadSettings(c.name, settings);
    EXPECT_EQ(read.state, c.state) << c.name;
    EXPECT_EQ(read.error, c.error) << c.name;
    EXPECT_EQ(read.reason, c.reason) << c.name;
    EXPECT_EQ(SettingsFileText(settings), SettingsFileText(DefaultSettings())) << c.name;
  }
}

// A settings file that is no regular file is refused at once: a pipe without a writer
// would hang the reader, a link to an endless device would never end.
TEST_F(JokeFileTest, SettingsFileThatIsNoFileIsRefused) {
#ifndef _WIN32  // named pipes, /dev and links to devices are POSIX files
  ASSERT_EQ(mkfifo("PIPE.CFG", 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", "ZERO.CFG"), 0);
  for (const char* name : {"PIPE.CFG", "ZERO.CFG", "/dev/zero", "/dev/null", "/dev/tty"}) {
#else
  // Windows gives its devices a name in every folder, and its pipes names of their own.
  for (const char* name : {"NUL", "CON", "aux.cfg", "C:\\BBS\\COM1", "\\\\.\\pipe\\grinbox-none"}) {
#endif
    Settings settings = DefaultSettings();
    const SettingsRead read = ReadSettings(name, settings);
    EXPECT_EQ(read.state, SettingsFileState::Unreadable) << name;
    EXPECT_FALSE(read.reason.empty()) << name;
    EXPECT_EQ(SettingsFileText(settings), SettingsFileText(DefaultSettings())) << name;
  }
}

// Each line is read up to the line reader's limit, the rest of an over-long line passed
// over, so the following settings are still the right ones.
TEST_F(JokeFileTest, OverLongSettingsLinesAreCut) {
  const std::string huge(3 * 1024 * 1024, 'B');
  WriteFile(SettingsFileName, huge + "\r\nJOKES.DAT\r\n" + huge + "S\r\nGRINSC01.RBO\r\n 7" +
                                  std::string(10000, ' ') + "x\r\nLOGON.RBO\r\n");
  Settings settings;
  ASSERT_TRUE(ReadSettings(SettingsFileName, settings).ok());
  EXPECT_EQ(settings.BbsName, huge.substr(0, MaxLineLength));
  EXPECT_EQ(settings.JokeDatabase, "JOKES.DAT");
  EXPECT_EQ(settings.SysopName, huge.substr(0, MaxLineLength));
  EXPECT_EQ(settings.TemplateScreen, "GRINSC01.RBO");
  EXPECT_EQ(settings.TotalJokes, 7);
  EXPECT_EQ(settings.OutputScreen, "LOGON.RBO");
  // A file of one endless line is a file of one line.
  WriteFile(SettingsFileName, huge + huge);
  const SettingsRead read = ReadSettings(SettingsFileName, settings);
  EXPECT_EQ(read.state, SettingsFileState::Short);
  EXPECT_EQ(read.reason, "has only 1 line");
}

// The door's reader of the settings file gives what ReadSettings gives for any file, on
// either side of the size it reads in one go, tells a missing file from one that cannot be
// read, and holds the file it read.
TEST_F(JokeFileTest, DoorsSettingsReaderReadsAsReadSettingsDoes) {
  const std::string six = "BBS\r\nJOKES.DAT\r\nSysop\r\nT.RBO\r\n 12 \r\nLOGON.RBO";
  const size_t wholeRead = 64 * 1024;
  std::vector<std::string> files = {"", "1\r\n2\r\n3\r\n4\r\n 5 \r\n", six, six + "\r\n",
                                    "\xEF\xBB\xBF" + six + "\r\nmore\r\n"};
  // A long first line puts the file's end just before, at and just after that size.
  for (const size_t size : {wholeRead - 1, wholeRead, wholeRead + 1, 3 * wholeRead}) {
    files.push_back(std::string(size - six.size() - 2, 'B') + "\r\n" + six);
  }
  for (const std::string& bytes : files) {
    WriteFile(SettingsFileName, bytes);
    Settings expected = DefaultSettings(), got = DefaultSettings();
    const SettingsRead wanted = ReadSettings(SettingsFileName, expected);
    HeldIdentity held;
    const SettingsRead read = ReadSettingsFile(SettingsFileName, got, held);
    EXPECT_EQ(read.state, wanted.state) << bytes.size();
    EXPECT_EQ(read.error, wanted.error) << bytes.size();
    EXPECT_EQ(read.reason, wanted.reason) << bytes.size();
    EXPECT_EQ(SettingsFileText(got), SettingsFileText(expected)) << bytes.size();
    EXPECT_TRUE(SameFile(held.identity(), IdentifyFile(SettingsFileName))) << bytes.size();
  }
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
#ifndef _WIN32
  // A named pipe is refused without being opened, so no writer is waited for.
  ASSERT_EQ(mkfifo("PIPE.CFG", 0644), 0);
#endif
  const struct {
    const char* name;
    SettingsFileState state;
    int error;
  } cases[] = {
      {"MISSING.CFG", SettingsFileState::Missing, DosFileNotFound},
      {"NOFOLDER/GRINV101.CFG", SettingsFileState::Missing, DosPathNotFound},
      {"FOLDER", SettingsFileState::Unreadable, DosAccessDenied},
#ifndef _WIN32
      {"PIPE.CFG", SettingsFileState::Unreadable, DosAccessDenied},
#endif
  };
  for (const auto& c : cases) {
    Settings settings;
    HeldIdentity held;
    const SettingsRead read = ReadSettingsFile(c.name, settings, held);
    EXPECT_EQ(read.state, c.state) << c.name;
    EXPECT_EQ(read.error, c.error) << c.name;
    EXPECT_EQ(read.reason, OpenFailureText(c.name, c.error)) << c.name;
  }
}

// A count is stored as itself while single precision holds it, else as the nearest value
// below it: never a joke more than the database holds.
TEST(TotalJokesFor, NeverMoreThanTheCount) {
  const struct {
    uint64_t jokes;
    float total;
  } cases[] = {
      {0, 0.0f},
      {1, 1.0f},
      {16777215, 16777215.0f},
      {16777216, 16777216.0f},
      {16777217, 16777216.0f},
      {16777218, 16777218.0f},
      {16777219, 16777218.0f},
      {16777220, 16777220.0f},
      {33554435, 33554432.0f},
      {1000000001, 1000000000.0f},
      {18446744073709551615ull, 18446742974197923840.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TotalJokesFor(c.jokes), c.total) << c.jokes;
    EXPECT_LE(static_cast<long double>(TotalJokesFor(c.jokes)), static_cast<long double>(c.jokes));
  }
  // And as line 5 says it.
  EXPECT_EQ(FormatNumber(TotalJokesFor(16777219)), " 16777218 ");
}

TEST_F(JokeFileTest, WriteSettingsFailsWithoutTouchingTheOldFile) {
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  EXPECT_EQ(WriteSettings("FOLDER", DefaultSettings()), DosAccessDenied);
  EXPECT_EQ(WriteSettings("NOFOLDER/GRINV101.CFG", DefaultSettings()), DosPathNotFound);
}

TEST_F(JokeFileTest, WriteSettingsIntoAReadOnlyFolderIsDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: permissions are not enforced";
  ASSERT_EQ(mkdir("LOCKED", 0755), 0);
  WriteFile("LOCKED/GRINV101.CFG", "old");
  ASSERT_EQ(chmod("LOCKED", 0555), 0);
  EXPECT_EQ(WriteSettings("LOCKED/GRINV101.CFG", DefaultSettings()), DosAccessDenied);
  EXPECT_EQ(ReadFile("LOCKED/GRINV101.CFG"), "old");
}

// Seven lines: three jokes, and a seventh line that is never a joke.
const char* const SevenLines = "Q1\r\nA1\r\nQ2\r\nA2\r\nQ3\r\nA3\r\nQ4\r\n";

TEST_F(JokeFileTest, PickJokeReadsLinesTwoNMinusOneAndTwoN) {
  WriteFile("JOKES.DAT", SevenLines);
  WriteFile("BLANK.DAT", "\r\nQ1\r\nA1\r\nQ2\r\n");
  WriteFile("LF.DAT", "Q1\nA1\nQ2\nA2");
  const struct {
    const char* database;
    int64_t n;
    bool picked;
    const char* question;
    const char* answer;
  } cases[] = {
      {"JOKES.DAT", 1, true, "Q1", "A1"},
      {"JOKES.DAT", 2, true, "Q2", "A2"},
      {"JOKES.DAT", 3, true, "Q3", "A3"},
      {"JOKES.DAT", 4, false, "", ""},
      {"JOKES.DAT", 1000000, false, "", ""},
      {"JOKES.DAT", std::numeric_limits<int64_t>::max(), false, "", ""},
      {"JOKES.DAT", 0, true, "", ""},
      {"JOKES.DAT", -5, true, "", ""},
      {"BLANK.DAT", 1, true, "", "Q1"},
      {"BLANK.DAT", 2, true, "A1", "Q2"},
      {"LF.DAT", 2, true, "Q2", "A2"},
      {"MISSING.DAT", 0, false, "", ""},
      {"MISSING.DAT", 1, false, "", ""},
  };
  for (const auto& c : cases) {
    std::string question = "old", answer = "old";
    EXPECT_EQ(PickJoke(c.database, c.n, question, answer), c.picked) << c.database << c.n;
    if (c.picked) {
      EXPECT_EQ(question, c.question) << c.database << " " << c.n;
      EXPECT_EQ(answer, c.answer) << c.database << " " << c.n;
    }
  }
}

TEST_F(JokeFileTest, PickJokeFarIntoALargeDatabase) {
  std::string bytes;
  for (int joke = 1; joke <= 30000; ++joke) {
    bytes += "Question " + std::to_string(joke) + "\r\nAnswer " + std::to_string(joke) + "\r\n";
  }
  WriteFile("JOKES.DAT", bytes);
  for (const int64_t n : {1, 9999, 17000, 30000}) {
    std::string question, answer;
    ASSERT_TRUE(PickJoke("JOKES.DAT", n, question, answer)) << n;
    EXPECT_EQ(question, "Question " + std::to_string(n));
    EXPECT_EQ(answer, "Answer " + std::to_string(n));
  }
  std::string question, answer;
  EXPECT_FALSE(PickJoke("JOKES.DAT", 30001, question, answer));
}

TEST_F(JokeFileTest, CreateJokeDatabaseMakesAnEmptyFileOnce) {
  ASSERT_EQ(CreateJokeDatabase("JOKES.DAT"), 0);
  EXPECT_EQ(ReadFile("JOKES.DAT"), "");
  WriteFile("JOKES.DAT", SevenLines);
  ASSERT_EQ(CreateJokeDatabase("JOKES.DAT"), 0);
  EXPECT_EQ(ReadFile("JOKES.DAT"), SevenLines);
  EXPECT_EQ(CreateJokeDatabase(""), DosFileNotFound);
  EXPECT_EQ(CreateJokeDatabase("NOFOLDER/JOKES.DAT"), DosPathNotFound);
}

TEST_F(JokeFileTest, AppendJokeAddsTwoWholeLines) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "Why?\r\nBecause.\r\n"},
      {"Q1\r\nA1\r\n", "Q1\r\nA1\r\nWhy?\r\nBecause.\r\n"},
      {"Q1\nA1\n", "Q1\nA1\nWhy?\r\nBecause.\r\n"},
      // A last line without a line end is ended first instead of being glued on.
      {"Q1\r\nA1", "Q1\r\nA1\r\nWhy?\r\nBecause.\r\n"},
      // A last line cut after its CR gets its LF alone, never a second CR.
      {"Q1\r\nA1\r", "Q1\r\nA1\r\nWhy?\r\nBecause.\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile("JOKES.DAT", c.before);
    ASSERT_EQ(AppendJoke("JOKES.DAT", "Why?", "Because."), 0) << c.before;
    EXPECT_EQ(ReadFile("JOKES.DAT"), c.after) << c.before;
  }
  std::string question, answer;
  ASSERT_TRUE(PickJoke("JOKES.DAT", 2, question, answer));
  EXPECT_EQ(question, "Why?");
  EXPECT_EQ(answer, "Because.");
}

TEST_F(JokeFileTest, AppendJokeCreatesAMissingDatabase) {
  ASSERT_EQ(AppendJoke("NEW.DAT", "Q", ""), 0);
  EXPECT_EQ(ReadFile("NEW.DAT"), "Q\r\n\r\n");
}

TEST_F(JokeFileTest, AppendJokeFailuresWriteNothing) {
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  EXPECT_EQ(AppendJoke("", "Q", "A"), DosFileNotFound);
  EXPECT_EQ(AppendJoke("NOFOLDER/JOKES.DAT", "Q", "A"), DosPathNotFound);
  EXPECT_EQ(ReadFile("NOFOLDER/JOKES.DAT"), "<missing>");
  EXPECT_EQ(AppendJoke("FOLDER", "Q", "A"), DosAccessDenied);

#ifndef _WIN32  // Windows has no file-size limit to cut a write short with
  // A write cut short (a full disk) is taken back: never a question without its answer.
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\n");
  const int result = [] {
    const FileSizeCap cap(12);
    return AppendJoke("JOKES.DAT", "A long question", "An answer");
  }();
  EXPECT_NE(result, 0);
  EXPECT_EQ(ReadFile("JOKES.DAT"), "Q1\r\nA1\r\n");
#endif
}

TEST_F(JokeFileTest, CountJokeLinesAndJokes) {
  const struct {
    std::string bytes;
    uint64_t lines;
    uint64_t jokes;
  } cases[] = {
      {"", 0, 0},
      {"Q", 1, 0},
      {"Q\r\n", 1, 0},
      {"Q\r\nA\r\n", 2, 1},
      {"Q\r\nA\r\nQ", 3, 1},
      {SevenLines, 7, 3},
      {std::string(SevenLines) + "A4\r\n", 8, 4},
      {"\r\n\r\n\r\n", 3, 1},
      {"\r\r\r", 1, 0},
      {"Q\nA\nQ\nA", 4, 2},
      {std::string("Q\0\r\nA\0", 6), 2, 1},
  };
  for (const auto& c : cases) {
    WriteFile("JOKES.DAT", c.bytes);
    uint64_t lines = 99;
    ASSERT_TRUE(CountJokeLines("JOKES.DAT", lines, nullptr)) << c.bytes;
    EXPECT_EQ(lines, c.lines) << c.bytes;
    EXPECT_EQ(JokesForLines(lines), c.jokes) << c.bytes;
    // The last joke counted is the last one the picker finds.
    std::string question, answer;
    if (c.jokes > 0) {
      EXPECT_TRUE(PickJoke("JOKES.DAT", static_cast<int64_t>(c.jokes), question, answer));
    }
    EXPECT_FALSE(PickJoke("JOKES.DAT", static_cast<int64_t>(c.jokes) + 1, question, answer));
  }
  uint64_t lines = 99;
  EXPECT_FALSE(CountJokeLines("MISSING.DAT", lines, nullptr));
  EXPECT_EQ(lines, 0u);
}

TEST_F(JokeFileTest, CountJokeLinesUnwindsWhenProgressThrows) {
  std::string bytes;
  for (int line = 0; line < 50000; ++line) bytes += "Why did the chicken cross the road?\r\n";
  WriteFile("JOKES.DAT", bytes);
  uint64_t lines = 0;
  uint64_t lastReport = 0;
  ASSERT_TRUE(CountJokeLines("JOKES.DAT", lines, [&](uint64_t soFar) { lastReport = soFar; }));
  EXPECT_EQ(lines, 50000u);
  EXPECT_EQ(lastReport, 50000u);

  struct F10 {};
  const size_t before = OpenDescriptors();
  EXPECT_THROW(CountJokeLines("JOKES.DAT", lines, [](uint64_t) { throw F10{}; }), F10);
  EXPECT_EQ(OpenDescriptors(), before);
  ASSERT_EQ(AppendJoke("JOKES.DAT", "Q", "A"), 0);
  ASSERT_TRUE(CountJokeLines("JOKES.DAT", lines, nullptr));
  EXPECT_EQ(lines, 50002u);
}

// The settings as the six lines of a file.
Settings SettingsOf(const char* bbs, const char* database, const char* sysop, float total) {
  return Settings{bbs, database, sysop, "GRINSC01.RBO", total, "LOGON.RBO"};
}

// The editor writes the fields the sysop changed over what the file holds at the save, so a
// total that another program saved while the editor was open survives, and the sysop's
// edits win over the file's.
TEST_F(JokeFileTest, TheEditorsSaveKeepsWhatAnotherSaverChangedMeanwhile) {
  struct Case {
    const char* name;
    Settings loaded, edited, meanwhile, saved;
  };
  const Settings start = SettingsOf("BBS", "JOKES.DAT", "Sysop", 10);
  const std::vector<Case> cases = {
      {"a total saved meanwhile, a name edited", start,
       SettingsOf("New BBS", "JOKES.DAT", "Sysop", 10), SettingsOf("BBS", "JOKES.DAT", "Sysop", 12),
       SettingsOf("New BBS", "JOKES.DAT", "Sysop", 12)},
      {"the sysop's recount wins over the file's", start,
       SettingsOf("BBS", "JOKES.DAT", "Sysop", 11), SettingsOf("BBS", "JOKES.DAT", "Sysop", 12),
       SettingsOf("BBS", "JOKES.DAT", "Sysop", 11)},
      {"nothing edited: the file stays", start, start, SettingsOf("BBS", "OTHER.DAT", "Op", 3),
       SettingsOf("BBS", "OTHER.DAT", "Op", 3)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(WriteSettings("GRINV101.CFG", c.meanwhile), DosOk);
    EXPECT_EQ(SaveEditedSettings("GRINV101.CFG", c.loaded, c.edited), DosOk) << c.name;
    EXPECT_EQ(ReadFile("GRINV101.CFG"), SettingsFileText(c.saved)) << c.name;
  }
  // A file that is gone, or no longer readable as settings, gets the whole edited record.
  for (const char* meanwhile : {"", "only\r\ntwo lines\r\n"}) {
    std::remove("GRINV101.CFG");
    if (*meanwhile != '\0') WriteFile("GRINV101.CFG", meanwhile);
    const Settings edited = SettingsOf("New BBS", "JOKES.DAT", "Sysop", 10);
    EXPECT_EQ(SaveEditedSettings("GRINV101.CFG", start, edited), DosOk);
    EXPECT_EQ(ReadFile("GRINV101.CFG"), SettingsFileText(edited));
  }
}

#ifndef _WIN32  // symbolic links that any user may make
// A settings file that nodes share through a link is written through it; a link to no file
// is followed only into the board folder, so root never makes a file outside it.
TEST_F(JokeFileTest, TheEditorsSaveMakesNoSettingsFileThroughALinkOutOfTheBoard) {
  const std::filesystem::path outside = std::filesystem::path(folder()).concat("-outside");
  ASSERT_TRUE(std::filesystem::create_directory(outside));
  const std::string nowhere = (outside / "GRINV101.CFG").string();
  const Settings edited = SettingsOf("New BBS", "JOKES.DAT", "Sysop", 10);
  ASSERT_EQ(symlink(nowhere.c_str(), "GRINV101.CFG"), 0);
  EXPECT_EQ(SaveEditedSettings("GRINV101.CFG", edited, edited), DosAccessDenied);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // The nodes' one settings file, outside the board, is written through the link.
  const Settings shared = SettingsOf("BBS", "JOKES.DAT", "Sysop", 10);
  WriteFile(nowhere, SettingsFileText(shared));
  EXPECT_EQ(SaveEditedSettings("GRINV101.CFG", shared, edited), DosOk);
  EXPECT_EQ(ReadFile(nowhere), SettingsFileText(edited));
  std::filesystem::remove_all(outside);
  // A link to no file inside the board folder makes it there, and the link stays.
  ASSERT_EQ(unlink("GRINV101.CFG"), 0);
  ASSERT_TRUE(std::filesystem::create_directory("shared"));
  ASSERT_EQ(symlink("shared/GRINV101.CFG", "GRINV101.CFG"), 0);
  EXPECT_EQ(SaveEditedSettings("GRINV101.CFG", edited, edited), DosOk);
  EXPECT_EQ(ReadFile("shared/GRINV101.CFG"), SettingsFileText(edited));
  EXPECT_TRUE(std::filesystem::is_symlink("GRINV101.CFG"));
}
#endif

TEST_F(JokeFileTest, UpdatingTheSettingsFileReadsItAgainUnderItsLock) {
  ASSERT_EQ(WriteSettings("GRINV101.CFG", SettingsOf("BBS", "JOKES.DAT", "Sysop", 10)), DosOk);
  EXPECT_EQ(
      UpdateSettingsFile("GRINV101.CFG", [](Settings& settings) { settings.TotalJokes = 11; }),
      DosOk);
  EXPECT_EQ(ReadFile("GRINV101.CFG"),
            SettingsFileText(SettingsOf("BBS", "JOKES.DAT", "Sysop", 11)));
  EXPECT_EQ(ReadFile("GRINV101.LCK"), "");
  // While another saver holds the lock, nothing is written.
  WriterLock other;
  ASSERT_EQ(other.Hold("GRINV101.LCK", LockOpen::Existing), DosOk);
  EXPECT_EQ(
      UpdateSettingsFile("GRINV101.CFG", [](Settings& settings) { settings.TotalJokes = 12; }),
      DosLockViolation);
  EXPECT_EQ(ReadFile("GRINV101.CFG"),
            SettingsFileText(SettingsOf("BBS", "JOKES.DAT", "Sysop", 11)));
  other.Release();
  std::remove("GRINV101.CFG");
  EXPECT_EQ(UpdateSettingsFile("GRINV101.CFG", [](Settings&) {}), DosFileNotFound);
  EXPECT_EQ(ReadFileIfAny("GRINV101.CFG"), std::nullopt);
}

TEST(SettingsLockName, TheSettingsNameWithTheExtensionLck) {
  EXPECT_EQ(SettingsLockName("GRINV101.CFG"), "GRINV101.LCK");
  EXPECT_EQ(SettingsLockName("board.d/SETTINGS"), "board.d/SETTINGS.LCK");
  EXPECT_EQ(SettingsLockName("../a.b/C.CFG"), "../a.b/C.LCK");
}

// The mode file's lock on Windows is named the same way from a Windows path.
TEST(LockFileBeside, TheExtensionChangedInTheSameFolderOnEitherSystemsPaths) {
  const struct {
    const char* name;
    const char* lock;
  } cases[] = {
      {"C:\\BBS\\GRINPICK.DAT", "C:\\BBS\\GRINPICK.LCK"},
      {"C:PICK", "C:PICK.LCK"},
      {"a.b\\C", "a.b\\C.LCK"},
      {"a.b/C", "a.b/C.LCK"},
  };
  for (const auto& c : cases) EXPECT_EQ(LockFileBeside(c.name), c.lock) << c.name;
}

}  // namespace
