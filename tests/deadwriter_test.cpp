// A writer that died part-way, on one machine or another: the record it left beside the
// database tells the next writer where the database ended, and the next writer keeps an
// append that is there whole and takes back one that is not (a torn joke, a tail of NUL
// bytes a lost client's size left) before it writes; a writer waits as long as the holder
// of the lock is still at work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "doserror.h"
#include "jokeappend.h"
#include "jokedb.h"
#include "settings.h"
#include "sysfile.h"
#include "test_files.h"
#include "writerlock.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class DeadWriterTest : public TempFolderTest {
 protected:
  DeadWriterTest() : TempFolderTest("grinbox-deadwriter") {}
};

const std::string Before = "Q1\r\nA1\r\n";
const std::string Whole = "Q2\r\nA2\r\n";
const std::string Next = "Qn\r\nAn\r\n";

// The record a writer writes before it appends from start to end.
std::string Record(size_t start, size_t end) {
  return std::to_string(start) + " " + std::to_string(end) + "\r\n";
}

TEST_F(DeadWriterTest, TheNextWriterKeepsAWholeAppendAndTakesBackAnyOther) {
  const size_t start = Before.size(), end = Before.size() + Whole.size();
  const struct {
    const char* name;
    std::string database, record, after;
  } cases[] = {
      {"cut inside a question", Before + "Q2", Record(start, end), Before + Next},
      {"cut inside an answer", Before + "Q2\r\nA", Record(start, end), Before + Next},
      {"cut between CR and LF", Before + "Q2\r\nA2\r", Record(start, end), Before + Next},
      {"a lost client's size without its data", Before + std::string(Whole.size(), '\0'),
       Record(start, end), Before + Next},
      {"NUL bytes after part of it", Before + "Q2\r\n" + std::string(4, '\0'), Record(start, end),
       Before + Next},
      {"nothing of it written", Before, Record(start, end), Before + Next},
      {"whole, its writer died after it", Before + Whole, Record(start, end),
       Before + Whole + Next},
      {"whole, later writers added after it", Before + Whole + "Q3\r\nA3\r\n", Record(start, end),
       Before + Whole + "Q3\r\nA3\r\n" + Next},
      // Written and synced before the database is touched: a record cut short had no append.
      {"a record cut short", Before + "Q2\r\nA2\r\n", "8 1", Before + "Q2\r\nA2\r\n" + Next},
      {"an empty record", Before, "", Before + Next},
  };
  for (const auto& c : cases) {
    WriteFile("JOKES.DAT", c.database);
    WriteFile("JOKES.JRN", c.record);
    ASSERT_EQ(AppendJoke("JOKES.DAT", "Qn", "An"), DosOk) << c.name;
    EXPECT_EQ(ReadFile("JOKES.DAT"), c.after) << c.name;
    EXPECT_EQ(ReadFileIfAny("JOKES.JRN"), std::nullopt) << c.name << ": the record stays";
  }
}

// The count and the save of count --save come after a dead writer's bytes are taken back,
// so the total never counts a torn joke.
TEST_F(DeadWriterTest, ALockedCountSettlesWhatADeadWriterLeftFirst) {
  WriteFile("JOKES.DAT", Before + "Q2\r\nA");
  WriteFile("JOKES.JRN", Record(Before.size(), Before.size() + Whole.size()));
  uint64_t lines = 0;
  EXPECT_EQ(WhileDatabaseLocked("JOKES.DAT",
                                [&] { return CountJokeLines("JOKES.DAT", lines, {}) ? 0 : 1; }),
            DosOk);
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(ReadFile("JOKES.DAT"), Before);
  EXPECT_EQ(ReadFileIfAny("JOKES.JRN"), std::nullopt);
}

TEST_F(DeadWriterTest, TheRecordIsGoneAfterEveryAppendAndTellsWhereAnAppendBegan) {
  WriteFile("JOKES.DAT", Before);
  ASSERT_EQ(AppendJoke("JOKES.DAT", "Qn", "An"), DosOk);
  EXPECT_EQ(FolderEntries(folder()), std::vector<std::string>{"JOKES.DAT"});
  WriteFile("JOKES.JRN", Record(8, 16));
  int64_t start = 0, end = 0;
  ASSERT_TRUE(RecordedAppend("JOKES.JRN", start, end));
  EXPECT_EQ(start, 8);
  EXPECT_EQ(end, 16);
  WriteFile("JOKES.JRN", "8 x\r\n");
  EXPECT_FALSE(RecordedAppend("JOKES.JRN", start, end));
  EXPECT_EQ(AppendRecordName("board/JOKES.DAT"), "board/JOKES.JRN");
  EXPECT_EQ(AppendRecordName("JOKES"), "JOKES.JRN");
  EXPECT_EQ(AppendRecordName("OLD.JRN"), "OLD.JRX");
}

// A holder still at work (the file it holds grows) is waited for past the wait's time; one
// that stops moving ends the wait.
TEST_F(DeadWriterTest, AWaiterWaitsForAHolderThatIsStillAtWork) {
  WriteFile("JOKES.DAT", Before);
  WriterLock holder;
  ASSERT_EQ(holder.Hold("JOKES.DAT", LockOpen::Existing), DosOk);
  std::atomic<bool> done = false;
  int result = -1;
  std::thread waiter([&] {
    WriterLock waiting;
    result = waiting.Hold("JOKES.DAT", LockOpen::Existing, 300);
    done = true;
  });
  // Growing for several of the waiter's waits: a byte every 20 ms for as long as 1.5 s.
  int64_t size = static_cast<int64_t>(Before.size());
  for (int step = 0; step < 75 && !done; ++step) {
    ASSERT_EQ(SysWriteAt(holder.file(), "x", 1, size++), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(done) << "the waiter gave up while the holder was at work";
  holder.Release();
  waiter.join();
  EXPECT_EQ(result, DosOk);
}

#ifndef _WIN32
// A settings lock file that root makes first takes the owner and the bits of GRINV101.CFG,
// so the board's user can still save its total after root did.
TEST_F(DeadWriterTest, ALockFileRootMakesBelongsToTheSettingsFilesOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  WriteFile("GRINV101.CFG", "");
  constexpr uid_t Board = 65534;
  ASSERT_EQ(chown("GRINV101.CFG", Board, Board), 0);
  ASSERT_EQ(chmod("GRINV101.CFG", 0664), 0);
  SettingsChange change;
  EXPECT_EQ(change.Hold("GRINV101.CFG"), DosFileNotFound);  // no six lines to change
  struct stat lock {};
  ASSERT_EQ(stat("GRINV101.LCK", &lock), 0);
  EXPECT_EQ(lock.st_uid, Board);
  EXPECT_EQ(lock.st_gid, Board);
  EXPECT_EQ(lock.st_mode & 07777, 0664u);
  EXPECT_EQ(change.refused(), "GRINV101.CFG");
}
#endif

}  // namespace
