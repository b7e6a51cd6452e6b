// The parts of the file routines that are the same on every system: the name rule,
// comparing identities, FileExists, the stop flag and the words for an error.
#include <algorithm>
#include <string>

#include "fileutil.h"
#include "sysfile.h"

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

bool SameFile(std::string_view a, std::string_view b) {
  const FileIdentity first = IdentifyFile(a);
  return first.known && SameFile(first, IdentifyFile(b));
}

bool SameFileOrName(std::string_view a, std::string_view b) {
  if (SameFile(a, b)) return true;
  std::string first = FileRoutineName(a);
  std::string second = FileRoutineName(b);
  if (first.empty() || second.empty()) return false;
  if (!SysResolveLinks(first) || !SysResolveLinks(second)) return false;
  // Neither exists as a file to compare: the same final name in one folder.
  const std::string base = SysBaseName(first);
  if (base.empty() || !SysSameNameText(base, SysBaseName(second))) return false;
  return SameFile(SysFolderOf(first), SysFolderOf(second));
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

HeldIdentity::HeldIdentity(std::string_view name) {
  const std::string used = FileRoutineName(name);
  SysNameInfo info;
  if (used.empty() || !SysLookUp(used, info)) return;
  if (!info.regular) {
    identity_ = IdentifyFile(used);
    return;
  }
  file_ = SysOpenRead(used);
  if (file_ >= 0) identity_.known = SysFileIdentity(file_, identity_.device, identity_.inode);
}

HeldIdentity::~HeldIdentity() {
  if (file_ >= 0) SysClose(file_);
}
