// Identities of files, compared and held, the same on every system over sysfile.h.
#include "fileidentity.h"

#include <string>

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
