// Whether the locked mode file is still the one its name leads to, on POSIX.
#include <sys/stat.h>
#include <unistd.h>

#include "fileutil.h"
#include "picklock.h"

bool LockedPickFile::StillNamed(const std::string& name) const {
  struct stat open {};
  struct stat named {};
  return fstat(file_, &open) == 0 && stat(name.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
