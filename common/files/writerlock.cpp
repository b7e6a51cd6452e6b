// The writers' lock, the same on every system over the lock call of sysfile.h: a bounded
// wait for it, and the lock held by a scope.
#include "writerlock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "doserror.h"
#include "filenames.h"
#include "sysfile.h"

namespace {

// The first pause between two tries, and the longest: a writer holds the lock for one
// append and a recount, mostly well under a millisecond, so the first tries come quickly.
constexpr auto FirstPause = std::chrono::microseconds(200);
constexpr auto LongestPause = std::chrono::milliseconds(20);

// The DosError of a lock that could not be had.
int LockError(int error) {
  return error == ETIMEDOUT ? DosLockViolation : DosErrorFromErrno(error);
}

}  // namespace

bool SysLockExclusive(int file, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::chrono::microseconds pause = FirstPause;
  for (;;) {
    if (SysTryLockExclusive(file)) return true;
    if (errno != EAGAIN) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, LongestPause);
  }
  errno = ETIMEDOUT;
  return false;
}

int WriterLock::Hold(int file, int timeoutMs) {
  Release();
  if (!SysLockExclusive(file, timeoutMs)) return LockError(errno);
  file_ = file;
  ownsFile_ = false;
  return DosOk;
}

int WriterLock::HoldFile(std::string_view lockName, int timeoutMs) {
  Release();
  const std::string name = FileRoutineName(lockName);
  if (name.empty()) return DosFileNotFound;
  bool readable = true;
  const int file = SysOpenAppend(name, readable);
  if (file < 0) return errno == ENOENT ? DosPathNotFound : DosErrorFromErrno(errno);
  bool regular = false;
  int64_t size = 0;
  // A pipe or a device under the lock file's name locks nothing.
  if (!SysFileInfo(file, regular, size) || !regular) {
    SysClose(file);
    return DosAccessDenied;
  }
  if (!SysLockExclusive(file, timeoutMs)) {
    const int error = LockError(errno);
    SysClose(file);
    return error;
  }
  file_ = file;
  ownsFile_ = true;
  return DosOk;
}

std::string LockFileBeside(std::string_view name) {
  const size_t folder = name.find_last_of("\\/:");
  const size_t base = folder == std::string_view::npos ? 0 : folder + 1;
  const size_t dot = name.rfind('.');
  const bool extension = dot != std::string_view::npos && dot >= base;
  return std::string(extension ? name.substr(0, dot) : name) + ".LCK";
}

void WriterLock::Release() {
  if (file_ < 0) return;
  SysUnlock(file_);
  if (ownsFile_) SysClose(file_);
  file_ = -1;
  ownsFile_ = false;
}
