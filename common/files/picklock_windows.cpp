// The mode file's lock on Windows.
#include <cerrno>

#include "fileutil.h"
#include "picklock.h"
#include "sysfile.h"
#include "winfile.h"

namespace {

// Stands in for the shared lock routine until it is there: waits for the lock.
int SysLockExclusive(int file) {
  OVERLAPPED start{};
  if (LockFileEx(HandleFromFile(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &start))
    return 0;
  errno = ErrnoFromWindows(GetLastError());
  return -1;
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
  const FileIdentity named = IdentifyFile(name);
  BY_HANDLE_FILE_INFORMATION open{};
  if (!named.known || !GetFileInformationByHandle(HandleFromFile(file_), &open)) return false;
  const uint64_t index = (static_cast<uint64_t>(open.nFileIndexHigh) << 32) | open.nFileIndexLow;
  return named.device == open.dwVolumeSerialNumber && named.inode == index;
}
