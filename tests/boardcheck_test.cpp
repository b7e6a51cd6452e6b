// GRINJOKE's check of a whole board: a table of broken boards, each finding on the right line
// of GRINV101.CFG with what the door would do.
#include "boardcheck.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// The six lines of a good board, changed by each case.
struct Lines {
  // The defaults match the files the test writes: JOKES.DAT holds four lines, two jokes, as the
  // total says. The blanks around the 2 are deliberate, since the Good case expects no finding for
  // them.
  std::string bbs = "Night Owl BBS", database = "JOKES.DAT", sysop = "Ada Sysop",
              templ = "GRINSC01.RBO", total = " 2 ", output = "LOGON.RBO";
  std::string Text() const {
    return bbs + "\r\n" + database + "\r\n" + sysop + "\r\n" + templ + "\r\n" + total + "\r\n" +
           output + "\r\n";
  }
};

// One finding expected: its line and a piece of its text.
struct Expected {
  // Counted from 1, as in the settings file.
  uint64_t line;
  const char* piece;
};

struct BoardCase {
  const char* name;
  std::function<std::string()> settings;
  std::vector<Expected> findings;
  DatabaseState database = DatabaseState::Readable;
  std::function<void()> setup = [] {};
};

// The settings text of the good board with one change.
std::function<std::string()> With(std::function<void(Lines&)> change) {
  // The change is captured by value because the returned function outlives this call. Each call
  // starts from a fresh good board, so cases cannot affect one another.
  return [change] {
    Lines lines;
    change(lines);
    return lines.Text();
  };
}

