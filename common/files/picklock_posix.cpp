// The mode file's lock on POSIX.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileutil.h"
#include "picklock.h"
#include "sysfile.h"

namespace {

// Stands in for the shared lock routine until it is there: waits for the lock.
int SysLockExclusive(int file) {
  int result;
  do {
    result = flock(file, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

LockedPickFile::~LockedPickFile() {
  if (file_ >= 0) SysClose(file_);
}

int LockedPickFile::Lock(const std::string& name) {
  file_ = SysOpenRead(name);
  if (file_ < 0) return OpenError(name, errno);
  if (SysLockExclusive(file_) != 0) return DosErrorFromErrno(errno);
  return 0;
}

bool LockedPickFile::StillNamed(const std::string& name) const {
  struct stat open {};
  struct stat named {};
  return fstat(file_, &open) == 0 && stat(name.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
