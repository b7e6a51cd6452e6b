// Positioned reads and file stamps, on the system-call seam.
#include "rangefile.h"

#include <cerrno>
#include <string>

#include "doserror.h"
#include "filenames.h"
#include "fileutil.h"
#include "sysfile.h"

namespace {

// The stamp of an open file; false when it cannot be looked at or is no regular file.
bool StampOf(int fd, FileStamp& stamp) {
  int64_t size = 0;
  if (!SysFileInfo(fd, stamp.regular, size) || !stamp.regular) return false;
  stamp.size = static_cast<uint64_t>(size);
  return SysFileModified(fd, stamp.modifiedSeconds, stamp.modifiedNanoseconds);
}

}  // namespace

bool StampFile(std::string_view name, FileStamp& stamp) {
  const std::string used = FileRoutineName(name);
  SysNameInfo info;
  if (used.empty() || !SysLookUp(used, info) || info.folder) return false;
  stamp.size = static_cast<uint64_t>(info.size);
  stamp.modifiedSeconds = info.modifiedSeconds;
  stamp.modifiedNanoseconds = info.modifiedNanoseconds;
  stamp.regular = info.regular;
  return true;
}

RangeFile::~RangeFile() {
  Close();
}

bool RangeFile::Open(std::string_view name) {
  Close();
  error_ = 0;
  const std::string used = FileRoutineName(name);
  if (used.empty()) {
    error_ = DosFileNotFound;
    return false;
  }
  // Never blocks, so a named pipe cannot hang the open.
  fd_ = OpenAfterStaleHandles(used, [&] { return SysOpenRead(used); });
  if (fd_ < 0) {
    error_ = OpenError(used, errno);
    return false;
  }
  if (!StampOf(fd_, stamp_)) {
    error_ = DosAccessDenied;
    Close();
    return false;
  }
  return true;
}

int64_t RangeFile::ReadAt(uint64_t offset, char* into, size_t size) const {
  for (;;) {
    const int64_t got = SysReadAt(fd_, into, size, static_cast<int64_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

bool RangeFile::Unchanged() const {
  FileStamp now;
  return fd_ >= 0 && StampOf(fd_, now) && now == stamp_;
}

void RangeFile::Close() {
  if (fd_ >= 0) SysClose(fd_);
  fd_ = -1;
}
