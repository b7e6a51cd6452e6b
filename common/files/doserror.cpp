// The DOS-style results and their words, the same on every system.
#include "doserror.h"

#include <cerrno>

#include "filenames.h"
#include "sysfile.h"

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:  // in use by another program, as Windows' sharing violation
      return DosAccessDenied;
    case EROFS:
      return DosWriteProtected;
    case EIO:
      return DosReadFault;
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
      return DosNetworkError;
    default:
      // ENOSPC, EDQUOT and every other device failure.
      return error == SysStaleHandle ? DosStaleHandle : DosGeneralFailure;
  }
}

int OpenError(const std::string& path, int error) {
  if (error != ENOENT) return DosErrorFromErrno(error);
  SysNameInfo folder;
  if (!SysLookUp(SysFolderOf(path), folder) || !folder.folder) return DosPathNotFound;
  return DosFileNotFound;
}

std::string OpenFailureText(std::string_view name, int error) {
  SysNameInfo info;
  const bool refused =
      error == DosAccessDenied || error == DosGeneralFailure || error == DosReadFault;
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
    case DosReadFault:
      return "input/output error (the disk, or the network file system, failed)";
    case DosGeneralFailure:
      return "disk full or device error";
    case DosNetworkError:
      return "network error: the file system's server cannot be reached";
    case DosStaleHandle:
      return "stale file handle: the file was replaced on another machine";
    case DosLockViolation:
      return "locked by another writer for too long";
    default:
      return "error " + std::to_string(error);
  }
}