const std::vector<BoardCase> kBoards = {
    {"Good", With([](Lines&) {}), {}},
    // What Notepad does to the file.
    {"BlankAfterTheOutputScreen",
     With([](Lines& l) { l.output = "LOGON.RBO "; }),
     {{6,
       "blank after the output screen 'LOGON.RBO ': the door, GRINCONF and GRINJOKE leave it "
       "out and use 'LOGON.RBO'"}}},
    {"BlanksAfterTheDatabaseAndTemplate",
     With([](Lines& l) {
       l.database = "JOKES.DAT  ";
       l.templ = "GRINSC01.RBO ";
     }),
     {{2, "blank after the joke database 'JOKES.DAT  '"}, {4, "blank after the template"}}},
    {"ByteOrderMark",
     [] { return "\xEF\xBB\xBF" + Lines().Text(); },
     {{1, "UTF-8 byte-order mark"}}},
    {"BlankFirstLine",
     [] { return "\r\n" + Lines().Text(); },
     {{1,
       "a blank first line moves every setting down one line: the door takes the BBS name as "
       "empty, the joke database from 'Night Owl BBS' and the total from 'GRINSC01.RBO', and "
       "stops with error 3"}},
     DatabaseState::NotChecked},
    {"MarkAndBlankFirstLine",
     [] { return "\xEF\xBB\xBF\r\n" + Lines().Text(); },
     {{1, "byte-order mark"}, {1, "a blank first line"}},
     DatabaseState::NotChecked},
    // The settings themselves.
    {"PlaceholdersLeft",
     With([](Lines& l) {
       l.bbs = Placeholder(BbsNamePlaceholderLength);
       l.sysop = Placeholder(SysopNamePlaceholderLength);
     }),
     {{1,
       "the BBS name is still unset (its placeholder of shade characters): the door stops "
       "with error 2"},
      {3, "the sysop's name is still unset"}}},
    {"DatabasePlaceholder",
     With([](Lines& l) { l.database = Placeholder(JokeDatabasePlaceholderLength); }),
     {{2, "the joke database is still unset"}},
     DatabaseState::NotChecked},
    {"BlankBeforeAName",
     With([](Lines& l) { l.templ = " GRINSC01.RBO"; }),
     {{4, "blank before the template ' GRINSC01.RBO': it is part of the name"},
      {4, "template ' GRINSC01.RBO': file not found: the door ends at its general error"}}},
    {"BlanksAroundTheSysop",
     With([](Lines& l) { l.sysop = " Ada "; }),
     {{3, "blank before the sysop's name"}, {3, "blank after the sysop's name"}}},
    {"LongerThanTheEditorsFields",
     With([](Lines& l) {
       l.bbs = std::string(33, 'B');
       l.sysop = std::string(29, 'S');
       l.output = std::string(29, 'O') + ".RBO";
     }),
     {{1, "the BBS name has 33 characters, more than the 32 GRINCONF's item [1] holds"},
      {3, "the sysop's name has 29 characters, more than the 28"},
      {6, "the output screen has 33 characters: GRINCONF's OTHER entry of item [4] takes 28"}}},
    {"FieldsFullButNotOver",
     With([](Lines& l) {
       l.bbs = std::string(32, 'B');
       l.sysop = std::string(28, 'S');
       l.output = std::string(28, 'O') + ".RBO";  // typed without a dot, the .RBO added
     }),
     {}},
    // A path through folders that fits the field, none of them in the test's own folder (a
    // machine may well hold the README's /srv/bbs/grinbox).
    {"LongDatabasePath",
     With([](Lines& l) { l.database = "srv/bbs/grinbox/JOKES.DAT"; }),
     {{2, "joke database 'srv/bbs/grinbox/JOKES.DAT': path not found"}},
     DatabaseState::Unreadable},
    {"DatabaseOverTheEditorsField",
     With([](Lines& l) { l.database = "jokes/" + std::string(18, 'j') + ".DAT"; }),
     {{2, "the joke database has 28 characters, more than the 27 GRINCONF's item [2] holds"}},
     DatabaseState::Readable,
     [] {
       fs::create_directory("jokes");
       fs::copy_file("JOKES.DAT", "jokes/" + std::string(18, 'j') + ".DAT");
     }},
    {"TotalNoNumber",
     With([](Lines& l) { l.total = "lots"; }),
     {{5, "the total 'lots' is no number: it reads as 0 and the door stops with error 3"}}},
    {"TotalWithWordsAfterIt", With([](Lines& l) { l.total = " 2 jokes"; }), {}},
    {"ShortFile",
     [] { return std::string("Night Owl BBS\r\nJOKES.DAT\r\nAda\r\n"); },
     {{3, "the file ends after 3 of its six lines: the door ends at its general error"}},
     DatabaseState::NotChecked},
    {"EmptyFile",
     [] { return std::string(); },
     {{1, "the file ends after 0 of"}},
     DatabaseState::NotChecked},
    // The files the settings name.
    {"NoTemplateChosen",
     With([](Lines& l) { l.templ = "NOTHING"; }),
     {{4, "no template chosen (NOTHING): the door ends at its general error"}}},
    {"TemplateMissing",
     With([](Lines& l) { l.templ = "GRINSC1.RBO"; }),
     {{4, "template 'GRINSC1.RBO': file not found"}}},
    {"TemplateIsAFolder",
     With([](Lines&) {}),
     {{4, "template 'GRINSC01.RBO': is a folder, not a file"}},
     DatabaseState::Readable,
     [] {
       fs::remove("GRINSC01.RBO");
       fs::create_directory("GRINSC01.RBO");
     }},
    {"OutputFolderMissing",
     With([](Lines& l) { l.output = "NOFOLDER/LOGON.RBO"; }),
     {{6, "output screen 'NOFOLDER/LOGON.RBO': its folder does not exist: the copy fails"}}},
    {"OutputIsAFolder",
     With([](Lines&) {}),
     {{6, "output screen 'LOGON.RBO' is a folder"}},
     DatabaseState::Readable,
     [] { fs::create_directory("LOGON.RBO"); }},
    {"OutputIsTheDatabase",
     With([](Lines& l) { l.output = "JOKES.DAT"; }),
     {{6, "output screen 'JOKES.DAT' is the joke database: the door will not overwrite it"}}},
    {"OutputIsTheSettingsFile",
     With([](Lines& l) { l.output = "GRINV101.CFG"; }),
     {{6, "output screen 'GRINV101.CFG' is the settings file"}}},
    {"OutputWithoutExtension",
     With([](Lines& l) { l.output = "OUTPUT"; }),
     {{6,
       "output screen 'OUTPUT' has no three-letter extension, so its companion file "
       "'OU.TXT'"}}},
    {"OutputTooShort",
     With([](Lines& l) { l.output = "OUT"; }),
     {{6, "fewer than four characters, which leaves no companion file name"}}},
    {"CompanionIsTheDatabase",
     With([](Lines& l) {
       l.database = "JOKES.TXT";
       l.output = "JOKES.RBO";
     }),
     {{6, "its companion file 'JOKES.TXT' is the joke database"}},
     DatabaseState::Readable,
     [] { fs::rename("JOKES.DAT", "JOKES.TXT"); }},
    {"CompanionIsTheTemplate",
     With([](Lines& l) {
       l.templ = "SCREEN.TXT";
       l.output = "SCREEN.RBO";
     }),
     {{6, "its companion file 'SCREEN.TXT' is the template"}},
     DatabaseState::Readable,
     [] { fs::rename("GRINSC01.RBO", "SCREEN.TXT"); }},
    {"CompanionIsTheOutputScreen",
     With([](Lines& l) { l.output = "X.TXT"; }),
     {{6, "its companion file 'X.TXT' is the output screen itself"}}},
    {"CompanionIsAFolder",
     With([](Lines&) {}),
     {{6, "its companion file 'LOGON.TXT' is a folder"}},
     DatabaseState::Readable,
     [] { fs::create_directory("LOGON.TXT"); }},
    {"DatabaseMissing",
     With([](Lines& l) { l.database = "JOKE.DAT"; }),
     {{2,
       "joke database 'JOKE.DAT': file not found: the door ends at its general error after "
       "the copy"}},
     DatabaseState::Unreadable},
    {"DatabaseIsTheSettingsFile",
     With([](Lines& l) { l.database = "GRINV101.CFG"; }),
     {{2, "the joke database 'GRINV101.CFG' is the settings file"}},
     DatabaseState::NotChecked},
    {"ControlBytesAreShownSafely",
     With([](Lines& l) { l.templ = "A\x1b[2J.RBO"; }),
     {{4, "template 'A?[2J.RBO': file not found"}}},
    // Findings come in the order of the lines, whatever was looked at first.
    {"SeveralInLineOrder",
     With([](Lines& l) {
       l.output = "OUTPUT";
       l.total = "none";
       l.templ = "NOTHING";
       l.bbs = Placeholder(BbsNamePlaceholderLength);
     }),
     {{1, "unset"}, {4, "no template chosen"}, {5, "no number"}, {6, "three-letter"}}},
};

