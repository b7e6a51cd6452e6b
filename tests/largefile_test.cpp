// Joke databases past the 2 GiB and 4 GiB marks, and file times past 2038: what a 32-bit
// build gets wrong when its offsets or its time_t are 32 bits wide.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>

#include "fileutil.h"
#include "jokedb.h"
#include "test_files.h"

namespace {

// Every build, 32-bit ones included, must see whole file sizes and clocks after 2038.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");
static_assert(sizeof(time_t) == 8, "64-bit time");

constexpr int64_t GiB = int64_t{1} << 30;

class LargeFileTest : public TempFolderTest {
 protected:
  LargeFileTest() : TempFolderTest("grinbox-large") {}
};

// A sparse database: its first line is `zeros` NUL bytes (no disk blocks), the rest a few
// ordinary lines that lie beyond the zeros. Written with the 64-bit calls whatever off_t is
// here, so a build with 32-bit offsets fails in the code under test, not in this fixture.
// False when the file system cannot hold a file of that size.
bool WriteSparseDatabase(const std::string& name, int64_t zeros, const std::string& tail) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_LARGEFILE, 0666);
  if (fd < 0) return false;
  const bool written = pwrite64(fd, tail.data(), tail.size(), static_cast<off64_t>(zeros)) ==
                       static_cast<ssize_t>(tail.size());
  return close(fd) == 0 && written;
}

struct LargeCase {
  const char* name;
  int64_t zeros;  // bytes of the first line
};

void PrintTo(const LargeCase& size, std::ostream* out) {
  *out << size.name;
}

class LargeDatabaseTest : public LargeFileTest, public ::testing::WithParamInterface<LargeCase> {};

// The zeros line and its partner make joke 1; the jokes that matter lie past the mark. The
// appender reads the last byte (past the mark) to end the open last line first; the count
// and the pick then read through the whole file.
TEST_P(LargeDatabaseTest, AppendsCountsAndPicksBeyondTheMark) {
  const std::string tail = "\r\nfirst answer\r\nWhy far?\r\nPast the mark.\r\nLast one?\r\nYes";
  if (!WriteSparseDatabase("BIG.DAT", GetParam().zeros, tail)) {
    GTEST_SKIP() << "the file system here cannot hold a sparse file of this size";
  }
  ASSERT_EQ(AppendJoke("BIG.DAT", "Added?", "Appended."), DosOk);
  struct stat info {};
  ASSERT_EQ(stat("BIG.DAT", &info), 0);
  const std::string appended = "\r\nAdded?\r\nAppended.\r\n";
  EXPECT_EQ(info.st_size, GetParam().zeros + static_cast<off_t>(tail.size() + appended.size()));

  uint64_t lines = 0;
  ASSERT_TRUE(CountJokeLines("BIG.DAT", lines, {}));
  EXPECT_EQ(lines, 8u);

  std::string question, answer;
  ASSERT_TRUE(PickJoke("BIG.DAT", 4, question, answer));
  EXPECT_EQ(question, "Added?");
  EXPECT_EQ(answer, "Appended.");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeDatabaseTest,
                         ::testing::Values(LargeCase{"ThreeGiB", 3 * GiB},
                                           LargeCase{"PastFourGiB", 4 * GiB + 5}),
                         [](const auto& test) { return std::string(test.param.name); });

// The output screen carries the template's time, also one that a 32-bit time_t cannot hold.
TEST_F(LargeFileTest, CopyKeepsATemplateTimeAfter2038) {
  WriteFile("GRINSC01.RBO", "screen\r\n");
  const time_t in2040 = time_t{2208988800};  // 2040-01-01 00:00:00 UTC
  const struct timespec times[2] = {{in2040, 0}, {in2040, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "GRINSC01.RBO", times, 0), 0);
  ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), DosOk);
  struct stat info {};
  ASSERT_EQ(stat("LOGON.RBO", &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, in2040);
}

}  // namespace
