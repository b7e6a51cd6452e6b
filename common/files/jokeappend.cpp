// The writers of the joke database: every one holds the database's writers' lock, so
// appends never interleave and each can take back exactly its own bytes; a record beside
// the database lets the next writer take back what a writer that died left.
#include "jokeappend.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "doserror.h"
#include "filenames.h"
#include "fileutil.h"
#include "sysfile.h"
#include "writerlock.h"

namespace {

constexpr const char* LineEnd = "\r\n";
// What one read of the look at the database's end asks for.
constexpr size_t EndReadSize = 16 * UncachedBlock;
// The longest record: a byte count and its line end.
constexpr size_t RecordBytes = 32;

// Memory aligned for reads that bypass the cache.
struct AlignedBlock {
  explicit AlignedBlock(size_t size)
      : bytes(static_cast<char*>(SysAlignedAlloc(UncachedBlock, size))) {}
  ~AlignedBlock() { SysAlignedFree(bytes); }
  AlignedBlock(const AlignedBlock&) = delete;
  AlignedBlock& operator=(const AlignedBlock&) = delete;
  char* bytes;
};

// Reads at offset, going on after signals: the count, 0 at the end, -1 and errno.
int64_t ReadAt(int file, char* into, size_t size, int64_t offset) {
  for (;;) {
    const int64_t got = SysReadAt(file, into, size, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Where the file really ends, and its last byte ('\n' for an empty file), read from `from` on
// until a read comes back short. False (errno set) on a read error.
bool ReadToEnd(int file, char* block, int64_t from, int64_t& end, char& last) {
  end = from;
  for (;;) {
    const int64_t got = ReadAt(file, block, EndReadSize, end);
    if (got < 0) return false;
    if (got > 0) last = block[got - 1];
    end += got;
    if (got < static_cast<int64_t>(EndReadSize)) return true;
  }
}

// Reads of the open database past the system's cache while the object lives, where the
// system can: a network client then asks its server for the bytes, and for where the file
// ends, instead of answering from pages it kept (which may stop at an older end, or hold
// zeros where another machine has written since). Such reads are aligned (UncachedBlock).
class UncachedReads {
 public:
  explicit UncachedReads(int file) : file_(file), on_(SysUncachedReads(file, true) == 0) {}
  ~UncachedReads() { Off(); }
  UncachedReads(const UncachedReads&) = delete;
  UncachedReads& operator=(const UncachedReads&) = delete;
  bool on() const { return on_; }
  // Back to the usual reads and writes. 0 or a DosError.
  int Off() {
    if (!on_) return DosOk;
    on_ = false;
    return SysUncachedReads(file_, false) == 0 ? DosOk : DosErrorFromErrno(errno);
  }

 private:
  int file_;
  bool on_;
};

// The database's end and last byte as the file system holds them now, not as a client's
// cache remembers them: the size asked afresh, then the bytes from the last block that size
// knows on to the end (a network client that holds an older size still reads on to the
// server's end that way, past its cache). A write-only database tells its size alone. 0 or
// a DosError.
int FreshEnd(int file, bool readable, const UncachedReads& uncached, char* block, int64_t& end,
             char& last) {
  last = '\n';
  if (!SysFreshSize(file, end)) return DosErrorFromErrno(errno);
  if (!readable) return DosOk;
  const int64_t size = end;
  const int64_t unit = uncached.on() ? static_cast<int64_t>(UncachedBlock) : 1;
  const int64_t from = size > 0 ? (size - 1) / unit * unit : 0;
  bool read = ReadToEnd(file, block, from, end, last);
  // A file that another machine shortened ends before the block the old size knew.
  if (read && end == from && from > 0) read = ReadToEnd(file, block, 0, end, last);
  if (!read) return DosErrorFromErrno(errno);
  if (end == 0) last = '\n';
  return DosOk;
}

// True when the database's first SniffBytes hold a NUL byte: a binary file.
bool LooksBinary(int file, bool readable, int64_t end, char* block) {
  if (!readable || end == 0) return false;
  const int64_t got = ReadAt(file, block, SniffBytes, 0);
  return got > 0 && std::memchr(block, '\0', static_cast<size_t>(got)) != nullptr;
}

// What the writer learns of the database under its lock, asked afresh.
struct DatabaseNow {
  int64_t end = 0;
  char last = '\n';
  bool binary = false;
};

// The database's end, its last byte and, when judge is set, whether it looks binary, read
// past the cache where the system can. 0 or a DosError.
int LookAtDatabaseNow(const WriterLock& lock, bool judge, DatabaseNow& now) {
  AlignedBlock block(std::max(EndReadSize, SniffBytes));
  if (block.bytes == nullptr) return DosGeneralFailure;
  UncachedReads uncached(lock.file());
  int error = FreshEnd(lock.file(), lock.readable(), uncached, block.bytes, now.end, now.last);
  // A file system that takes the flag but not such reads is read through its cache.
  if (error != DosOk && errno == EINVAL && uncached.on() && uncached.Off() == DosOk) {
    error = FreshEnd(lock.file(), lock.readable(), uncached, block.bytes, now.end, now.last);
  }
  if (error != DosOk) return error;
  now.binary = judge && LooksBinary(lock.file(), lock.readable(), now.end, block.bytes);
  return uncached.Off();
}

// True when the bytes from start to end are whole jokes' lines: no NUL byte (a lost
// client's size without its data) and a line end last. Read past the cache, in aligned
// blocks, where the system can.
bool WholeLines(int file, int64_t start, int64_t end) {
  if (end == start) return true;
  AlignedBlock block(SniffBytes);
  if (block.bytes == nullptr) return false;
  UncachedReads uncached(file);
  for (;;) {
    const int64_t unit = uncached.on() ? static_cast<int64_t>(UncachedBlock) : 1;
    char last = '\0';
    int64_t at = start / unit * unit;
    while (at < end) {
      const int64_t got = ReadAt(file, block.bytes, SniffBytes, at);
      if (got <= 0) break;
      const int64_t from = std::max(start - at, int64_t{0});
      const int64_t to = std::min(got, end - at);
      if (std::memchr(block.bytes + from, '\0', static_cast<size_t>(to - from)) != nullptr) {
        return false;
      }
      last = block.bytes[to - 1];
      at += got;
    }
    if (at >= end) return last == '\n' && uncached.Off() == DosOk;
    // A file system that takes the flag but not such reads is read through its cache.
    if (errno != EINVAL || !uncached.on() || uncached.Off() != DosOk) return false;
  }
}

// The bytes the append writes: the jokes, after the line end a last line lacks (an LF alone
// after a lone CR).
std::string AppendedBytes(const JokeList& jokes, int64_t end, char last) {
  std::string block;
  if (end > 0 && last == '\r') block = "\n";
  if (end > 0 && last != '\r' && last != '\n') block = LineEnd;
  for (const auto& [question, answer] : jokes) {
    block.append(question).append(LineEnd).append(answer).append(LineEnd);
  }
  return block;
}

// The record of the append under way: where the database ended before it and where it
// will end after it, as two byte counts on one line. Written and synced before the database
// is touched, removed once the database is synced.
class AppendRecord {
 public:
  explicit AppendRecord(std::string name) : name_(std::move(name)) {}
  ~AppendRecord() { Close(); }
  AppendRecord(const AppendRecord&) = delete;
  AppendRecord& operator=(const AppendRecord&) = delete;

  // What a record left by a dead writer holds: true when there is one; a record cut short
  // by its writer's death is none (its append had not begun). False (error 0) when there is
  // none, or with the DosError of a record that cannot be read.
  bool Left(int64_t& start, int64_t& end, int& error) const {
    error = DosOk;
    const int file = OpenAfterStaleHandles(name_, [&] { return SysOpenRead(name_); });
    if (file < 0) {
      if (errno != ENOENT) error = DosErrorFromErrno(errno);
      return false;
    }
    char text[RecordBytes] = {};
    const int64_t got = ReadAt(file, text, sizeof text - 1, 0);
    const int failed = errno;
    SysClose(file);
    // A record removed while it was read (ENOENT, ESTALE on a network client) is none.
    if (got < 0 && failed != ENOENT && failed != SysStaleHandle) error = DosErrorFromErrno(failed);
    return got > 0 && ParseRecord(std::string_view(text, static_cast<size_t>(got)), start, end);
  }
  // Writes the record, synced. A folder that takes no new file leaves the writer without
  // one, as before there were records. 0 or a DosError.
  int Write(int64_t start, int64_t end) {
    const std::string text = std::to_string(start) + " " + std::to_string(end) + LineEnd;
    for (int attempt = 1;; ++attempt) {
      bool readable = false;
      // The record the writer before this one removed, on another machine, may still be
      // known here (a waiter looks at it): its open says it is gone, and is made afresh.
      file_ = OpenAfterStaleHandles(
          name_, [&] { return SysOpenUpdate(name_, true, readable); }, true);
      if (file_ < 0) {
        return errno == EACCES || errno == EROFS || errno == EPERM ? DosOk
                                                                   : DosErrorFromErrno(errno);
      }
      opened_ = true;
      int error = WriteAllAt(file_, text, 0);
      if (error == DosOk &&
          (SysTruncate(file_, static_cast<int64_t>(text.size())) != 0 || SysSync(file_) != 0)) {
        error = DosErrorFromErrno(errno);
      }
      // Or the open took that removed record, and only its writes say it is gone.
      const bool gone = error == DosFileNotFound || error == DosStaleHandle;
      if (!gone || !RemovedElsewhere(name_, attempt)) return error;
      Close();
    }
  }
  // Removes the record (closed first: a share refuses to remove a file held open). One that
  // stays is harmless: the next writer finds the append whole and keeps it.
  void Remove() {
    Close();
    if (opened_) SysRemove(name_);
    opened_ = false;
  }
  // Removes a record a dead writer left. 0 or a DosError.
  int RemoveLeft() const {
    return SysRemove(name_) == 0 || errno == ENOENT ? DosOk : DosErrorFromErrno(errno);
  }

  static bool ParseRecord(std::string_view text, int64_t& start, int64_t& end) {
    if (!text.ends_with(LineEnd)) return false;
    text.remove_suffix(2);
    const size_t blank = text.find(' ');
    return blank != std::string_view::npos && ParseCount(text.substr(0, blank), start) &&
           ParseCount(text.substr(blank + 1), end) && start <= end;
  }

 private:
  static bool ParseCount(std::string_view text, int64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  }
  void Close() {
    if (file_ >= 0) SysClose(file_);
    file_ = -1;
  }

  std::string name_;
  int file_ = -1;
  bool opened_ = false;  // this writer made the record: it removes it
};

// Cuts the database back to where it ended, synced. Nothing when it ends there already;
// LeftOver::AfterOthers when it ends before that (a program that takes no lock cut it);
// LeftOver::Refused with error set when the file system refused the cut.
LeftOver CutBack(int file, int64_t end, int64_t now, int& error) {
  if (now == end) return LeftOver::Nothing;
  if (now < end) return LeftOver::AfterOthers;
  if (SysTruncate(file, end) == 0 && SysSync(file) == 0) return LeftOver::Nothing;
  error = DosErrorFromErrno(errno);
  return LeftOver::Refused;
}

// The database locked and what a dead writer left undone. The result tells what failed.
AppendResult HoldDatabase(const std::string& name, LockOpen open, WriterLock& lock,
                          AppendRecord& record) {
  if (const int error = lock.Hold(name, open, WriterLockWaitMs, {AppendRecordName(name), ""});
      error != DosOk) {
    return {error};
  }
  int64_t start = 0, recorded = 0;
  int error = DosOk;
  if (!record.Left(start, recorded, error)) return {error, {}, false, error != DosOk};
  // The writer before this one died part-way: unless its append is there whole, its bytes,
  // and any NUL bytes a lost client's size left, are taken back before anything else.
  DatabaseNow now;
  if (const int failed = LookAtDatabaseNow(lock, false, now); failed != DosOk) return {failed};
  const int64_t end = now.end;
  // An append that ended where it meant to, whole, stays (its writer died after it, or its
  // record was left), and so does what later writers added after it.
  const bool whole = end >= recorded && lock.readable() && WholeLines(lock.file(), start, recorded);
  if (!whole && end > start && CutBack(lock.file(), start, end, error) == LeftOver::Refused) {
    return {error, LeftOver::Refused};
  }
  if (const int failed = record.RemoveLeft(); failed != DosOk) return {failed, {}, false, true};
  return {};
}

}  // namespace

std::string AppendRecordName(std::string_view database) {
  std::string record = LockFileBeside(database);
  record.replace(record.size() - 3, 3, "JRN");
  // The record is never the database itself.
  if (SysSameNameText(SysBaseName(record), SysBaseName(std::string(database)))) {
    record.back() = 'X';
  }
  return record;
}

bool RecordedAppend(std::string_view record, int64_t& start, int64_t& end) {
  int error = DosOk;
  return AppendRecord(FileRoutineName(record)).Left(start, end, error);
}

AppendResult AppendJokes(std::string_view database, const JokeList& jokes,
                         const std::function<void()>& afterwards, bool judge) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return {DosFileNotFound};
  WriterLock lock;
  AppendRecord record(AppendRecordName(name));
  if (AppendResult held = HoldDatabase(name, LockOpen::CreateMissing, lock, record);
      held.error != DosOk) {
    return held;
  }
  // Under the lock, everything about the file is asked afresh: no half-written append of
  // another writer is seen, and no client's older view of it.
  DatabaseNow seen;
  if (const int error = LookAtDatabaseNow(lock, judge, seen); error != DosOk) return {error};
  if (seen.binary) return {DosAccessDenied, {}, true};
  const int64_t end = seen.end;
  const std::string block = AppendedBytes(jokes, end, seen.last);
  if (const int error = record.Write(end, end + static_cast<int64_t>(block.size()));
      error != DosOk) {
    return {error, {}, false, true};
  }
  size_t done = 0;
  int error = WriteAllAt(lock.file(), block, end, &done);
  // Only bytes on the disk are reported added.
  if (error == DosOk && SysSync(lock.file()) != 0) error = DosErrorFromErrno(errno);
  if (error != DosOk) {
    // Its own bytes are taken back, and only those: a program that takes no lock may have
    // written after them, and they then stay. When the file system fails the cut, the
    // record stays for the next writer, which takes them back.
    const int64_t written = end + static_cast<int64_t>(done);
    int64_t now = written;
    int cutError = DosOk;
    LeftOver left = LeftOver::Nothing;
    if (done > 0 && !SysFreshSize(lock.file(), now)) {
      left = LeftOver::Refused;
    } else if (done > 0) {
      left = now == written ? CutBack(lock.file(), end, now, cutError) : LeftOver::AfterOthers;
    }
    if (left != LeftOver::Refused) record.Remove();
    return {error, left};
  }
  record.Remove();
  if (afterwards) afterwards();
  return {};
}

int WhileDatabaseLocked(std::string_view database, const std::function<int()>& work) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return DosFileNotFound;
  WriterLock lock;
  AppendRecord record(AppendRecordName(name));
  if (const AppendResult held = HoldDatabase(name, LockOpen::Existing, lock, record);
      held.error != DosOk) {
    return held.error;
  }
  return work();
}