// Runs once for each row of the table. The cases use bare file names, so they depend on
// TempFolderTest giving them a folder of their own to work in.
class BoardCheckTest : public TempFolderTest, public ::testing::WithParamInterface<BoardCase> {
 protected:
  BoardCheckTest() : TempFolderTest("grinjoke-board") {}
};

TEST_P(BoardCheckTest, FindsEachProblemOnItsLine) {
  const BoardCase& c = GetParam();
  WriteFile("GRINSC01.RBO", "template bytes");
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\nQ2\r\nA2\r\n");
  c.setup();
  WriteFile(SettingsFileName, c.settings());
  const BoardReport report = CheckBoardFiles();
  ASSERT_EQ(report.error, 0);
  std::string found;
  for (const BoardFinding& finding : report.findings)
    found += "\n" + std::to_string(finding.line) + ": " + finding.text;
  ASSERT_EQ(report.findings.size(), c.findings.size()) << found;
  for (size_t i = 0; i < c.findings.size(); ++i) {
    const BoardFinding& finding = report.findings[i];
    EXPECT_EQ(finding.file, SettingsFileName);
    EXPECT_EQ(finding.line, c.findings[i].line) << found;
    EXPECT_NE(finding.text.find(c.findings[i].piece), std::string::npos) << found;
    // Every finding ends with how to mend it.
    EXPECT_NE(finding.text.find("; "), std::string::npos) << finding.text;
    for (const char byte : finding.text) EXPECT_FALSE(byte >= 0 && byte < 0x20) << finding.text;
  }
  EXPECT_EQ(report.database, c.database);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardCheckTest, ::testing::ValuesIn(kBoards),
                         [](const auto& tested) { return std::string(tested.param.name); });

