// The mode file held under its exclusive lock while a run takes its step. On POSIX the lock
// is the mode file's own; a replaced file is noticed and locked anew. Windows cannot rename
// over a file that is held open, so there the lock is held on GRINPICK.LCK beside it.
#pragma once

#include <string>

#include "writerlock.h"

// The mode file, open and locked; the lock goes with the file when this goes out of scope.
class LockedPickFile {
 public:
  LockedPickFile() = default;
  ~LockedPickFile();
  LockedPickFile(const LockedPickFile&) = delete;
  LockedPickFile& operator=(const LockedPickFile&) = delete;

  // Opens the file and waits for the writers' lock on it, timeoutMs at most. 0 or a
  // DosError (DosLockViolation when another run kept it all that time).
  int Lock(const std::string& name, int timeoutMs);
  // True when the name still leads to the file that was locked: a run that took its step
  // meanwhile has renamed a new file over it, whose lock is the one that counts.
  bool StillNamed(const std::string& name) const;
  // The mode file, open for reading.
  int file() const { return file_; }
  // Called once the state is read, before the file is replaced: where the lock is held on
  // a lock file of its own, the mode file is closed so that it can be replaced.
  void DoneReading();

 private:
  int file_ = -1;
  WriterLock lock_;
};
