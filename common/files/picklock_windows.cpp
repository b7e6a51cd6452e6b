// The mode file's lock on Windows: a lock file beside it, which is never replaced.
#include <cerrno>

#include "fileutil.h"
#include "picklock.h"
#include "sysfile.h"

namespace {

// GRINPICK.LCK for GRINPICK.DAT: the name with its extension changed, in the same folder.
std::string LockFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t folder = name.find_last_of("\\/:");
  const bool extension = dot != std::string::npos && (folder == std::string::npos || dot > folder);
  return (extension ? name.substr(0, dot) : name) + ".LCK";
}

}  // namespace

int LockedPickFile::Lock(const std::string& name, int timeoutMs) {
  if (const int error = lock_.HoldFile(LockFileName(name), timeoutMs); error != 0) return error;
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
