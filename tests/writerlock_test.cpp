// The writers' lock on both systems: one holder at a time, whichever open asks, a bounded
// wait, and readers never kept out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "doserror.h"
#include "sysfile.h"
#include "test_files.h"
#include "writerlock.h"

namespace {

class WriterLockTest : public TempFolderTest {
 protected:
  WriterLockTest() : TempFolderTest("grinbox-lock") {}
};

// A file opened for appending, closed at the end of the scope.
struct AppendFile {
  int fd = -1;
  explicit AppendFile(const std::string& name) {
    bool readable = true;
    fd = SysOpenAppend(name, readable);
  }
  ~AppendFile() {
    if (fd >= 0) SysClose(fd);
  }
};

TEST_F(WriterLockTest, OneHolderAtATimeAcrossOpensOfOneFile) {
  WriteFile("JOKES.DAT", "Q\r\nA\r\n");
  AppendFile first("JOKES.DAT"), second("JOKES.DAT");
  ASSERT_GE(first.fd, 0);
  ASSERT_GE(second.fd, 0);
  {
    WriterLock held;
    ASSERT_EQ(held.Hold(first.fd), DosOk);
    EXPECT_TRUE(held.held());
    WriterLock waiting;
    EXPECT_EQ(waiting.Hold(second.fd, 50), DosLockViolation);
    EXPECT_FALSE(waiting.held());
    // A reader reads every byte while the lock is held.
    char bytes[6] = {};
    EXPECT_EQ(SysReadAt(second.fd, bytes, sizeof bytes, 0), 6);
  }
  WriterLock after;
  EXPECT_EQ(after.Hold(second.fd, 0), DosOk);
}

TEST_F(WriterLockTest, AWaitingWriterGetsTheLockOnceItIsGivenBack) {
  WriterLock held;
  ASSERT_EQ(held.HoldFile("GRINV101.LCK"), DosOk);
  std::thread giver([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    held.Release();
  });
  WriterLock waiting;
  EXPECT_EQ(waiting.HoldFile("GRINV101.LCK", 10000), DosOk);
  giver.join();
  EXPECT_EQ(ReadFile("GRINV101.LCK"), "");
}

TEST_F(WriterLockTest, ALockFileThatCannotBeMadeIsAnError) {
  WriterLock lock;
  EXPECT_EQ(lock.HoldFile(""), DosFileNotFound);
  EXPECT_EQ(lock.HoldFile("no-such-folder/GRINV101.LCK"), DosPathNotFound);
  EXPECT_FALSE(lock.held());
}

}  // namespace
