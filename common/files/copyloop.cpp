// The direct open, write and copy loops of the file routines, the same on every system over the
// calls of sysfile.h.
#include <cerrno>
#include <memory>

#include "doserror.h"
#include "fileutil.h"
#include "sysfile.h"

namespace {

constexpr size_t CopyBlockSize = 1024 * 1024;
// What the system copies by itself in one call.
constexpr size_t KernelCopySize = 64 * CopyBlockSize;

// Reads up to size bytes, going on after signals: the count, 0 at the end, -1 and errno.
int64_t ReadSome(int file, char* into, size_t size) {
  for (;;) {
    const int64_t got = SysRead(file, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

int SysOpenDirectTarget(const std::string& name, int& file) {
  file = SysOpenTruncate(name);
  if (file < 0) return DosErrorFromErrno(errno);
  int error = 0;
  if (SysIsTerminal(file)) {
    error = DosAccessDenied;
  } else if (SysBlockingReads(file) != 0) {
    error = DosErrorFromErrno(errno);
  }
  if (error != 0) {
    SysClose(file);
    file = -1;
  }
  return error;
}

int SysWriteAll(int file, const char* bytes, size_t size) {
  while (size > 0) {
    if (FileWorkStopped()) return DosGeneralFailure;
    const int64_t written = SysWrite(file, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return DosErrorFromErrno(errno);
    if (written == 0) return DosGeneralFailure;  // the device takes nothing more
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

int SysCopyAll(int source, int destination, int64_t knownSize) {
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
  if (const int error = SysWriteAll(destination, probe, static_cast<size_t>(first)); error != 0) {
    return error;
  }
  std::unique_ptr<char[]> block(new char[CopyBlockSize]);
  for (;;) {
    if (FileWorkStopped()) return DosGeneralFailure;
    const int64_t got = ReadSome(source, block.get(), CopyBlockSize);
    if (got < 0) return DosErrorFromErrno(errno);
    if (got == 0) return 0;
    if (const int error = SysWriteAll(destination, block.get(), static_cast<size_t>(got));
        error != 0) {
      return error;
    }
  }
}
