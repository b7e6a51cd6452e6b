// Whether the locked mode file is still the one its name leads to, on Windows.
#include "fileutil.h"
#include "picklock.h"
#include "winfile.h"

bool LockedPickFile::StillNamed(const std::string& name) const {
  const FileIdentity named = IdentifyFile(name);
  BY_HANDLE_FILE_INFORMATION open{};
  if (!named.known || !GetFileInformationByHandle(HandleFromFile(file_), &open)) return false;
  const uint64_t index = (static_cast<uint64_t>(open.nFileIndexHigh) << 32) | open.nFileIndexLow;
  return named.device == open.dwVolumeSerialNumber && named.inode == index;
}
