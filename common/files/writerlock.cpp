// The writers' lock, the same on every system over the lock call of sysfile.h: the open of
// the file a name leads to, a bounded wait for its lock, and the look at where the name
// leads once the lock is had.
#include "writerlock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "doserror.h"
#include "filenames.h"
#include "sysfile.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first pause between two tries, and the longest: a writer holds the lock for one
// append and a recount, mostly well under a millisecond, so the first tries come quickly.
constexpr auto FirstPause = std::chrono::microseconds(200);
constexpr auto LongestPause = std::chrono::milliseconds(20);

// Waits until the deadline for the lock of the open file, trying at least once. 0,
// DosLockViolation when another writer kept it all that time, or the DosError of a file that
// cannot be locked at all.
int WaitForLock(int file, Clock::time_point deadline) {
  std::chrono::microseconds pause = FirstPause;
  for (;;) {
    if (SysTryLockExclusive(file)) return DosOk;
    if (errno != EAGAIN) return DosErrorFromErrno(errno);
    const auto now = Clock::now();
    if (now >= deadline) return DosLockViolation;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, LongestPause);
  }
}

}  // namespace

int WriterLock::Hold(std::string_view name, LockOpen open, int timeoutMs) {
  Release();
  const std::string used = FileRoutineName(name);
  if (used.empty()) return DosFileNotFound;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    int error = Open(used, open);
    if (error == DosOk) error = WaitForLock(file_, deadline);
    if (error != DosOk) {
      Release();
      return error;
    }
    locked_ = true;
    if (StillNamed(used)) return DosOk;
    // Another writer renamed a new file over the name, or removed it, while this one waited:
    // the file the name leads to now is the one whose lock counts.
    Release();
    if (Clock::now() >= deadline) return DosLockViolation;
  }
}

void WriterLock::Release() {
  if (file_ < 0) return;
  if (locked_) SysUnlock(file_);
  SysClose(file_);
  file_ = -1;
  locked_ = false;
}

int WriterLock::Open(const std::string& name, LockOpen open) {
  const bool create = open == LockOpen::CreateMissing;
  readable_ = create;
  file_ = create ? SysOpenAppend(name, readable_) : SysOpenWrite(name);
  if (file_ < 0) return errno == ENOENT && create ? DosPathNotFound : OpenError(name, errno);
  // The open file stays the file it is, whatever its name leads to later: its identity is
  // taken now, for the look after the wait.
  SysNameInfo info;
  if (!SysLookUpOpen(file_, info) || !info.regular) return DosAccessDenied;
  opened_ = {info.identified, info.device, info.inode};
  return DosOk;
}

bool WriterLock::StillNamed(const std::string& name) const {
  FileIdentity named;
  named.known = SysIdentify(name, named.device, named.inode);
  return SameFile(opened_, named);
}

std::string LockFileBeside(std::string_view name) {
  const size_t folder = name.find_last_of("\\/:");
  const size_t base = folder == std::string_view::npos ? 0 : folder + 1;
  const size_t dot = name.rfind('.');
  const bool extension = dot != std::string_view::npos && dot >= base;
  return std::string(extension ? name.substr(0, dot) : name) + ".LCK";
}
