// The writers of the joke database: every one holds the database's writers' lock, so
// appends never interleave and each can take back exactly its own bytes.
#include "jokeappend.h"

#include <cerrno>

#include "doserror.h"
#include "fileutil.h"
#include "sysfile.h"
#include "writerlock.h"

namespace {

constexpr const char* LineEnd = "\r\n";

// True when the file holds bytes and its last one is not LF: the append ends that line.
bool EndsWithoutLineEnd(int fd, int64_t size, bool readable) {
  if (size == 0 || !readable) return false;
  char last = '\n';
  return SysReadAt(fd, &last, 1, size - 1) == 1 && last != '\n';
}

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
  WriterLock lock;
  if (const int error = lock.Hold(database, LockOpen::CreateMissing); error != DosOk) {
    return {error, false};
  }
  // The size and the last byte are looked at under the lock: no half-written append of
  // another writer can be seen.
  bool regular = false;
  int64_t size = 0;
  if (!SysFileInfo(lock.file(), regular, size)) return {DosErrorFromErrno(errno), false};
  std::string block;
  if (EndsWithoutLineEnd(lock.file(), size, lock.readable())) block = LineEnd;
  for (const auto& [question, answer] : jokes) {
    block.append(question).append(LineEnd).append(answer).append(LineEnd);
  }
  size_t done = 0;
  if (const int error = WriteAll(lock.file(), block, &done); error != DosOk) {
    return {error, !TakeBack(lock.file(), size, done)};
  }
  if (afterwards) afterwards();
  return {};
}

int WhileDatabaseLocked(std::string_view database, const std::function<int()>& work) {
  WriterLock lock;
  if (const int error = lock.Hold(database, LockOpen::Existing); error != DosOk) return error;
  return work();
}
