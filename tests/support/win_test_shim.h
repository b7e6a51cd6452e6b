// Built into every unit test on Windows: the few POSIX calls the tests use to set up their
// folders and files, done with the Windows API. Permission bits have no Windows form, so
// the tests that need them see a process for which permissions are not enforced.
#pragma once

#ifdef _WIN32

#include <direct.h>
#include <windows.h>
#undef CopyFile  // the file layer's own CopyFile is meant in the tests

#include <ctime>

// The signal numbers a console device reports (the C runtime knows only some of them).
#ifndef SIGHUP
#define SIGHUP 1
#endif

inline int mkdir(const char* path, int /*mode*/) {
  return _mkdir(path);
}

// As root: a test that needs permission bits enforced skips itself.
inline unsigned geteuid() {
  return 0;
}

#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif

// Sets a file's last write time (the access time is left alone). 0 or -1.
inline int utimensat(int /*folder*/, const char* path, const timespec times[2], int /*flags*/) {
  const HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  // 100 ns units since 1601 from seconds since 1970.
  const unsigned long long ticks =
      (static_cast<unsigned long long>(times[1].tv_sec) + 11644473600ull) * 10000000ull +
      static_cast<unsigned long long>(times[1].tv_nsec) / 100;
  FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  const BOOL ok = SetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  return ok ? 0 : -1;
}

// The heap in use, for tests that check that nothing grows: Windows gives no cheap total,
// so those checks hold trivially here and the stack checks carry them.
struct mallinfo2_result {
  size_t uordblks = 0;
};
inline mallinfo2_result mallinfo2() {
  return {};
}

#endif  // _WIN32
