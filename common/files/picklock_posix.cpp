// The mode file's lock on POSIX: the lock of the file itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "doserror.h"
#include "picklock.h"
#include "sysfile.h"

int LockedPickFile::Lock(const std::string& name, int timeoutMs) {
  // The writers' lock needs a file open for writing. Were the file removed meanwhile, this
  // leaves it empty, which reads as no mode chosen.
  bool readable = true;
  file_ = SysOpenAppend(name, readable);
  if (file_ < 0) return OpenError(name, errno);
  return lock_.Hold(file_, timeoutMs);
}

// The lock is the mode file's own: it stays open until the lock goes.
void LockedPickFile::DoneReading() {
  if (!lock_.held() && file_ >= 0) {
    SysClose(file_);
    file_ = -1;
  }
}

bool LockedPickFile::StillNamed(const std::string& name) const {
  struct stat open {};
  struct stat named {};
  return fstat(file_, &open) == 0 && stat(name.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
