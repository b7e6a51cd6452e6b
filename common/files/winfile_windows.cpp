// Names and errors of the Windows file layer.
#include <cerrno>

#include "doserror.h"
#include "sysfile.h"
#include "winfile.h"

namespace {

constexpr UINT StoredNameCodePage = 437;

}  // namespace

std::wstring WideName(const std::string& name) {
  // A zero length makes MultiByteToWideChar fail, so an empty name is answered before the call.
  if (name.empty()) return std::wstring();
  const int size = static_cast<int>(name.size());
  // The first call only measures. As the byte count is passed instead of -1, the length includes
  // no terminating NUL, and the string below gets exactly the converted characters.
  const int length = MultiByteToWideChar(StoredNameCodePage, 0, name.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(StoredNameCodePage, 0, name.data(), size, wide.data(), length);
  return wide;
}

int DosErrorFromWindows(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return DosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return DosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return DosTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CURRENT_DIRECTORY:
      return DosAccessDenied;
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_SEM_TIMEOUT:
      // The lost share name shares this group but gets its own result, which ErrnoFromWindows
      // turns into SysStaleHandle, the errno WriterLock::Wait takes as a sign to reopen the file.
      return error == ERROR_NETNAME_DELETED ? DosStaleHandle : DosNetworkError;
    // Codes 19 to 31 leave the switch and are returned unchanged, so a drive not ready (21) stays
    // 21; a full disk (112) lies past that range and becomes 31.
    default:
      break;
  }
  // Write-protected disk, drive not ready, ..., general failure: the critical errors.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) return static_cast<int>(error);
  return DosGeneralFailure;  // a full disk and every other device failure
}

int ErrnoFromWindows(DWORD error) {
  switch (DosErrorFromWindows(error)) {
    case DosFileNotFound:
      return ENOENT;
    case DosPathNotFound:
      return ENOTDIR;
    case DosTooManyOpenFiles:
      return EMFILE;
    case DosAccessDenied:
      // Several Windows errors were folded into access denied, so the original code is looked at
      // again to tell an existing file apart.
      return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
    case DosWriteProtected:
      return EROFS;
    case DosReadFault:
    case ERROR_WRITE_FAULT:
      return EIO;
    case DosNetworkError:
      return ENOTCONN;
    case DosStaleHandle:
      return SysStaleHandle;
    default:
      // A full disk, or any other device failure.
      return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : ENODEV;
  }
}

bool IsDeviceName(const std::string& name) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // The length is tested first, so the four indexed characters exist.
  if (name.size() >= 4 && separator(name[0]) && separator(name[1]) && name[2] == '.' &&
      separator(name[3])) {
    return true;
  }
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole name.
  // "C:\BBS\nul.txt" becomes "nul.txt", then "nul", then "NUL".
  std::string base = name.substr(name.find_last_of("/\\:") + 1);
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$") {
    return true;
  }
  // The size test guards base[3] and limits the number to one digit: COM1 matches, COM0 and COM10
  // do not.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}
