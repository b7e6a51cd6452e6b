// The database check of GRINJOKE: each rule on small databases, the same findings however
// the file is cut among threads, and the stored total's finding.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "check.h"
#include "rangefile.h"
#include "settings.h"
#include "test_files.h"

namespace {

class CheckTest : public TempFolderTest {
 protected:
  CheckTest() : TempFolderTest("grinjoke-check") {}

  // The findings as "LINE: text" lines.
  static std::vector<std::string> Listed(const CheckReport& report) {
    std::vector<std::string> lines;
    for (const Finding& finding : report.listed)
      lines.push_back(std::to_string(finding.line) + ": " + finding.text);
    return lines;
  }
};

struct CheckCase {
  const char* name;
  std::string database;
  uint64_t jokes;
  std::vector<std::string> findings;
};

const std::string Long74(74, 'x');
const std::string Long75(75, 'x');

const std::vector<CheckCase> kCheckCases = {
    {"Clean", "Q1\r\nA1\r\nQ2\r\nA2\r\n", 2, {}},
    {"LoneLfLineEndsAreFine", "Q1\nA1\n", 1, {}},
    {"Empty", "", 0, {}},
    {"BlankQuestionShiftsTheRest",
     "Q1\r\nA1\r\n\r\nQ2\r\nA2\r\nQ3\r\n",
     3,
     {"3: blank line (the question of joke 2): every later question and answer is shifted by "
      "one line"}},
    {"BlankAnswer",
     "Q1\r\n\r\n",
     1,
     {"2: blank line (the answer of joke 1): every later question and answer is shifted by one "
      "line"}},
    {"OddLines",
     "Q1\r\nA1\r\nQ2\r\n",
     1,
     {"3: odd number of lines: the last question has no answer"}},
    {"NoLineEndAtTheEnd", "Q1\r\nA1", 1, {"2: no line end after the last line"}},
    {"SeventyFourFitsSeventyFiveIsCut",
     Long74 + "\r\n" + Long75 + "\r\n",
     1,
     {"2: line of 75 characters, over 74: the status screen cuts it"}},
    {"ControlCharacters",
     "Q\x1b[2J\x07\r\nA\x7f\r\n",
     1,
     {"1: control character 27 at column 2 (2 in the line)",
      "2: control character 127 at column 2"}},
    {"NulByte", std::string("Q\0\r\nA\r\n", 7), 1, {"1: control character 0 at column 2"}},
    // The limits, inside an 8-byte word and alone: 31 and 127 are controls, 32, 126 and
    // 128 are not.
    {"ControlBytesAtTheLimits",
     "0123456\x1f"
     "89\r\n0123456\x7f\r\n !~~~~~~~~ \r\n\x80\r\n\x1f\r\n\x7f\r\n",
     3,
     {"1: control character 31 at column 8", "2: control character 127 at column 8",
      "5: control character 31 at column 1", "6: control character 127 at column 1"}},
    {"LoneCr", "Q\rQ\r\nA\r\n", 1, {"1: lone CR at column 2 (a CR without LF ends no line)"}},
    {"CrAtTheVeryEndIsNoLineEnd",
     "Q\r\nA\r",
     1,
     {"2: lone CR at column 2 (a CR without LF ends no line)",
      "2: no line end after the last line"}},
    {"Utf8Text",
     "Caf\xc3\xa9?\r\nA\r\n",
     1,
     {"1: UTF-8 text, not code page 437: a CP437 board shows other characters"}},
    {"Cp437TextIsFine", "Caf\x82?\r\n\x84\x94\x81\r\n", 1, {}},
    {"BrokenUtf8IsCp437", "\xc3\x28\r\n\xe2\x82\r\n", 1, {}},
    {"Repeat",
     "Q1\r\nA1\r\nQ2\r\nA2\r\nQ1\r\nA1\r\nQ1\r\nA1\r\n",
     4,
     {"5: joke 3 repeats joke 1 (line 1)", "7: joke 4 repeats joke 1 (line 1)"}},
    {"SameLinesOutOfStepAreNoRepeat", "Q1\r\nA1\r\nX\r\nQ1\r\nA1\r\nY\r\n", 3, {}},
    {"SameQuestionOtherAnswerIsNoRepeat", "Q1\r\nA1\r\nQ1\r\nA2\r\n", 2, {}},
    {"ProblemsOfALineInOrder",
     "\x1b" + Long75 + "\r\nA\r\n",
     1,
     {"1: control character 27 at column 1",
      "1: line of 76 characters, over 74: the status "
      "screen cuts it"}},
};

class CheckCaseTest : public CheckTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCaseTest, FindsExactlyTheProblems) {
  const CheckCase& c = GetParam();
  WriteFile("JOKES.DAT", c.database);
  const CheckReport report = CheckJokeDatabase("JOKES.DAT");
  EXPECT_EQ(report.error, 0);
  EXPECT_FALSE(report.changed);
  EXPECT_EQ(report.jokes, c.jokes);
  EXPECT_EQ(Listed(report), c.findings);
  EXPECT_EQ(report.problems, c.findings.size());
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckCaseTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A database with every kind of problem spread over it, repeats across the whole file.
std::string MixedDatabase() {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    const int joke = i % 7 == 3 ? i / 2 : i;  // some jokes repeat earlier ones
    text += "Question " + std::to_string(joke) + "\r\nAnswer " + std::to_string(joke) + "\r\n";
    if (i % 41 == 5) text += "\r\n";
    if (i % 37 == 9) text += "bad\x1b line\rhere\r\n";
    if (i % 53 == 0) text += std::string(90, 'y') + "\n";
    if (i % 61 == 7) text += "na\xc3\xafve\r\n";
  }
  return text + "no end";
}

