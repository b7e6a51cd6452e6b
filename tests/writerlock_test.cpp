// The writers' lock on both systems: one holder at a time, whichever open asks; a wait that
// ends when the holder lets go and not before, or at its deadline and not before; the file
// the name leads to once the lock is had; readers never kept out.
#include "writerlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "doserror.h"
#include "fileidentity.h"
#include "sysfile.h"
#include "test_files.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// How far past the moment it may have the lock a waiter may be and still pass: far more
// than its longest pause between two tries, so a busy machine does not fail the test, and
// far less than the waits the tests measure.
constexpr auto Lag = std::chrono::seconds(2);

class WriterLockTest : public TempFolderTest {
 protected:
  WriterLockTest() : TempFolderTest("grinbox-lock") {}
};

TEST_F(WriterLockTest, OneHolderAtATimeAcrossOpensOfOneFile) {
  WriteFile("JOKES.DAT", "Q\r\nA\r\n");
  {
    WriterLock held;
    ASSERT_EQ(held.Hold("JOKES.DAT", LockOpen::Existing), DosOk);
    EXPECT_TRUE(held.held());
    WriterLock waiting;
    EXPECT_EQ(waiting.Hold("JOKES.DAT", LockOpen::CreateMissing, 50), DosLockViolation);
    EXPECT_FALSE(waiting.held());
    // A reader reads every byte while the lock is held.
    const int reader = SysOpenRead("JOKES.DAT");
    ASSERT_GE(reader, 0);
    char bytes[6] = {};
    EXPECT_EQ(SysReadAt(reader, bytes, sizeof bytes, 0), 6);
    SysClose(reader);
  }
  WriterLock after;
  EXPECT_EQ(after.Hold("JOKES.DAT", LockOpen::Existing, 0), DosOk);
}

// A holder that keeps the lock a while: the waiter has it once the holder let go, not
// before, and soon after.
TEST_F(WriterLockTest, AWaiterGetsTheLockWhenTheHolderLetsGoAndNotBefore) {
  WriterLock holder;
  ASSERT_EQ(holder.Hold("GRINV101.LCK", LockOpen::CreateMissing), DosOk);
  std::atomic<bool> asking = false;
  int result = -1;
  Clock::time_point had;
  std::thread waiter([&] {
    WriterLock waiting;
    asking = true;
    result = waiting.Hold("GRINV101.LCK", LockOpen::CreateMissing);
    had = Clock::now();
  });
  while (!asking) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Clock::time_point letGo = Clock::now();
  holder.Release();
  waiter.join();
  EXPECT_EQ(result, DosOk);
  EXPECT_GE(had, letGo) << "the waiter had the lock while the holder still held it";
  EXPECT_LT(had - letGo, Lag) << "the waiter was slow to notice the lock was free";
  EXPECT_EQ(ReadFile("GRINV101.LCK"), "");
}

// A holder that never lets go: the waiter gives up at its deadline, not before, and
// soon after.
TEST_F(WriterLockTest, AWaiterThatNeverGetsTheLockGivesUpAtItsDeadline) {
  WriteFile("JOKES.DAT", "Q\r\nA\r\n");
  WriterLock holder;
  ASSERT_EQ(holder.Hold("JOKES.DAT", LockOpen::Existing), DosOk);
  constexpr auto Deadline = std::chrono::milliseconds(400);
  WriterLock waiting;
  const Clock::time_point asked = Clock::now();
  EXPECT_EQ(waiting.Hold("JOKES.DAT", LockOpen::Existing, static_cast<int>(Deadline.count())),
            DosLockViolation);
  const auto waited = Clock::now() - asked;
  EXPECT_GE(waited, Deadline) << "the waiter gave up before its deadline";
  EXPECT_LT(waited, Deadline + Lag) << "the waiter went on waiting past its deadline";
  EXPECT_FALSE(waiting.held());
}

