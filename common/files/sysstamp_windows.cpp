// A file's change time, on Windows.
#include <windows.h>

#include <cerrno>

#include "sysfile.h"
#include "winfile.h"

bool SysFileChanged(int file, int64_t& seconds, int64_t& nanoseconds) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(HandleFromFile(file), FileBasicInfo, &info, sizeof info)) {
    errno = ErrnoFromWindows(GetLastError());
    return false;
  }
  // Tenths of a microsecond since 1601, only ever compared.
  const int64_t ticks = info.ChangeTime.QuadPart;
  seconds = ticks / 10000000;
  nanoseconds = ticks % 10000000 * 100;
  return true;
}