TEST_F(CheckTest, TheFindingsDoNotDependOnHowTheFileIsCut) {
  WriteFile("JOKES.DAT", MixedDatabase());
  CheckOptions whole;
  whole.threads = 1;
  const CheckReport expected = CheckJokeDatabase("JOKES.DAT", whole);
  ASSERT_GT(expected.problems, 20u);
  for (const uint64_t chunk : {1, 2, 3, 5, 8, 13, 64, 100, 1000, 4096}) {
    CheckOptions cut;
    cut.threads = 4;
    cut.chunkBytes = chunk;
    const CheckReport report = CheckJokeDatabase("JOKES.DAT", cut);
    SCOPED_TRACE("chunks of " + std::to_string(chunk) + " bytes");
    EXPECT_EQ(report.lines, expected.lines);
    EXPECT_EQ(report.jokes, expected.jokes);
    EXPECT_EQ(report.problems, expected.problems);
    EXPECT_EQ(Listed(report), Listed(expected));
  }
}

// Lines longer than the reader's block (a power of two up to 1 MiB) arrive in pieces; a CR
// at a piece's end may be the first half of a CR LF or a lone CR.
TEST_F(CheckTest, LinesLongerThanABlockAreCheckedWhole) {
  const size_t block = 1024 * 1024;
  const std::string crAtBlockEnd = std::string(block - 1, 'a') + "\r\n";
  const std::string loneCrAtBlockEnd = std::string(block - 1, 'b') + "\rb\r\n";
  WriteFile("JOKES.DAT", crAtBlockEnd + loneCrAtBlockEnd + crAtBlockEnd + loneCrAtBlockEnd);
  const CheckReport report = CheckJokeDatabase("JOKES.DAT");
  const std::string longA =
      "line of " + std::to_string(block - 1) + " characters, over 74: the status screen cuts it";
  const std::string longB =
      "line of " + std::to_string(block + 1) + " characters, over 74: the status screen cuts it";
  const std::string loneCr =
      "lone CR at column " + std::to_string(block) + " (a CR without LF ends no line)";
  EXPECT_EQ(Listed(report),
            (std::vector<std::string>{"1: " + longA, "2: " + loneCr, "2: " + longB, "3: " + longA,
                                      "3: joke 2 repeats joke 1 (line 1)", "4: " + loneCr,
                                      "4: " + longB}));
}

// Copies of one joke fall at every offset against the reader's blocks, so some are read
// whole in one block and some in pieces: all must be the same joke.
TEST_F(CheckTest, RepeatsAcrossBlockEndsAreFound) {
  std::string database;
  const uint64_t copies = 30000;
  for (uint64_t i = 0; i < copies; ++i) database += "Why is this line 37 bytes long?!\r\nIt is.\n";
  WriteFile("JOKES.DAT", database);
  for (const uint64_t chunk : {uint64_t{0}, uint64_t{100003}}) {
    CheckOptions options;
    options.chunkBytes = chunk;
    options.threads = 3;
    const CheckReport report = CheckJokeDatabase("JOKES.DAT", options);
    EXPECT_EQ(report.problems, copies - 1);
    ASSERT_FALSE(report.listed.empty());
    EXPECT_EQ(report.listed.back().text,
              "joke " + std::to_string(report.listed.size() + 1) + " repeats joke 1 (line 1)");
  }
}

// The repeats of a database as a plain reading finds them: "LINE: joke N repeats joke M
// (line L)" for every joke whose question and answer an earlier joke has.
std::vector<std::string> PlainRepeats(
    const std::vector<std::pair<std::string, std::string>>& jokes) {
  std::vector<std::string> found;
  std::map<std::pair<std::string, std::string>, size_t> first;
  for (size_t joke = 1; joke <= jokes.size(); ++joke) {
    const auto [at, added] = first.emplace(jokes[joke - 1], joke);
    if (added) continue;
    found.push_back(std::to_string(2 * joke - 1) + ": joke " + std::to_string(joke) +
                    " repeats joke " + std::to_string(at->second) + " (line " +
                    std::to_string(2 * at->second - 1) + ")");
  }
  return found;
}

