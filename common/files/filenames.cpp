// The parts of the file routines that are the same on every system: the name rule,
// comparing identities, FileExists, the stop flag and the words for an error.
#include <algorithm>
#include <string>

#include "fileutil.h"

namespace {

constexpr size_t NameLimit = 79;
const std::atomic<int>* gStopFlag = nullptr;  // set by SetFileStopFlag

}  // namespace

void SetFileStopFlag(const std::atomic<int>* flag) {
  gStopFlag = flag;
}

bool FileWorkStopped() {
  return gStopFlag != nullptr && gStopFlag->load(std::memory_order_relaxed) != 0;
}

std::string FileRoutineName(std::string_view name) {
  name = name.substr(0, std::min(name.size(), NameLimit));
  return std::string(name.substr(0, name.find('\0')));
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool FileExists(std::string_view name) {
  return ProbeFile(name) == FileState::Readable;
}

std::string DosErrorText(int error) {
  switch (error) {
    case DosFileNotFound:
      return "file not found";
    case DosPathNotFound:
      return "path not found";
    case DosTooManyOpenFiles:
      return "too many open files";
    case DosAccessDenied:
      return "access denied";
    case DosWriteProtected:
      return "the disk is write-protected";
    case DosGeneralFailure:
      return "disk full or device error";
    case DosLockViolation:
      return "locked by another writer for too long";
    default:
      return "error " + std::to_string(error);
  }
}
