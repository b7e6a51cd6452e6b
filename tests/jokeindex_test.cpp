// The sparse index beside a large joke database: its name, the picks it leads to, and
// every way it stops being trusted (a database edited by hand, a damaged index, another
// writer's append), in which the door reads from the start and still gives the right joke.
#include "jokeindex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "jokeappend.h"
#include "jokedb.h"
#include "linereader.h"
#include "test_files.h"

namespace {

TEST(JokeIndexNameTest, TheDatabasesNameWithTheExtensionIdx) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"JOKES.DAT", "JOKES.IDX"},
      {"JOKES", "JOKES.IDX"},
      {"jokes.txt", "jokes.IDX"},
      {"a.b.c", "a.b.IDX"},
      {"board/JOKES.DAT", "board/JOKES.IDX"},
      {"board.d/JOKES", "board.d/JOKES.IDX"},
      {".jokes", ".jokes.IDX"},
      {"JOKES.IDX", ""},
      {"jokes.idx", ""},
      {"", ""},
      {"JOKES.DAT ", "JOKES.IDX"},  // the name as the file routines use it
  };
  for (const auto& [database, index] : cases) EXPECT_EQ(JokeIndexName(database), index) << database;
}

class JokeIndexTest : public TempFolderTest {
 protected:
  JokeIndexTest() : TempFolderTest("grinbox-index") {}

  // A database of jokes "Question k..." / "Answer k", of lines of many lengths and both
  // line ends, about that many bytes, past the size that gets an index.
  static std::vector<std::pair<std::string, std::string>> MakeJokes(size_t bytes) {
    std::vector<std::pair<std::string, std::string>> jokes;
    for (size_t size = 0, k = 1; size < bytes; ++k) {
      jokes.emplace_back("Question " + std::to_string(k) + std::string(k * 7 % 61, '.'),
                         "Answer " + std::to_string(k));
      size += jokes.back().first.size() + jokes.back().second.size() + 4;
    }
    return jokes;
  }
  static std::string Text(const std::vector<std::pair<std::string, std::string>>& jokes) {
    std::string text;
    for (size_t k = 0; k < jokes.size(); ++k)
      text += jokes[k].first + (k % 3 == 0 ? "\n" : "\r\n") + jokes[k].second + "\r\n";
    return text;
  }
  // Joke n as the door reads it.
  static std::pair<std::string, std::string> Picked(uint64_t n) {
    std::pair<std::string, std::string> joke;
    EXPECT_TRUE(PickJoke("JOKES.DAT", static_cast<int64_t>(n), joke.first, joke.second)) << n;
    return joke;
  }
  // True when joke n is found through the index.
  static bool Indexed(uint64_t n) {
    LineReader reader;
    uint64_t offset = 0, before = 0;
    return reader.Open("JOKES.DAT") &&
           IndexedJokeStart("JOKES.DAT", reader.file(), n, offset, before);
  }
  static uint64_t Indexed() {
    uint64_t lines = 0;
    EXPECT_EQ(IndexJokeDatabase("JOKES.DAT", lines), 0);
    return lines;
  }
};

TEST_F(JokeIndexTest, EveryJokeReadThroughTheIndexIsTheOneReadFromTheStart) {
  const auto jokes = MakeJokes(3u << 20);
  WriteFile("JOKES.DAT", Text(jokes) + "Question without an answer");
  EXPECT_EQ(Indexed(), 2 * jokes.size() + 1);
  JokeIndex index;
  ASSERT_EQ(ReadJokeIndex("JOKES.DAT", index, true), IndexState::Fits);
  ASSERT_GT(index.offsets.size(), 8u);
  EXPECT_TRUE(Indexed(jokes.size()));
  for (uint64_t n = 1; n <= jokes.size(); n += n < 3 * index.stride ? 1 : 97)
    ASSERT_EQ(Picked(n), jokes[static_cast<size_t>(n - 1)]) << n;
  EXPECT_EQ(Picked(jokes.size()), jokes.back());
  std::string question, answer;
  EXPECT_FALSE(PickJoke("JOKES.DAT", static_cast<int64_t>(jokes.size() + 2), question, answer));
}