// With keys cut to a few bits nearly every joke shares its key with others: only the
// jokes whose texts are the same are repeats, each of the earliest with that text, however
// the file is cut.
TEST_F(CheckTest, JokesSharingAKeyAreRepeatsOnlyWhenTheirTextsAreTheSame) {
  std::vector<std::pair<std::string, std::string>> jokes;
  for (int i = 0; i < 500; ++i) {
    const int text = i % 5 == 4 ? i * 7 % 200 : i;  // every fifth repeats some text
    // Texts 2k and 2k+1 share their question and differ only in the answer; others differ
    // in a question's last byte; lines of every length.
    const int question = text / 2;
    jokes.emplace_back(
        "Q" + std::string(static_cast<size_t>(question % 23), '.') + std::to_string(question),
        "A" + std::to_string(text % 2) + (text % 3 == 0 ? "\r" : ""));
  }
  std::string database;
  for (const auto& [question, answer] : jokes) database += question + "\r\n" + answer + "\n";
  WriteFile("JOKES.DAT", database);
  std::vector<std::string> expected = PlainRepeats(jokes);
  for (const unsigned keyBits : {0u, 3u, 48u}) {
    for (const uint64_t chunk : {uint64_t{0}, uint64_t{1031}}) {
      CheckOptions options;
      options.keyBits = keyBits;
      options.chunkBytes = chunk;
      options.threads = 3;
      const CheckReport report = CheckJokeDatabase("JOKES.DAT", options);
      std::vector<std::string> repeats;
      for (const std::string& line : Listed(report))
        if (line.find(" repeats ") != std::string::npos) repeats.push_back(line);
      EXPECT_EQ(repeats, expected) << "key bits " << keyBits << ", chunks of " << chunk;
    }
  }
}

// The hash repeats used to be found by, unkeyed: two lanes of words multiplied by one
// constant. Here only to make jokes that it could not tell apart.
uint64_t OldLaneStep(uint64_t lane, uint64_t word) {
  return (lane ^ word) * 0x9E3779B97F4A7C15ULL;
}

// Questions of three 8-byte words that all had one hash: the first word varies and the
// third undoes it. None holds a line end.
std::vector<std::string> OldHashCollisions(size_t count) {
  std::vector<std::string> questions;
  const uint64_t target = 0x5151515151515151ULL;
  for (uint64_t first = 0x2020202020202020ULL; questions.size() < count; ++first) {
    const uint64_t third = target ^ OldLaneStep(0x243F6A8885A308D3ULL, first);
    std::string question(24, 'x');
    std::memcpy(question.data(), &first, 8);  // little-endian, as the old hash read them
    std::memcpy(question.data() + 16, &third, 8);
    if (question.find_first_of("\r\n") == std::string::npos) questions.push_back(question);
  }
  return questions;
}

TEST_F(CheckTest, JokesMadeToShareTheOldHashAreNoRepeats) {
  const std::vector<std::string> questions = OldHashCollisions(20000);
  std::string database = "Genuine question\r\nsame answer\r\n";
  for (const std::string& question : questions) database += question + "\r\nsame answer\r\n";
  database += "Genuine question\r\nsame answer\r\n";
  WriteFile("JOKES.DAT", database);
  CheckOptions options;
  options.listLimit = 3 * questions.size();  // their control bytes are listed too
  const CheckReport report = CheckJokeDatabase("JOKES.DAT", options);
  EXPECT_EQ(report.jokes, questions.size() + 2);
  std::vector<std::string> repeats;
  for (const std::string& line : Listed(report))
    if (line.find(" repeats ") != std::string::npos) repeats.push_back(line);
  const uint64_t last = questions.size() + 2;
  EXPECT_EQ(repeats, std::vector<std::string>{std::to_string(2 * last - 1) + ": joke " +
                                              std::to_string(last) + " repeats joke 1 (line 1)"});
}

TEST_F(CheckTest, AWorkerWithoutMemoryEndsTheCheckWithAReason) {
  WriteFile("JOKES.DAT", MixedDatabase());
  for (const unsigned threads : {1u, 4u}) {
    CheckOptions options;
    options.threads = threads;
    options.chunkBytes = 512;
    std::atomic<unsigned> starts{0};
    options.workerStarts = [&] {
      if (++starts == threads) throw std::bad_alloc();
    };
    const CheckReport report = CheckJokeDatabase("JOKES.DAT", options);
    EXPECT_EQ(report.failure, "not enough memory for the check") << threads;
    EXPECT_TRUE(report.listed.empty());
  }
}

