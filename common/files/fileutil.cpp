// The file routines, the same on every system over the calls of sysfile.h: FileExists and
// ProbeFile, the look at a folder, CopyFile, the write and copy loops and the stop flag.
#include "fileutil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "doserror.h"
#include "filenames.h"
#include "sysfile.h"

namespace {

const std::atomic<int>* gStopFlag = nullptr;  // set by SetFileStopFlag

constexpr size_t CopyBlockSize = 1024 * 1024;

// How often an open is tried again after a stale handle.
constexpr int StaleAttempts = 4;
// How long, and how often, a creating open is tried again after another machine removed the
// file (RemovedElsewhere).
constexpr int RemovedWaitMs = 2000;
constexpr int RemovedRetryMs = 25;
// What the system copies by itself in one call.
constexpr size_t KernelCopySize = 64 * CopyBlockSize;

// A file closed when it goes out of scope, unless it was handed on.
class OpenFile {
 public:
  explicit OpenFile(int file) : file_(file) {}
  ~OpenFile() {
    if (file_ >= 0) SysClose(file_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return file_; }
  // The file, no longer closed here.
  int HandOn() {
    const int file = file_;
    file_ = -1;
    return file;
  }

 private:
  int file_;
};

// Reads up to size bytes, going on after signals: the count, 0 at the end, -1 and errno.
int64_t ReadSome(int file, char* into, size_t size) {
  for (;;) {
    const int64_t got = SysRead(file, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// The file identity of what a look tells.
FileIdentity IdentityOf(const SysNameInfo& info) {
  return {info.identified, info.device, info.inode};
}

// A destination larger than this is copied without a look at what it holds: a screen is a
// few kilobytes.
constexpr int64_t LargestComparedCopy = 1024 * 1024;
constexpr size_t CompareBlockSize = 4096;

// Reads size bytes at offset, going on after signals and short reads: the count (less only
// at the end of the file), -1 and errno.
int64_t ReadAt(int file, char* into, size_t size, int64_t offset) {
  size_t got = 0;
  while (got < size) {
    const int64_t n = SysReadAt(file, into + got, size - got, offset + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

// True when both files begin with the same size bytes.
bool SameBytes(int a, int b, int64_t size) {
  char x[CompareBlockSize];
  char y[CompareBlockSize];
  for (int64_t at = 0; at < size;) {
    if (FileWorkStopped()) return false;
    const size_t want = static_cast<size_t>(std::min<int64_t>(CompareBlockSize, size - at));
    const auto whole = static_cast<int64_t>(want);
    if (ReadAt(a, x, want, at) != whole || ReadAt(b, y, want, at) != whole) return false;
    if (std::memcmp(x, y, want) != 0) return false;
    at += whole;
  }
  return true;
}

// True when a look at both tells the same size and modification time.
bool SameSizeAndTime(const SysNameInfo& a, const SysNameInfo& b) {
  return a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
         a.modifiedNanoseconds == b.modifiedNanoseconds;
}

// True when the destination already is what the copy would make of it: a regular file with
// the source's size, modification time and bytes, in a folder where a copy could be made.
// It is then held as the file written. The door copies one template onto one screen at every
// run; replacing the screen with the same bytes would cost the disk a new file and the old
// one's freeing each time.
bool AlreadyCopied(const ReplacementFile& output, int source, const SysNameInfo& from,
                   ReplaceCheck* check) {
  const SysNameInfo& old = output.old();
  if (!output.exists() || output.direct() || !SameSizeAndTime(old, from) ||
      from.size > LargestComparedCopy || !SysFolderWritable(SysFolderOf(output.target()))) {
    return false;
  }
  OpenFile held(SysOpenRead(output.target()));
  SysNameInfo now;
  if (held.get() < 0 || !SysLookUpOpen(held.get(), now)) return false;
  // The file looked at, still: one put there since is copied over as any other.
  if (!SameFile(IdentityOf(now), output.oldIdentity()) || !SameSizeAndTime(now, from)) return false;
  if (!SameBytes(source, held.get(), from.size)) return false;
  if (check != nullptr && check->holdWritten) {
    check->written.Adopt(SysReusesIdentities ? held.HandOn() : -1, IdentityOf(now));
  }
  return true;
}

}  // namespace

int OpenAfterStaleHandles(const std::string& name, const std::function<int()>& open, bool creates) {
  for (int attempt = 1;; ++attempt) {
    int file = open();
    // A client may open the old file by the name it still knew, and learn only at the first
    // look at it that the handle is stale.
    SysNameInfo info;
    if (file >= 0 && !SysLookUpOpen(file, info) && errno == SysStaleHandle) {
      SysClose(file);
      file = -1;
      errno = SysStaleHandle;
    }
    if (file >= 0) return file;
    if (creates && errno == ENOENT && RemovedElsewhere(name, attempt)) continue;
    if (errno != SysStaleHandle || attempt >= StaleAttempts) return file;
    RefreshFolderOf(name);
  }
}

bool RemovedElsewhere(const std::string& name, int attempt) {
  const int failed = errno;
  SysNameInfo folder;
  if (attempt * RemovedRetryMs > RemovedWaitMs || !SysLookUp(SysFolderOf(name), folder)) {
    errno = failed;
    return false;
  }
  RefreshFolderOf(name);
  std::this_thread::sleep_for(std::chrono::milliseconds(RemovedRetryMs));
  errno = failed;
  return true;
}

void RefreshFolderOf(const std::string& name) {
  // The name a link leads to is the one whose folder holds the stale entry.
  std::string target = name;
  if (!SysResolveLinks(target)) target = name;
  SysRefreshFolder(SysFolderOf(target));
  if (target != name) SysRefreshFolder(SysFolderOf(name));
}

void SetFileStopFlag(const std::atomic<int>* flag) {
  gStopFlag = flag;
}

bool FileWorkStopped() {
  return gStopFlag != nullptr && gStopFlag->load(std::memory_order_relaxed) != 0;
}

FileState ProbeFile(std::string_view name) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return FileState::Missing;
  // A look first, so a device is never opened (opening some has effects of its own).
  SysNameInfo info;
  if (!SysLookUp(used, info)) {
    return errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Unreadable;
  }
  if (!info.regular) return FileState::Unreadable;
  // Never blocks, in case the name was swapped for a named pipe meanwhile.
  const OpenFile file(SysOpenRead(used));
  if (file.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Unreadable;
  }
  bool regular = false;
  int64_t size = 0;
  return SysFileInfo(file.get(), regular, size) && regular ? FileState::Readable
                                                           : FileState::Unreadable;
}

bool FileExists(std::string_view name) {
  return ProbeFile(name) == FileState::Readable;
}

int FolderWriteError(std::string_view name) {
  const std::string folder = SysFolderOf(FileRoutineName(name));
  SysNameInfo info;
  if (!SysLookUp(folder, info) || !info.folder) return DosPathNotFound;
  return SysFolderWritable(folder) ? DosOk : DosAccessDenied;
}

int CopyFile(std::string_view source, std::string_view destination, Durability durability,
             ReplaceCheck* check) {
  const std::string from = FileRoutineName(source);
  if (from.empty()) return DosFileNotFound;
  const std::string to = FileRoutineName(destination);
  if (to.empty()) return DosFileNotFound;

  // Never blocks, so a named pipe without a writer cannot hang the door; only a regular
  // file is copied (a device such as /dev/zero would fill the disk).
  OpenFile input(SysOpenReadDenyWrite(from));
  if (input.get() < 0) return OpenError(from, errno);
  SysNameInfo template_;
  if (!SysLookUpOpen(input.get(), template_)) return DosErrorFromErrno(errno);
  if (!template_.regular) return DosAccessDenied;
  const int in = input.get();
  if (check != nullptr) {
    check->source.Adopt(SysReusesIdentities ? input.HandOn() : -1, IdentityOf(template_));
  }

  ReplacementFile output;
  if (const int error = output.Prepare(to, check); error != 0) return error;
  // Copying a file onto itself leaves it as it is.
  if (SameFile(output.oldIdentity(), IdentityOf(template_))) {
    if (check != nullptr) check->written.Adopt(-1, IdentityOf(template_));
    return DosOk;
  }
  // A copy that must reach the disk is made anyway: the file there may not have yet.
  if (durability == Durability::RenameOnly && AlreadyCopied(output, in, template_, check)) {
    return DosOk;
  }
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = CopyAll(in, output.file(), template_.size); error != 0) return error;
  if (!output.direct() && SysSetTimes(output.file(), template_) != 0) {
    return DosErrorFromErrno(errno);
  }
  return output.Commit(durability, check);
}

int WriteAll(int file, std::string_view bytes, size_t* done) {
  return WriteAllAt(file, bytes, -1, done);
}

int WriteAllAt(int file, std::string_view bytes, int64_t offset, size_t* done) {
  size_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    if (FileWorkStopped()) {
      error = DosGeneralFailure;
      break;
    }
    const char* from = bytes.data() + written;
    const size_t left = bytes.size() - written;
    const int64_t count =
        offset < 0 ? SysWrite(file, from, left)
                   : SysWriteAt(file, from, left, offset + static_cast<int64_t>(written));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A write that takes nothing at all: the device is full.
      error = count < 0 ? DosErrorFromErrno(errno) : DosGeneralFailure;
      break;
    }
    written += static_cast<size_t>(count);
  }
  if (done != nullptr) *done = written;
  return error;
}

int CopyAll(int source, int destination, int64_t knownSize) {
  int64_t total = 0;
  for (;;) {
    if (FileWorkStopped()) return DosGeneralFailure;
    const int64_t copied = SysCopyInKernel(source, destination, KernelCopySize);
    if (copied < 0) return DosErrorFromErrno(errno);
    if (copied == 0) break;
    total += copied;
    // The whole file as it was at its open: what it gained since is no part of this copy.
    if (knownSize > 0 && total >= knownSize) return 0;
  }
  // Usually the copy is complete here: a small read confirms the end without a large
  // buffer; what is left goes through the large one.
  char probe[512];
  const int64_t first = ReadSome(source, probe, sizeof probe);
  if (first <= 0) return first == 0 ? 0 : DosErrorFromErrno(errno);
  if (const int error = WriteAll(destination, std::string_view(probe, static_cast<size_t>(first)));
      error != 0) {
    return error;
  }
  std::unique_ptr<char[]> block(new char[CopyBlockSize]);
  for (;;) {
    if (FileWorkStopped()) return DosGeneralFailure;
    const int64_t got = ReadSome(source, block.get(), CopyBlockSize);
    if (got < 0) return DosErrorFromErrno(errno);
    if (got == 0) return 0;
    if (const int error =
            WriteAll(destination, std::string_view(block.get(), static_cast<size_t>(got)));
        error != 0) {
      return error;
    }
  }
}
