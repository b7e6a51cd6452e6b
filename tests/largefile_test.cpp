// Joke databases past the 2 GiB and 4 GiB marks, and file times past 2038: what a 32-bit
// build gets wrong when its offsets or its time_t are 32 bits wide.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>

#include "doserror.h"
#include "fileutil.h"
#include "jokedb.h"
#include "test_files.h"

namespace {

// Every build, 32-bit ones included, must see whole file sizes and clocks after 2038.
// The Windows file layer uses neither off_t nor time_t (both 32 bits on x86 there): its
// offsets are int64_t and its times FILETIME, which the tests below check.
#ifndef _WIN32
static_assert(sizeof(off_t) == 8, "64-bit file offsets");
static_assert(sizeof(time_t) == 8, "64-bit time");
#endif

constexpr int64_t GiB = int64_t{1} << 30;

class LargeFileTest : public TempFolderTest {
 protected:
  LargeFileTest() : TempFolderTest("grinbox-large") {}
};

// A sparse database: its first line is `zeros` NUL bytes (no disk blocks), the rest a few
// ordinary lines that lie beyond the zeros. Written with the 64-bit calls whatever off_t is
// here, so a build with 32-bit offsets fails in the code under test, not in this fixture.
// False when the file system cannot hold a file of that size.
#ifdef _WIN32
bool WriteSparseDatabase(const std::string& name, int64_t zeros, const std::string& tail) {
  const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD ignored = 0;  // a file system without sparse files writes the zeros out
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER at{};
  at.QuadPart = zeros;
  DWORD written = 0;
  const bool ok =
      SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
      WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr) &&
      written == tail.size();
  return CloseHandle(file) && ok;
}

// The last write time in seconds since 1970, 64 bits wide on every build; -1 when unknown.
int64_t ModifiedSeconds(const char* name) {
  struct _stat64 info {};
  return _stat64(name, &info) == 0 ? static_cast<int64_t>(info.st_mtime) : -1;
}

// Sets the last write time from seconds since 1970.
bool SetModifiedSeconds(const char* name, int64_t seconds) {
  const HANDLE file =
      CreateFileA(name, FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // 100 ns units since 1601.
  const uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
  const FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  const bool ok = SetFileTime(file, nullptr, nullptr, &written) != 0;
  return CloseHandle(file) && ok;
}
#else
bool WriteSparseDatabase(const std::string& name, int64_t zeros, const std::string& tail) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_LARGEFILE, 0666);
  if (fd < 0) return false;
  const bool written = pwrite64(fd, tail.data(), tail.size(), static_cast<off64_t>(zeros)) ==
                       static_cast<ssize_t>(tail.size());
  return close(fd) == 0 && written;
}

int64_t ModifiedSeconds(const char* name) {
  struct stat info {};
  return stat(name, &info) == 0 ? static_cast<int64_t>(info.st_mtim.tv_sec) : -1;
}

bool SetModifiedSeconds(const char* name, int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                    {static_cast<time_t>(seconds), 0}};
  return utimensat(AT_FDCWD, name, times, 0) == 0;
}
#endif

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
  const std::string appended = "\r\nAdded?\r\nAppended.\r\n";
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size("BIG.DAT")),
            GetParam().zeros + static_cast<int64_t>(tail.size() + appended.size()));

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
  const int64_t in2040 = 2208988800;  // 2040-01-01 00:00:00 UTC
  ASSERT_TRUE(SetModifiedSeconds("GRINSC01.RBO", in2040));
  ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), DosOk);
  EXPECT_EQ(ModifiedSeconds("LOGON.RBO"), in2040);
}

}  // namespace
