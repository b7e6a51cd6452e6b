// The writers of the joke database: every one holds the database's lock, so appends never
// interleave and each can take back exactly its own bytes.
#include "jokeappend.h"

#include <cerrno>

#include "doserror.h"
#include "fileidentity.h"
#include "filenames.h"
#include "fileutil.h"
#include "sysfile.h"
#include "writerlock.h"

namespace {

constexpr const char* LineEnd = "\r\n";
// How often the lock is taken again when the name was given to another file meanwhile.
constexpr int ReopenTries = 5;

// True when the file holds bytes and its last one is not LF: the append ends that line.
bool EndsWithoutLineEnd(int fd, int64_t size, bool readable) {
  if (size == 0 || !readable) return false;
  char last = '\n';
  return SysReadAt(fd, &last, 1, size - 1) == 1 && last != '\n';
}

// Writes the whole block, going on after signals and partial writes; 0 or the errno (ENOSPC
// when the device takes nothing more). done tells how many bytes went in.
int WriteAll(int fd, const std::string& block, size_t& done) {
  done = 0;
  while (done < block.size()) {
    const int64_t written = SysWrite(fd, block.data() + done, block.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    done += static_cast<size_t>(written);
  }
  return 0;
}

// A database open for writing with its lock held, both given back at the end of the scope.
class LockedDatabase {
 public:
  ~LockedDatabase() {
    lock_.Release();
    if (fd_ >= 0) SysClose(fd_);
  }

  // Opens the database (creating it when asked) and takes its lock. The lock belongs to
  // the file the name leads to once it is held: a database replaced by a rename meanwhile
  // is opened again. 0 or a DosError.
  int Open(const std::string& name, bool create) {
    for (int attempt = 0;; ++attempt) {
      if (const int error = OpenOnce(name, create); error != DosOk) return error;
      if (const int error = lock_.Hold(fd_); error != DosOk) return error;
      if (StillNamed(name) || attempt == ReopenTries) return DosOk;
      lock_.Release();
      SysClose(fd_);
      fd_ = -1;
    }
  }

  int fd() const { return fd_; }
  bool readable() const { return readable_; }

 private:
  int OpenOnce(const std::string& name, bool create) {
    readable_ = create;
    fd_ = create ? SysOpenAppend(name, readable_) : SysOpenWrite(name);
    if (fd_ < 0) return errno == ENOENT && create ? DosPathNotFound : OpenError(name, errno);
    bool regular = false;
    int64_t size = 0;
    // Only a regular file keeps a joke: one written into a pipe or a device would be lost.
    if (!SysFileInfo(fd_, regular, size) || !regular) return DosAccessDenied;
    return DosOk;
  }

  // True when the name still leads to the open file.
  bool StillNamed(const std::string& name) const {
    FileIdentity open;
    open.known = SysFileIdentity(fd_, open.device, open.inode);
    return SameFile(open, IdentifyFile(name));
  }

  int fd_ = -1;
  bool readable_ = false;
  WriterLock lock_;
};

// Takes back the part of a failed append that went in, when the file still ends where it
// ends (no one else wrote after it). True when nothing of it stays.
bool TakeBack(int fd, int64_t start, size_t done) {
  if (done == 0) return true;
  bool regular = false;
  int64_t size = 0;
  if (!SysFileInfo(fd, regular, size) || size != start + static_cast<int64_t>(done)) return false;
  return SysTruncate(fd, start) == 0;
}

}  // namespace

AppendResult AppendJokes(std::string_view database, const JokeList& jokes,
                         const std::function<void()>& afterwards) {
  AppendResult result;
  const std::string name = FileRoutineName(database);
  if (name.empty()) return {DosFileNotFound, false};
  LockedDatabase file;
  if (const int error = file.Open(name, true); error != DosOk) return {error, false};
  // The size and the last byte are looked at under the lock: no half-written append of
  // another writer can be seen.
  bool regular = false;
  int64_t size = 0;
  if (!SysFileInfo(file.fd(), regular, size)) return {DosErrorFromErrno(errno), false};
  std::string block;
  if (EndsWithoutLineEnd(file.fd(), size, file.readable())) block = LineEnd;
  for (const auto& [question, answer] : jokes) {
    block.append(question).append(LineEnd).append(answer).append(LineEnd);
  }
  size_t done = 0;
  if (const int error = WriteAll(file.fd(), block, done); error != 0) {
    result.error = DosErrorFromErrno(error);
    result.bytesLeft = !TakeBack(file.fd(), size, done);
    return result;
  }
  if (afterwards) afterwards();
  return result;
}

int WhileDatabaseLocked(std::string_view database, const std::function<int()>& work) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return DosFileNotFound;
  LockedDatabase file;
  if (const int error = file.Open(name, false); error != DosOk) return error;
  return work();
}
