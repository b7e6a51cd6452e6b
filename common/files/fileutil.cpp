// The file routines, the same on every system over the calls of sysfile.h: FileExists and
// ProbeFile, the look at a folder, CopyFile, the write and copy loops and the stop flag.
#include "fileutil.h"

#include <cerrno>
#include <memory>
#include <string>

#include "doserror.h"
#include "filenames.h"
#include "sysfile.h"

namespace {

const std::atomic<int>* gStopFlag = nullptr;  // set by SetFileStopFlag

constexpr size_t CopyBlockSize = 1024 * 1024;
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

}  // namespace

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
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = CopyAll(in, output.file(), template_.size); error != 0) return error;
  if (!output.direct() && SysSetTimes(output.file(), template_) != 0) {
    return DosErrorFromErrno(errno);
  }
  return output.Commit(durability, check);
}

int WriteAll(int file, std::string_view bytes, size_t* done) {
  size_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    if (FileWorkStopped()) {
      error = DosGeneralFailure;
      break;
    }
    const int64_t count = SysWrite(file, bytes.data() + written, bytes.size() - written);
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