TEST_F(CheckTest, OnlyTheFirstProblemsAreListedButAllAreCounted) {
  WriteFile("JOKES.DAT", "\r\n\r\n\r\n\r\nQ\r\nA\r\nQ\r\nA\r\nQ\r\nA\r\n");
  CheckOptions options;
  options.listLimit = 3;
  options.chunkBytes = 3;
  options.threads = 3;
  const CheckReport report = CheckJokeDatabase("JOKES.DAT", options);
  EXPECT_EQ(report.problems, 7u);  // four blank lines, two repeats... and the blank pair
  ASSERT_EQ(report.listed.size(), 3u);
  EXPECT_EQ(report.listed[0].line, 1u);
  EXPECT_EQ(report.listed[2].line, 3u);
}

TEST_F(CheckTest, TooManyJokesForTheTableLeaveRepeatsUnchecked) {
  WriteFile("JOKES.DAT", "Q\r\nA\r\nQ\r\nA\r\n");
  CheckOptions options;
  options.duplicateTableBytes = 8;
  const CheckReport report = CheckJokeDatabase("JOKES.DAT", options);
  EXPECT_FALSE(report.duplicatesChecked);
  EXPECT_EQ(report.problems, 0u);
}

TEST_F(CheckTest, MissingOrFolderIsAnError) {
  EXPECT_NE(CheckJokeDatabase("MISSING.DAT").error, 0);
  std::filesystem::create_directory("FOLDER");
  EXPECT_NE(CheckJokeDatabase("FOLDER").error, 0);
}

TEST_F(CheckTest, AChangeWhileTheFileIsOpenIsSeen) {
  WriteFile("JOKES.DAT", "Q\r\nA\r\n");
  RangeFile file;
  ASSERT_TRUE(file.Open("JOKES.DAT"));
  EXPECT_TRUE(file.Unchanged());
  char bytes[8] = {};
  EXPECT_EQ(file.ReadAt(3, bytes, sizeof bytes), 3);
  EXPECT_EQ(std::string(bytes, 3), "A\r\n");
  WriteFile("JOKES.DAT", "Q\r\nA\r\nQ2\r\n");  // the same file, written over
  EXPECT_FALSE(file.Unchanged());
  FileStamp stamp;
  EXPECT_TRUE(StampFile("JOKES.DAT", stamp));
  EXPECT_TRUE(stamp.regular);
  EXPECT_EQ(stamp.size, 10u);
  std::filesystem::create_directory("FOLDER");
  EXPECT_FALSE(StampFile("FOLDER", stamp));
  EXPECT_FALSE(file.Open("FOLDER"));
}

struct TotalCase {
  float stored;
  uint64_t counted;
  std::string problem;
};

TEST(TotalProblemTest, SaysWhatTheDoorDoes) {
  const std::vector<TotalCase> cases = {
      {12, 12, ""},
      {0, 0, "the database holds no jokes: the door stops with error 3"},
      {0, 5, "stored total 0 differs from the 5 jokes counted: the door stops with error 3"},
      {7, 5,
       "stored total 7 differs from the 5 jokes counted: runs that pick a joke above 5 end at "
       "the door's general error"},
      {3, 5, "stored total 3 differs from the 5 jokes counted: jokes above 3 are never picked"},
      {4.5f, 5,
       "stored total 4.5 differs from the 5 jokes counted: jokes above 4.5 are never picked"},
      {-2, 5,
       "stored total -2 differs from the 5 jokes counted: most runs of the door show an "
       "empty joke"},
      // The total is single precision: the count as it is stored is no problem.
      {16777216.0f, 16777217, ""},
      {16777218.0f, 16777219, ""},
      {16777220.0f, 16777219,
       "stored total 16777220 differs from the 16777219 jokes counted: runs that pick a joke "
       "above 16777219 end at the door's general error"},
  };
  for (const TotalCase& c : cases) {
    EXPECT_EQ(TotalProblem(c.stored, c.counted), c.problem) << c.stored << " / " << c.counted;
  }
}

// Above 16777216 the nearest single-precision number may lie above the count; the stored
// total is the one below.
TEST(TotalProblemTest, TheStoredTotalIsNeverAboveTheCount) {
  for (const uint64_t jokes : {uint64_t{0}, uint64_t{1}, uint64_t{16777216}, uint64_t{16777217},
                               uint64_t{16777219}, uint64_t{123456789}, uint64_t{4294967295}}) {
    const float total = TotalJokesFor(jokes);
    EXPECT_LE(static_cast<double>(total), static_cast<double>(jokes)) << jokes;
    EXPECT_GT(static_cast<double>(std::nextafter(total, 1e30f)), static_cast<double>(jokes))
        << jokes;
  }
}

}  // namespace
