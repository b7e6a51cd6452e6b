// What the Windows side of the file layer shares: names turned into the wide form the
// system takes, and Windows errors turned into errno values and DOS-style results.
#pragma once

#include <windows.h>
// The system header names its copy routine CopyFile too; ours is the one meant here.
#undef CopyFile

#include <string>

// A stored name in the wide form. Stored names are code page 437 text like everything else
// in the settings and joke files, so they are read in that code page; forward slashes
// work as they are.
std::wstring WideName(const std::string& name);

// True for a name the system gives to a device wherever it stands (CON, NUL, COM1, LPT1,
// also with a folder or an extension: "C:\BBS\NUL.TXT") and for names in the device space
// ("\\.\COM10", "\\.\pipe\x"). Opening one has effects of its own (a pipe's server
// sees a client, a port is taken), so such a name is never opened to look at it.
bool IsDeviceName(const std::string& name);

// The DosError of a Windows error. Windows numbers the classic DOS errors as DOS did (2 file
// not found, 3 path not found, 4 too many open files, 5 access denied, 19 to 31 the
// device errors), so those stand; the rest map as their POSIX kin do.
int DosErrorFromWindows(DWORD error);

// The errno value of a Windows error, chosen so that DosErrorFromErrno gives the DosError
// the error stands for where it can.
int ErrnoFromWindows(DWORD error);

// The int a file is known by and back (kernel handles keep to 32 bits on 64-bit Windows).
inline int FileFromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? -1 : static_cast<int>(HandleToLong(handle));
}
inline HANDLE HandleFromFile(int file) {
  return file < 0 ? INVALID_HANDLE_VALUE : LongToHandle(file);
}
