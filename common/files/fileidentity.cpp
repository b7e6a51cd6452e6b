// Identities of files, compared and held, the same on every system over sysfile.h.
#include "fileidentity.h"

#include <cerrno>
#include <string>

#include "doserror.h"
#include "filenames.h"
#include "fileutil.h"
#include "sysfile.h"

FileIdentity IdentifyFile(std::string_view name) {
  const std::string used = FileRoutineName(name);
  FileIdentity identity;
  identity.known = !used.empty() && SysIdentify(used, identity.device, identity.inode);
  return identity;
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

HeldIdentity::HeldIdentity(std::string_view name) {
  const std::string used = FileRoutineName(name);
  SysNameInfo info;
  if (used.empty() || !SysLookUp(used, info)) return;
  if (!info.regular) {
    identity_ = IdentifyFile(used);
    return;
  }
  file_ = OpenAfterStaleHandles(used, [&] { return SysOpenRead(used); });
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

namespace {

// True when the folder is the current one or lies inside it, however it is named: its
// parents are walked up (as the system finds them, links followed) to the root.
bool InsideCurrentFolder(const std::string& folder) {
  constexpr int DeepestFolder = 256;
  const FileIdentity current = IdentifyFile(".");
  FileIdentity below;
  std::string at = folder;
  for (int depth = 0; depth < DeepestFolder; ++depth) {
    const FileIdentity here = IdentifyFile(at);
    if (!here.known) return false;
    if (SameFile(here, current)) return true;
    if (SameFile(here, below)) return false;  // the root is its own parent
    below = here;
    at = SysInFolder(at, "..");
  }
  return false;
}

}  // namespace

int FindWriteTarget(const std::string& used, WriteTarget& target, std::string& reason) {
  target.name = used;
  if (!SysResolveLinks(target.name)) {
    reason = DosErrorText(DosErrorFromErrno(errno));
    return DosErrorFromErrno(errno);
  }
  target.linked = target.name != used;
  if (!target.linked) return DosOk;
  SysNameInfo info;
  target.existed = SysLookUp(target.name, info);
  if (target.existed || InsideCurrentFolder(SysFolderOf(target.name))) return DosOk;
  reason = "a link to " + Shown(target.name) + ", which leads to no file in the board folder";
  return DosAccessDenied;
}