TEST_F(WriterLockTest, ALockFileThatCannotBeMadeIsAnError) {
  WriterLock lock;
  EXPECT_EQ(lock.Hold("", LockOpen::CreateMissing), DosFileNotFound);
  EXPECT_EQ(lock.Hold("no-such-folder/GRINV101.LCK", LockOpen::CreateMissing), DosPathNotFound);
  EXPECT_EQ(lock.Hold("MISSING.DAT", LockOpen::Existing), DosFileNotFound);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(ReadFileIfAny("MISSING.DAT"), std::nullopt);
}

#ifndef _WIN32
// A lock file of the programs' own is never opened through a symbolic link: one that leads to
// a file leaves it alone, one that leads nowhere creates nothing (root would make its target
// anywhere). A link the sysop may make (to a joke database) is still followed.
TEST_F(WriterLockTest, ALockFileThatIsALinkIsRefusedAndCreatesNothing) {
  WriteFile("elsewhere", "someone else's");
  for (const char* target : {"elsewhere", "nowhere"}) {
    ASSERT_EQ(symlink(target, "GRINV101.LCK"), 0);
    WriterLock lock;
    EXPECT_EQ(lock.Hold("GRINV101.LCK", LockOpen::CreateNoLink, 0), DosAccessDenied) << target;
    EXPECT_FALSE(lock.held());
    ASSERT_EQ(unlink("GRINV101.LCK"), 0);
  }
  EXPECT_EQ(FolderEntries(folder()), (std::vector<std::string>{"elsewhere"}));
  EXPECT_EQ(ReadFile("elsewhere"), "someone else's");
  WriterLock made;
  EXPECT_EQ(made.Hold("GRINV101.LCK", LockOpen::CreateNoLink, 0), DosOk);
  EXPECT_TRUE(made.readable());
  ASSERT_EQ(symlink("elsewhere", "JOKES.DAT"), 0);
  WriterLock database;
  EXPECT_EQ(database.Hold("JOKES.DAT", LockOpen::CreateMissing, 0), DosOk);
}

// Windows cannot rename over a file held open: its lasting locks are on lock files
// The identity of the file the lock holds open.
FileIdentity Locked(const WriterLock& lock) {
  FileIdentity identity;
  identity.known = SysFileIdentity(lock.file(), identity.device, identity.inode);
  return identity;
}

// A name given to another file while a writer waits for the lock of the file it opened: the
// writer ends up holding the file the name leads to now, never the one that was replaced.
TEST_F(WriterLockTest, AWriterEndsUpHoldingTheFileTheNameLeadsToNow) {
  enum class Change { RenamedOver, Removed };
  const struct {
    const char* name;
    Change change;
    LockOpen open;
    int result;
  } cases[] = {
      {"a new file renamed over it", Change::RenamedOver, LockOpen::Existing, DosOk},
      {"removed, made anew", Change::Removed, LockOpen::CreateMissing, DosOk},
      {"removed, not to be made", Change::Removed, LockOpen::Existing, DosFileNotFound},
  };
  for (const auto& c : cases) {
    WriteFile("JOKES.DAT", "old");
    WriterLock holder;
    ASSERT_EQ(holder.Hold("JOKES.DAT", LockOpen::Existing), DosOk) << c.name;
    const size_t before = OpenDescriptors();
    int result = -1;
    FileIdentity held;
    std::thread waiter([&] {
      WriterLock waiting;
      result = waiting.Hold("JOKES.DAT", c.open);
      if (waiting.held()) held = Locked(waiting);
    });
    // Once the waiter has the old file open, the name goes to another file.
    for (int i = 0; i < 10000 && OpenDescriptors() == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(OpenDescriptors(), before) << c.name << ": the waiter never opened the file";
    if (c.change == Change::RenamedOver) {
      WriteFile("NEW.DAT", "new");
      ASSERT_EQ(std::rename("NEW.DAT", "JOKES.DAT"), 0);
    } else {
      ASSERT_EQ(std::remove("JOKES.DAT"), 0);
    }
    holder.Release();
    waiter.join();
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result == DosOk) {
      EXPECT_TRUE(SameFile(held, IdentifyFile("JOKES.DAT"))) << c.name;
    }
  }
}
#endif

}  // namespace
