// The mode file's lock on Windows: a lock file beside it, which is never replaced.
#include <cerrno>

#include "doserror.h"
#include "picklock.h"
#include "sysfile.h"
#include "writerlock.h"

int LockedPickFile::Lock(const std::string& name, int timeoutMs) {
  if (const int error = lock_.HoldFile(LockFileBeside(name), timeoutMs); error != 0) return error;
  file_ = SysOpenRead(name);
  return file_ >= 0 ? 0 : OpenError(name, errno);
}

// The lock file's lock cannot leave with a replaced mode file.
bool LockedPickFile::StillNamed(const std::string&) const {
  return true;
}

void LockedPickFile::DoneReading() {
  if (file_ >= 0) SysClose(file_);
  file_ = -1;
}
