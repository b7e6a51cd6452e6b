// Positioned reads and file stamps on POSIX.
#include "rangefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fileutil.h"

namespace {

FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modifiedSeconds = info.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
  stamp.regular = S_ISREG(info.st_mode);
  return stamp;
}

}  // namespace

bool StampFile(std::string_view name, FileStamp& stamp) {
  const std::string used = FileRoutineName(name);
  struct stat info {};
  if (used.empty() || stat(used.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  stamp = StampOf(info);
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
  // Non-blocking, so a named pipe without a writer cannot hang the open.
  fd_ = open(used.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    error_ = OpenError(used, errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    error_ = DosAccessDenied;
    Close();
    return false;
  }
  stamp_ = StampOf(info);
  return true;
}

int64_t RangeFile::ReadAt(uint64_t offset, char* into, size_t size) const {
  for (;;) {
    const ssize_t got = pread(fd_, into, size, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

bool RangeFile::Unchanged() const {
  struct stat info {};
  return fd_ >= 0 && fstat(fd_, &info) == 0 && StampOf(info) == stamp_;
}

void RangeFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
