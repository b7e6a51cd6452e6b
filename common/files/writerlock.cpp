// The writers' lock, the same on every system over the lock calls of sysfile.h: the open of
// the file a name leads to, a wait for its lock in the file system's queue that lasts while
// the holder is at work, and the look at where the name leads once the lock is had.
#include "writerlock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "doserror.h"
#include "filenames.h"
#include "fileutil.h"
#include "sysfile.h"

namespace {

using Clock = std::chrono::steady_clock;

// A system that cannot end a waiting lock request in time is asked again and again: the
// first pause between two tries, and the longest.
constexpr auto FirstPause = std::chrono::microseconds(200);
constexpr auto LongestPause = std::chrono::milliseconds(20);

// How often a lock whose file went stale while this writer waited (another machine replaced
// it) is asked for again on the file the name leads to then.
constexpr int StaleReopens = 50;

// What a look at a file tells of a holder at work: whether it is there, its size, when it
// was last changed, and which file it is (a file replaced whole is another file).
struct Seen {
  bool there = false;
  int64_t size = 0;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  uint64_t inode = 0;
  bool operator==(const Seen&) const = default;
};

Seen Look(const std::string& name) {
  SysNameInfo info;
  if (name.empty() || !SysLookUp(name, info)) return {};
  return {true, info.size, info.modifiedSeconds, info.modifiedNanoseconds, info.inode};
}

// The holder's traces: the file locked and the watched one.
struct Traces {
  Seen locked, watched;
  bool operator==(const Traces&) const = default;
};

// Waits up to waitMs for the lock: SysLockExclusiveWait, or tries again and again where the
// system cannot end a waiting request. True once held; false with errno EAGAIN when the time
// is up, another errno when the file cannot be locked.
bool LockWithin(int file, int waitMs) {
  if (SysLockExclusiveWait(file, waitMs)) return true;
  if (errno != ENOSYS) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  std::chrono::microseconds pause = FirstPause;
  for (;;) {
    if (SysTryLockExclusive(file)) return true;
    if (errno != EAGAIN) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, LongestPause);
  }
}

}  // namespace

int WriterLock::Hold(std::string_view name, LockOpen open, int timeoutMs, const LockFacts& facts) {
  Release();
  const std::string used = FileRoutineName(name);
  if (used.empty()) return DosFileNotFound;
  for (int stale = 0;; ++stale) {
    int error = Open(used, open, facts);
    if (error == DosOk) error = Wait(used, timeoutMs, facts);
    // A network file system calls the handle stale when another machine replaced the file
    // while this one waited: the file the name leads to now is looked up afresh.
    if (error == DosStaleHandle && stale < StaleReopens) {
      Release();
      RefreshFolderOf(used);
      continue;
    }
    if (error != DosOk) {
      Release();
      return error;
    }
    locked_ = true;
    if (StillNamed(used)) return DosOk;
    // Another writer renamed a new file over the name, or removed it, while this one waited:
    // the file the name leads to now is the one whose lock counts.
    Release();
  }
}

void WriterLock::Release() {
  if (file_ < 0) return;
  if (locked_) SysUnlock(file_);
  SysClose(file_);
  file_ = -1;
  locked_ = false;
}

int WriterLock::Open(const std::string& name, LockOpen open, const LockFacts& facts) {
  const bool create = open != LockOpen::Existing;
  const bool noLink = open == LockOpen::CreateNoLink;
  file_ = OpenAfterStaleHandles(name, [&] {
    return noLink ? SysOpenUpdateNoLink(name, readable_) : SysOpenUpdate(name, create, readable_);
  });
  if (file_ < 0 && noLink && errno == ELOOP) return DosAccessDenied;
  if (file_ < 0) return errno == ENOENT && create ? DosPathNotFound : OpenError(name, errno);
  // The open file stays the file it is, whatever its name leads to later: its identity is
  // taken now, for the look after the wait.
  SysNameInfo info;
  if (!SysLookUpOpen(file_, info) || !info.regular) return DosAccessDenied;
  opened_ = {info.identified, info.device, info.inode};
  SysNameInfo model;
  if (create && !facts.ownerFrom.empty() && SysLookUp(facts.ownerFrom, model) &&
      (info.owner != model.owner || info.group != model.group ||
       info.permissions != model.permissions)) {
    // Only root may give the file away, and only its owner may change its bits: for anyone
    // else the lock file stays as it is.
    static_cast<void>(SysPassOn(file_, model));
  }
  return DosOk;
}

int WriterLock::Wait(const std::string& name, int timeoutMs, const LockFacts& facts) {
  const int wait = std::max(timeoutMs, 0);
  Traces last{Look(name), Look(facts.watched)};
  for (;;) {
    if (LockWithin(file_, wait)) return DosOk;
    // A file another machine replaced or removed while this one waited has no lock to give.
    if (errno == SysStaleHandle || errno == ENOENT) return DosStaleHandle;
    if (errno != EAGAIN) return DosErrorFromErrno(errno);
    // The holder still at work is waited for again; one that did not move gives up the wait.
    const Traces now{Look(name), Look(facts.watched)};
    if (wait == 0 || now == last) return DosLockViolation;
    last = now;
  }
}

bool WriterLock::StillNamed(const std::string& name) const {
  // A network client may still lead the name to the file it knew: its folder's names are
  // taken afresh first, and the file locked must still be there to be asked about.
  RefreshFolderOf(name);
  FileIdentity named;
  named.known = SysIdentify(name, named.device, named.inode);
  // Asked of the server itself: a file removed there meanwhile answers ESTALE or ENOENT.
  int64_t size = 0;
  return SameFile(opened_, named) && SysFreshSize(file_, size);
}

std::string LockFileBeside(std::string_view name) {
  const size_t folder = name.find_last_of("\\/:");
  const size_t base = folder == std::string_view::npos ? 0 : folder + 1;
  const size_t dot = name.rfind('.');
  const bool extension = dot != std::string_view::npos && dot >= base;
  return std::string(extension ? name.substr(0, dot) : name) + ".LCK";
}
