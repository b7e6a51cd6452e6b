// A file's status change time, on POSIX systems.
#include <sys/stat.h>

#include "sysfile.h"

bool SysFileChanged(int file, int64_t& seconds, int64_t& nanoseconds) {
  struct stat info {};
  if (fstat(file, &info) != 0) return false;
  seconds = info.st_ctim.tv_sec;
  nanoseconds = info.st_ctim.tv_nsec;
  return true;
}
