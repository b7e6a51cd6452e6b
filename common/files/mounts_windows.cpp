// A folder's volume on Windows: its root and the file system's name. Local disks and SMB
// shares, the only remote folders Windows itself maps, pass LockFileEx locks to the server.
#include <string>

#include "mounts.h"
#include "winfile.h"

namespace {

// The wide text as UTF-8, for messages.
std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string bytes(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace

MountFacts FolderMount(const std::string& folder) {
  const std::wstring name = WideName(folder.empty() ? "." : folder);
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(name.c_str(), root, MAX_PATH)) return {};
  wchar_t system[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH))
    return {};
  MountFacts mount;
  mount.known = true;
  mount.point = Utf8(root);
  mount.type = Utf8(system);
  mount.passesLocks = true;
  return mount;
}
