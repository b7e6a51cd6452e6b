// The parts of the file routines that are the same on every system: the name rule,
// comparing identities, FileExists, the stop flag and the words for an error.
#include <algorithm>
#include <string>

#include "fileutil.h"
#include "sysfile.h"
#include "utf8.h"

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
  name = name.substr(0, name.find('\0'));
  // DOS and Windows drop the blanks at the end of a name, so a name Notepad left a blank
  // behind opened the same file there; it does here too, on every system.
  const size_t end = name.find_last_not_of(' ');
  return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

bool FileRoutineCutsName(std::string_view name) {
  return name.size() > NameLimit || name.find('\0') != std::string_view::npos;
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

namespace {

// True for the characters that steer a terminal or the direction of text instead of showing:
// the C1 controls (0x9B is the CSI of 8-bit terminals) and the bidirectional marks,
// embeddings, overrides and isolates, which make a name read in another order than it is.
bool SteersTerminal(int32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string ShownFor(std::string_view text, bool utf8Output) {
  std::string shown;
  shown.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '?';
      ++at;
    } else if (byte < 0x80) {
      shown += static_cast<char>(byte);
      ++at;
    } else if (!utf8Output) {
      // A single-byte terminal takes every byte 128-159 for a C1 control, inside a UTF-8
      // sequence too; from 160 on a byte is a letter or a sign of its character set.
      shown += byte < 0xA0 ? '?' : static_cast<char>(byte);
      ++at;
    } else {
      const size_t start = at;
      const int32_t cp = DecodeUtf8(text, at);
      if (cp < 0 || SteersTerminal(cp)) {
        shown += '?';
      } else {
        shown.append(text, start, at - start);
      }
    }
  }
  return shown;
}

std::string Shown(std::string_view text) {
  static const bool utf8Output = SysTextIsUtf8();
  return ShownFor(text, utf8Output);
}

std::string OpenFailureText(std::string_view name, int error) {
  SysNameInfo info;
  const bool refused = error == DosAccessDenied || error == DosGeneralFailure;
  if (refused && SysLookUp(FileRoutineName(name), info)) {
    if (info.folder) return "is a folder, not a file";
    // A device that cannot be opened here (a terminal the process has none of) is refused
    // for what it is, not for the device's own complaint.
    if (!info.regular) return "not a regular file";
  }
  return DosErrorText(error);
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

void HeldIdentity::Adopt(int file, const FileIdentity& identity) {
  if (file_ >= 0) SysClose(file_);
  file_ = file;
  identity_ = identity;
}