// An editor's save of the same size, the modification time set back as it was: joke 10's
// line end became two blanks, so every later line moved up by one, and the index's offsets
// would now lead to answers.
TEST_F(JokeIndexTest, ADatabaseEditedByHandIsReadFromTheStart) {
  const auto jokes = MakeJokes(3u << 20);
  std::string text = Text(jokes);
  WriteFile("JOKES.DAT", text);
  Indexed();
  const uint64_t last = jokes.size();
  ASSERT_TRUE(Indexed(last));
  const auto modified = std::filesystem::last_write_time("JOKES.DAT");
  const size_t joined = text.find("\r\n", text.find("Question 10."));
  text.replace(joined, 2, "  ");
  {
    std::FILE* file = std::fopen("JOKES.DAT", "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
  }
  std::filesystem::last_write_time("JOKES.DAT", modified);
  EXPECT_FALSE(Indexed(last));
  WriteFile("FRESH.DAT", text);
  for (const uint64_t n : {uint64_t{15}, last / 2, last - 1}) {
    std::pair<std::string, std::string> fresh;
    ASSERT_TRUE(PickJoke("FRESH.DAT", static_cast<int64_t>(n), fresh.first, fresh.second));
    EXPECT_EQ(Picked(n), fresh) << n;
    EXPECT_NE(Picked(n), jokes[static_cast<size_t>(n - 1)])
        << n;  // what the index would have led to
  }
  JokeIndex index;
  EXPECT_EQ(ReadJokeIndex("JOKES.DAT", index, true), IndexState::Stale);
}

TEST_F(JokeIndexTest, ADamagedIndexIsNeverUsed) {
  const auto jokes = MakeJokes(2u << 20);
  WriteFile("JOKES.DAT", Text(jokes));
  Indexed();
  const std::string good = ReadFile("JOKES.IDX");
  const uint64_t n = jokes.size() - 3;
  ASSERT_TRUE(Indexed(n));
  ASSERT_EQ(good[14] | good[15], 0);  // K below 65,536
  // A byte of the header, of the offset and of the check of the entry that leads to the
  // joke, and the file cut.
  const auto stride =
      static_cast<size_t>(static_cast<uint8_t>(good[12]) | static_cast<uint8_t>(good[13]) << 8);
  const size_t entry = 104 + 16 * static_cast<size_t>((n - 1) / stride);
  for (const size_t at : {size_t{20}, entry + 2, entry + 9, good.size()}) {
    std::string bad = good;
    if (at < bad.size()) {
      bad[at] = static_cast<char>(bad[at] ^ 0x10);
    } else {
      bad.resize(bad.size() - 16);
    }
    WriteFile("JOKES.IDX", bad);
    EXPECT_FALSE(Indexed(n)) << at;
    EXPECT_EQ(Picked(n), jokes[static_cast<size_t>(n - 1)]) << at;
    JokeIndex index;
    EXPECT_EQ(ReadJokeIndex("JOKES.DAT", index, true), IndexState::Stale) << at;
  }
}

TEST_F(JokeIndexTest, AnAppendExtendsTheIndexWithoutACount) {
  const auto jokes = MakeJokes(2u << 20);
  WriteFile("JOKES.DAT", Text(jokes) + "Question without a line end");
  const uint64_t lines = Indexed();
  JokeIndex index;
  ASSERT_EQ(ReadJokeIndex("JOKES.DAT", index, false), IndexState::Fits);
  JokeList added;
  for (int k = 0; k < 5000; ++k)
    added.emplace_back("New question " + std::to_string(k), "New answer");
  uint64_t extended = 0;
  const AppendResult result = AppendJokes("JOKES.DAT", added, [&] {
    EXPECT_TRUE(ExtendJokeIndex("JOKES.DAT", index, added, extended));
  });
  ASSERT_EQ(result.error, 0);
  EXPECT_EQ(extended, lines + 2 * added.size());
  uint64_t counted = 0;
  ASSERT_TRUE(CountJokeLines("JOKES.DAT", counted, {}));
  EXPECT_EQ(extended, counted);
  JokeIndex after;
  ASSERT_EQ(ReadJokeIndex("JOKES.DAT", after, true), IndexState::Fits);
  EXPECT_GT(after.offsets.size(), index.offsets.size() - 1);
  // The question without a line end took the first new question as its answer.
  const uint64_t first = jokes.size() + 1;
  EXPECT_EQ(Picked(first), std::make_pair(std::string("Question without a line end"),
                                          std::string("New question 0")));
  EXPECT_TRUE(Indexed(first + 4000));
  EXPECT_EQ(Picked(first + 4000),
            std::make_pair(std::string("New answer"), std::string("New question 4000")));
}

TEST_F(JokeIndexTest, AnotherWritersAppendMeanwhileStopsTheExtension) {
  WriteFile("JOKES.DAT", Text(MakeJokes(2u << 20)));
  Indexed();
  JokeIndex index;
  ASSERT_EQ(ReadJokeIndex("JOKES.DAT", index, false), IndexState::Fits);
  ASSERT_EQ(AppendJoke("JOKES.DAT", "Theirs", "Theirs"), 0);  // keeps the index itself
  const JokeList mine = {{"Mine", "Mine"}};
  bool extended = true;
  uint64_t lines = 0;
  AppendJokes("JOKES.DAT", mine,
              [&] { extended = ExtendJokeIndex("JOKES.DAT", index, mine, lines); });
  EXPECT_FALSE(extended);
  JokeIndex after;
  EXPECT_EQ(ReadJokeIndex("JOKES.DAT", after, true), IndexState::Stale);
}

TEST_F(JokeIndexTest, ASmallDatabaseGetsNoIndexAndLosesAStaleOne) {
  WriteFile("JOKES.DAT", Text(MakeJokes(2u << 20)));
  Indexed();
  ASSERT_NE(ReadFile("JOKES.IDX"), "<missing>");
  WriteFile("JOKES.DAT", "Q\r\nA\r\n");
  EXPECT_EQ(Indexed(), 2u);
  EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"JOKES.DAT"});
  JokeIndex index;
  EXPECT_EQ(ReadJokeIndex("JOKES.DAT", index, true), IndexState::Missing);
}

}  // namespace
