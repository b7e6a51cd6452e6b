// The results of the file layer: every failure becomes a DOS-style error number, which the
// programs show and pass on, and each number has a few words for a message.
#pragma once

#include <string>
#include <string_view>

// DOS-style results of CopyFile and the writers.
enum DosError : int {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyOpenFiles = 4,
  DosAccessDenied = 5,
  DosWriteProtected = 19,  // 19 + critical code: read-only file system
  DosReadFault = 30,       // 19 + 11: an input/output error of the disk or a network client
  DosGeneralFailure = 31,  // 19 + 12: full disk and other device failures
  DosLockViolation = 33,   // another writer held the file's lock for too long
  // A network file system's server or client that cannot be reached (not connected, a
  // connection reset or timed out).
  DosNetworkError = 59,
  // A stale handle on a network file system: another machine replaced or removed the file
  // while this one looked it up (retried a few times by the opens before it is said).
  DosStaleHandle = 64,
};

// The DosError that stands for an errno value (2, 3, 4, 5, 19, 30, 59, 64, else 31).
int DosErrorFromErrno(int error);

// The DosError of a failed open of path: a missing file is 2 when its folder exists and 3
// when the folder itself is missing.
int OpenError(const std::string& path, int error);

// A DosError in a few words, for messages ("access denied").
std::string DosErrorText(int error);

// Why a file could not be opened, in a few words: for access denied or a device failure on
// a folder "is a folder, not a file", on a device or a pipe "not a regular file"; else
// DosErrorText.
std::string OpenFailureText(std::string_view name, int error);
