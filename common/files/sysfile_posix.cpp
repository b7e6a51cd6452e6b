// The system calls of the file layer on POSIX: thin wrappers that add close-on-exec and
// keep a terminal from becoming the controlling one.
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "sysfile.h"

int SysOpenRead(const std::string& name) {
  // The non-blocking flag outlives the open: a read from a pipe whose writer has sent nothing yet
  // fails with EAGAIN until SysBlockingReads clears it.
  return open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

int SysOpenUpdate(const std::string& name, bool create, bool& readable) {
  readable = true;
  // Non-blocking, so a named pipe without a reader cannot hang the open.
  const int flags = (create ? O_CREAT : 0) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(name.c_str(), O_RDWR | flags, 0666);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = open(name.c_str(), O_WRONLY | flags, 0666);
  }
  return fd;
}

int SysOpenUpdateNoLink(const std::string& name, bool& readable) {
  readable = true;
  // O_NOFOLLOW holds for the creation too: a link that leads nowhere is not followed to
  // create its target.
  constexpr int Flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(name.c_str(), O_RDWR | Flags, 0666);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = open(name.c_str(), O_WRONLY | Flags, 0666);
  }
  return fd;
}

int SysOpenTruncate(const std::string& name) {
  return open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

bool SysIsTerminal(int file) {
  return isatty(file) != 0;
}

int SysCreateNew(const std::string& name) {
  // O_EXCL makes the check and the creation one step, so two programs cannot both create the name.
  // A symbolic link there counts as taken, even one that leads nowhere.
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
}

int SysClose(int file) {
  return close(file);
}

int SysBlockingReads(int file) {
  // F_SETFL replaces the whole set of status flags, so the present ones are read first; otherwise
  // O_APPEND would be lost along with O_NONBLOCK.
  const int flags = fcntl(file, F_GETFL);
  return flags < 0 ? -1 : fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
}

int64_t SysRead(int file, void* bytes, size_t size) {
  return read(file, bytes, size);
}

int64_t SysReadAt(int file, void* bytes, size_t size, int64_t offset) {
  return pread(file, bytes, size, static_cast<off_t>(offset));
}

int64_t SysWrite(int file, const void* bytes, size_t size) {
  // The write lands at the end only because O_APPEND was given at the open; a file from
  // SysCreateNew or SysOpenTruncate is written at its current position. Short counts and EINTR go
  // back to the caller.
  return write(file, bytes, size);
}

int64_t SysWriteAt(int file, const void* bytes, size_t size, int64_t offset) {
  return pwrite(file, bytes, size, static_cast<off_t>(offset));
}

int SysTruncate(int file, int64_t size) {
  return ftruncate(file, static_cast<off_t>(size));
}

bool SysFileInfo(int file, bool& regular, int64_t& size) {
  struct stat info {};
  if (fstat(file, &info) != 0) return false;
  regular = S_ISREG(info.st_mode);
  size = info.st_size;
  return true;
}

bool SysFreshSize(int file, int64_t& size) {
  // The sync flag makes a network client ask its server; a system without statx answers
  // with what fstat knows.
  struct statx fresh {};
  if (statx(file, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh) == 0) {
    size = static_cast<int64_t>(fresh.stx_size);
    return true;
  }
  bool regular = false;
  return (errno == ENOSYS || errno == EINVAL) && SysFileInfo(file, regular, size);
}

int SysUncachedReads(int file, bool on) {
  const int flags = fcntl(file, F_GETFL);
  if (flags < 0) return -1;
  return fcntl(file, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT);
}

bool SysFileIdentity(int file, uint64_t& device, uint64_t& inode) {
  struct stat info {};
  if (fstat(file, &info) != 0) return false;
  // Inode numbers are unique only within one device, so both values must match before two opens
  // count as the same file.
  device = static_cast<uint64_t>(info.st_dev);
  inode = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool SysFileModified(int file, int64_t& seconds, int64_t& nanoseconds) {
  struct stat info {};
  if (fstat(file, &info) != 0) return false;
  seconds = info.st_mtim.tv_sec;
  nanoseconds = info.st_mtim.tv_nsec;
  return true;
}

namespace {

// What stat tells, as a SysNameInfo.
SysNameInfo InfoOf(const struct stat& found) {
  SysNameInfo info;
  info.folder = S_ISDIR(found.st_mode);
  info.regular = S_ISREG(found.st_mode);
  info.size = found.st_size;
  info.modifiedSeconds = found.st_mtim.tv_sec;
  info.modifiedNanoseconds = found.st_mtim.tv_nsec;
  info.accessedSeconds = found.st_atim.tv_sec;
  info.accessedNanoseconds = found.st_atim.tv_nsec;
  info.identified = true;
  info.device = static_cast<uint64_t>(found.st_dev);
  info.inode = static_cast<uint64_t>(found.st_ino);
  info.permissions = found.st_mode & 07777;
  info.owner = found.st_uid;
  info.group = found.st_gid;
  return info;
}

// Who the process is, for the files it replaces: asked once.
uid_t User() {
  static const uid_t user = geteuid();
  return user;
}
gid_t Group() {
  static const gid_t group = getegid();
  return group;
}

}  // namespace

const int SysStaleHandle = ESTALE;
const bool SysReusesIdentities = true;
const bool SysReplacesOpenFiles = true;

bool SysLookUp(const std::string& name, SysNameInfo& info) {
  struct stat found {};
  if (stat(name.c_str(), &found) != 0) return false;
  info = InfoOf(found);
  return true;
}

bool SysLookUpTarget(std::string& path, SysNameInfo& info) {
  struct stat found {};
  if (lstat(path.c_str(), &found) != 0) return false;
  if (S_ISLNK(found.st_mode) && (!SysResolveLinks(path) || stat(path.c_str(), &found) != 0)) {
    return false;
  }
  info = InfoOf(found);
  return true;
}

bool SysLookUpOpen(int file, SysNameInfo& info) {
  struct stat found {};
  if (fstat(file, &found) != 0) return false;
  info = InfoOf(found);
  return true;
}

bool SysIdentify(const std::string& name, uint64_t& device, uint64_t& inode) {
  struct stat found {};
  if (stat(name.c_str(), &found) != 0) return false;
  device = static_cast<uint64_t>(found.st_dev);
  inode = static_cast<uint64_t>(found.st_ino);
  return true;
}

int SysOpenReadDenyWrite(const std::string& name) {
  return SysOpenRead(name);  // no open here keeps writers out
}

int SysCreateTemporary(const std::string& name, bool replacing) {
  // A new file is created as any file created by name is, the umask (or the folder's
  // default access list) taking its bits from 0666; a replacement is kept private until
  // SysPassOn gives it its predecessor's bits.
  return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
              replacing ? 0600 : 0666);
}

int SysWriteRefusal(const std::string& name, const SysNameInfo& info) {
  // The owner's write bit answers for the owner, whom no access list restricts; anyone
  // else is asked.
  if (info.owner == User() && (info.permissions & S_IWUSR) != 0) return 0;
  return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool SysFolderWritable(const std::string& folder) {
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

int SysPassOn(int file, const SysNameInfo& replaced) {
  if (replaced.owner != User() || replaced.group != Group()) {
    // Only root may give the file back to its owner; for anyone else it becomes theirs.
    const bool ownerKept = fchown(file, replaced.owner, replaced.group) == 0;
    static_cast<void>(ownerKept);
  }
  return fchmod(file, static_cast<mode_t>(replaced.permissions & 07777));
}

int SysSetTimes(int file, const SysNameInfo& from) {
  struct timespec times[2] = {};
  times[0].tv_sec = static_cast<time_t>(from.accessedSeconds);
  times[0].tv_nsec = static_cast<decltype(times[0].tv_nsec)>(from.accessedNanoseconds);
  times[1].tv_sec = static_cast<time_t>(from.modifiedSeconds);
  times[1].tv_nsec = static_cast<decltype(times[1].tv_nsec)>(from.modifiedNanoseconds);
  return futimens(file, times);
}

int SysSync(int file) {
  return fsync(file);
}

int SysRenameOver(const std::string& from, const std::string& to, bool) {
  return rename(from.c_str(), to.c_str());
}

void SysRefreshFolder(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (readdir(listing) != nullptr) {
  }
  closedir(listing);
}

void SysSyncFolder(const std::string& folder) {
  const int opened = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return;
  fsync(opened);
  close(opened);
}

int SysRemove(const std::string& name) {
  return unlink(name.c_str());
}

void* SysAlignedAlloc(size_t alignment, size_t size) {
  return std::aligned_alloc(alignment, size);
}

void SysAlignedFree(void* memory) {
  std::free(memory);
}

void SysPreferLargePages(void* memory, size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(memory, size, MADV_HUGEPAGE);
#else
  (void)memory, (void)size;
#endif
}

double SysStrtodC(const char* text, char** end) {
  // Made once, on the first call, and kept for the life of the program. With it "1.5" reads as 1.5
  // even where the user's locale has a decimal comma and plain strtod would stop after the 1.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text, end, c);
}

bool SysTextIsUtf8() {
  // The user's locale is taken for a moment and the program's own put back (newlocale does
  // not load a locale in a static build).
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string own = current != nullptr ? current : "C";
  std::string codeset;
  if (setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, own.c_str());
  for (char& c : codeset) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return codeset == "UTF-8" || codeset == "UTF8";
}

namespace {

// The lock byte as a lock request of that type.
struct flock LockRequest(short type) {
  // The zeroing matters: F_OFD_SETLK demands l_pid 0 and answers EINVAL otherwise, which
  // NoDescriptionLocks would take for a system without these locks.
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(SysLockedByte);
  // A length of 0 would mean everything from l_start onwards, not one byte.
  request.l_len = 1;
  return request;
}

// A system without open file description locks (a kernel before 3.15) says EINVAL.
bool NoDescriptionLocks(int error) {
  return error == EINVAL || error == ENOSYS;
}

}  // namespace

bool SysTryLockExclusive(int file) {
  struct flock request = LockRequest(F_WRLCK);
  for (;;) {
    if (fcntl(file, F_OFD_SETLK, &request) == 0) return true;
    if (errno == EINTR) continue;
    // POSIX allows either error for a lock held elsewhere; callers need to test for EAGAIN alone.
    // EAGAIN then fails the next test, so a held lock never falls through to flock.
    if (errno == EACCES) errno = EAGAIN;
    if (!NoDescriptionLocks(errno)) return false;
    // flock also belongs to the open file description, so the rule stays the same.
    if (flock(file, LOCK_EX | LOCK_NB) == 0) return true;
    // Starts again at fcntl, which fails as before and leads back to flock.
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) errno = EAGAIN;
    return false;
  }
}

namespace {

// The signal that ends a wait for the lock: its handler does nothing, and it is installed
// without SA_RESTART, so the waiting request returns EINTR. A real-time signal that nothing
// else in these programs uses.
void LockWaitEnded(int) {}
int LockWaitSignal() {
  static const int chosen = [] {
    const int number = SIGRTMIN + 3;
    struct sigaction action {};
    action.sa_handler = LockWaitEnded;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    return number;
  }();
  return chosen;
}

// A timer that sends the wait's signal to this thread once waitMs have passed, and then every
// few milliseconds, so a signal that came just before the request blocked is sent again.
bool StartWaitTimer(timer_t& timer, int waitMs) {
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = LockWaitSignal();
  event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
  struct itimerspec when {};
  when.it_value.tv_sec = waitMs / 1000;
  when.it_value.tv_nsec = static_cast<long>(waitMs % 1000) * 1000000;
  when.it_interval.tv_nsec = 5 * 1000000;
  if (timer_settime(timer, 0, &when, nullptr) == 0) return true;
  timer_delete(timer);
  return false;
}

// One blocking request for the lock: 0, or -1 and errno (EINTR when a signal ended it).
int BlockingLock(int file, bool descriptionLocks) {
  struct flock request = LockRequest(F_WRLCK);
  return descriptionLocks ? fcntl(file, F_OFD_SETLKW, &request) : flock(file, LOCK_EX);
}

}  // namespace

bool SysLockExclusiveWait(int file, int waitMs) {
  if (waitMs <= 0) return SysTryLockExclusive(file);
  sigset_t wanted, before;
  sigemptyset(&wanted);
  sigaddset(&wanted, LockWaitSignal());
  timer_t timer{};
  const bool timed =
      pthread_sigmask(SIG_UNBLOCK, &wanted, &before) == 0 && StartWaitTimer(timer, waitMs);
  bool held = false;
  if (timed) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool descriptionLocks = true;
    for (;;) {
      if (BlockingLock(file, descriptionLocks) == 0) {
        held = true;
        break;
      }
      if (descriptionLocks && NoDescriptionLocks(errno)) {
        descriptionLocks = false;  // flock also belongs to the open file description
        continue;
      }
      if (errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        errno = EAGAIN;
        break;
      }
    }
  }
  const int error = timed ? errno : ENOSYS;  // no timer: the caller tries again and again
  if (timed) {
    timer_delete(timer);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  errno = error;
  return held;
}

int SysUnlock(int file) {
  struct flock request = LockRequest(F_UNLCK);
  if (fcntl(file, F_OFD_SETLK, &request) == 0) return 0;
  // The same test as in SysTryLockExclusive, so the lock is released by the call that took it.
  return NoDescriptionLocks(errno) ? flock(file, LOCK_UN) : -1;
}

bool SysIsPipe(int file) {
  struct stat info {};
  return fstat(file, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

int SysAwaitWriter(int file) {
  struct stat info {};
  if (fstat(file, &info) != 0) return -1;
  if (!S_ISFIFO(info.st_mode)) return 0;
  // A FIFO's read end reports neither data nor a hang-up until a writer has opened it, so
  // poll sleeps until one does; an anonymous pipe has its writer already.
  pollfd watched{file, POLLIN, 0};
  for (;;) {
    if (poll(&watched, 1, -1) >= 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int SysStandardInput() {
  return STDIN_FILENO;
}

std::string SysFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // Without this case "/x" would give an empty folder instead of the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string SysBaseName(const std::string& path) {
  // Without a slash, rfind gives npos, and adding 1 wraps it to 0, so the whole path is returned.
  // "a/" gives an empty name.
  return path.substr(path.rfind('/') + 1);
}

std::string SysInFolder(const std::string& folder, const std::string& base) {
  return folder.ends_with('/') ? folder + base : folder + "/" + base;
}

bool SysSameNameText(const std::string& a, const std::string& b) {
  return a == b;
}

bool SysResolveLinks(std::string& path) {
  constexpr int MaxLinkHops = 40;
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat info {};
    // A missing name ends the chain successfully, so a link to a file not yet created still
    // resolves. lstat looks at the last part only; links among the folders are left to the system.
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) return false;
    // readlink cuts a long target without an error and adds no final zero, so a full buffer may
    // hold only part of a name.
    if (static_cast<size_t>(length) >= sizeof target) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(target, static_cast<size_t>(length));
    if (next.empty()) {
      errno = ENOENT;
      return false;
    }
    // A relative target counts from the link's own folder: "data/a" pointing to "b" becomes
    // "data/b". For a bare link name the target already stands as it should.
    if (next[0] != '/' && path.find('/') != std::string::npos) {
      next = SysFolderOf(path) + "/" + next;
    }
    path = next;
  }
  // Reached after 40 links, as when two links point at each other; path then holds the last name
  // followed, not the one passed in.
  errno = ELOOP;
  return false;
}

int64_t SysCopyInKernel(int source, int destination, size_t size) {
  for (;;) {
    // Null offsets make the call use and advance both files' own positions, so a buffered copy can
    // go on exactly where this one stopped.
    const ssize_t copied = copy_file_range(source, nullptr, destination, nullptr, size, 0);
    if (copied >= 0) return copied;
    if (errno == EINTR) continue;
    // Files this way cannot join (other file systems, a device, an old kernel): the
    // buffer copies all.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF || errno == EPERM) {
      return 0;
    }
    return -1;
  }
}
