// The mode file held under its exclusive lock while a run takes its step.
#pragma once

#include <string>

#include "fileutil.h"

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
  int file() const { return file_; }

 private:
  int file_ = -1;
  WriterLock lock_;
};