class LeftoverTest : public TempFolderTest {
 protected:
  LeftoverTest() : TempFolderTest("grinjoke-leftovers") {}

  // A file of that name last written that long ago.
  static void Written(const std::string& name, std::chrono::seconds ago) {
    WriteFile(name, "half of a file");
    fs::last_write_time(name, fs::file_time_type::clock::now() - ago);
  }
};

// The temporary files of the replacement that a killed writer leaves, in the board's folder
// and the output screen's, are reported once each; a fresh one, which a writer may be
// writing now, and any other name are not.
TEST_F(LeftoverTest, TemporaryFilesOfKilledWritersAreReported) {
  WriteFile("GRINSC01.RBO", "template bytes");
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\nQ2\r\nA2\r\n");
  Lines lines;
  lines.output = "SCREENS/LOGON.RBO";
  WriteFile(SettingsFileName, lines.Text());
  fs::create_directory("SCREENS");
  const std::chrono::seconds old{600}, fresh{1};
  Written(".grinbox-AbC123", old);
  Written(".grinbox-4711-28120-1.tmp", old);  // the Windows form
  Written("SCREENS/.grinbox-zZ9yY8", old);
  Written(".grinbox-Qw3rty", fresh);
  Written("grinbox-NoDot1", old);
  Written(".grinbox", old);
  fs::create_directory(".grinbox-folder");
  const BoardReport report = CheckBoardFiles();
  EXPECT_TRUE(report.findings.empty());
  std::vector<std::string> files;
  for (const BoardFinding& leftover : report.leftovers) {
    files.push_back(leftover.file);
    EXPECT_EQ(leftover.line, 0u);
    EXPECT_NE(leftover.text.find("; delete it once none of the programs runs"), std::string::npos);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".grinbox-4711-28120-1.tmp", ".grinbox-AbC123",
                                             "SCREENS/.grinbox-zZ9yY8"}));
}

// A settings file too broken to name the output screen still has its folder looked at, and
// an output screen in the board's folder is not looked at twice.
TEST_F(LeftoverTest, TheBoardFolderIsLookedAtOnce) {
  Written(".grinbox-AbC123", std::chrono::seconds{600});
  WriteFile(SettingsFileName, "Night Owl BBS\r\nJOKES.DAT\r\n");
  EXPECT_EQ(CheckBoardFiles().leftovers.size(), 1u);
  WriteFile("GRINSC01.RBO", "template bytes");
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\n");
  Lines lines;
  lines.output = "SCREENS/../LOGON.RBO";
  WriteFile(SettingsFileName, lines.Text());
  fs::create_directory("SCREENS");
  EXPECT_EQ(CheckBoardFiles().leftovers.size(), 1u);
}

#ifndef _WIN32
class BoardFolderTest : public TempFolderTest {
 protected:
  BoardFolderTest() : TempFolderTest("grinjoke-board-folder") {}
};

// An output folder the door may not write: the copy would fail.
TEST_F(BoardFolderTest, OutputFolderThatCannotBeWritten) {
  // Root may write whatever the permission bits say, so the finding would not appear and the test
  // would fail for no reason.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: permissions are not enforced";
  WriteFile("GRINSC01.RBO", "template bytes");
  WriteFile("JOKES.DAT", "Q1\r\nA1\r\n");
  Lines lines;
  lines.output = "LOCKED/LOGON.RBO";
  WriteFile(SettingsFileName, lines.Text());
  fs::create_directory("LOCKED");
  // Read and execute without write: the folder can still be found and entered, so the check gets
  // past its existence and meets the missing write right.
  fs::permissions("LOCKED", fs::perms::owner_read | fs::perms::owner_exec);
  const BoardReport report = CheckBoardFiles();
  // Put back before the assertions, since a failing ASSERT returns at once and would leave the
  // folder locked.
  fs::permissions("LOCKED", fs::perms::owner_all);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].line, 6u);
  // The expected text is exactly 72 characters long, so the comparison covers the start of the
  // message and stops inside the access error, leaving the rest free.
  EXPECT_EQ(report.findings[0].text.substr(0, 72),
            "output screen 'LOCKED/LOGON.RBO': its folder cannot be written (access d");
}
#endif

}  // namespace
