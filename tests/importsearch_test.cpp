// The import's search of the database for the jokes it is to add: jokes on every side of
// the threads' chunk ends, out of step, repeated and at the very end, as a plain reading
// finds them.
#include "importsearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace {

class ImportSearchTest : public TempFolderTest {
 protected:
  ImportSearchTest() : TempFolderTest("grinbox-importsearch") {}
};

TEST_F(ImportSearchTest, FindsTheFirstJokeOfEachTextWhereverItLies) {
  // Jokes of 40 to 140 bytes up to past two chunk ends (4 MiB each): the joke that stands
  // across each end, the same joke again later, and one whose lines stand out of step.
  std::string database;
  std::vector<std::string> lines;
  auto add = [&](const std::string& question, const std::string& answer, const char* end) {
    database += question + end + answer + "\r\n";
    lines.push_back(question);
    lines.push_back(answer);
  };
  JokeList across;
  for (uint64_t k = 1; database.size() < (9u << 20); ++k) {
    const std::string question =
        "Question " + std::to_string(k) + std::string(static_cast<size_t>(k % 101), '?');
    const bool crosses =
        database.size() / (4u << 20) != (database.size() + question.size() + 1) / (4u << 20);
    add(question, "Answer " + std::to_string(k), k % 2 == 0 ? "\n" : "\r\n");
    if (crosses) across.emplace_back(question, "Answer " + std::to_string(k));
  }
  ASSERT_EQ(across.size(), 2u);
  const uint64_t jokes = lines.size() / 2;
  add(across[0].first, across[0].second, "\r\n");  // again: the first is found
  database += "Out of step\r\n";
  add("Stepped question", "Stepped answer", "\r\n");            // lines 2k and 2k+1: no joke
  database += "In step again\r\nLast question\r\nLast answer";  // no line end at the end
  WriteFile("JOKES.DAT", database);
  const JokeList wanted = {across[0],
                           across[1],
                           {"Stepped question", "Stepped answer"},
                           {"Last question", "Last answer"},
                           {"Question 1", "Answer 2"},
                           {"Question 7", "Answer 7"},
                           {"Not there", "at all"}};
  std::vector<uint64_t> found;
  ASSERT_EQ(FindJokesInDatabase("JOKES.DAT", wanted, found), 0);
  std::vector<uint64_t> expected = {0, 0, 0, jokes + 4, 0, 0, 0};
  for (size_t line = 0; line + 1 < lines.size(); line += 2) {
    for (size_t w = 0; w < 2; ++w)
      if (expected[w] == 0 && lines[line] == wanted[w].first && lines[line + 1] == wanted[w].second)
        expected[w] = line / 2 + 1;
  }
  expected[5] = 0;  // "Question 7" is longer than that: no such joke
  EXPECT_GT(expected[0], 0u);
  EXPECT_GT(expected[1], expected[0]);
  EXPECT_EQ(found, expected);
}

TEST_F(ImportSearchTest, AMissingDatabaseIsAnError) {
  std::vector<uint64_t> found;
  EXPECT_NE(FindJokesInDatabase("MISSING.DAT", {{"Q", "A"}}, found), 0);
}

}  // namespace
