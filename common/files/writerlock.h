// The writers' lock: every writer of a shared file (the joke database, the pick mode file,
// GRINV101.CFG) holds it for the whole of its read-modify-write, so two writers never
// interleave, on one machine or across the nodes of a board; readers take none and never
// wait.
#pragma once

#include <string>
#include <string_view>

// How long a writer waits for another writer's lock before it gives up, changing nothing.
constexpr int WriterLockWaitMs = 5000;

// A writer's exclusive lock (SysLockExclusive), held while the object lives. Every writer
// of the joke database and of GRINV101.CFG holds one for the whole of its
// read-modify-write, so two writers never interleave; readers take none and never wait.
class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock() { Release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Locks a file the caller has open (the joke database it appends to); the file stays the
  // caller's, to be closed after Release or the end of this lock. 0, DosLockViolation when
  // another writer held it for timeoutMs, or another DosError.
  int Hold(int file, int timeoutMs = WriterLockWaitMs);
  // Opens, creating it empty when missing, the lock file of that name and locks it: for a
  // file replaced whole by a rename (GRINV101.CFG), whose own lock would leave with the old
  // file. The lock file stays, empty. 0 or a DosError as Hold.
  int HoldFile(std::string_view lockName, int timeoutMs = WriterLockWaitMs);
  // Gives the lock back (and closes the lock file HoldFile opened). Nothing when not held.
  void Release();
  bool held() const { return file_ >= 0; }

 private:
  int file_ = -1;
  bool ownsFile_ = false;
};

// The lock file beside a file that is replaced whole: its name with the extension changed to
// .LCK, in the same folder (GRINV101.LCK for GRINV101.CFG, board/SETTINGS.LCK for
// board/SETTINGS).
std::string LockFileBeside(std::string_view name);
