// The system calls of the file layer on Windows: the wide API on raw handles, so there is
// no text mode anywhere, and files shared so that a file being read can still be replaced.
#include <locale.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "sysfile.h"
#include "winfile.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file, or -1 with errno set from the last Windows error.
int Opened(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) errno = ErrnoFromWindows(GetLastError());
  return FileFromHandle(handle);
}

// Opens a name; INVALID_HANDLE_VALUE (last error set) when it cannot be. Not inheritable:
// the default security attributes give no child the handle.
HANDLE OpenShared(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) {
  const std::wstring wide = WideName(name);
  if (wide.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

HANDLE Open(const std::string& name, DWORD access, DWORD disposition) {
  return OpenShared(name, access, ShareAll, disposition, FILE_ATTRIBUTE_NORMAL);
}

// -1 with errno set from the last Windows error, for a call that failed.
int Failed() {
  errno = ErrnoFromWindows(GetLastError());
  return -1;
}

// One ReadFile or WriteFile takes at most a DWORD's worth of bytes.
DWORD Chunk(size_t size) {
  return static_cast<DWORD>(std::min<size_t>(size, std::numeric_limits<DWORD>::max() / 2));
}

// The count done, or -1 with errno set; a read at the end of a pipe counts as the end.
int64_t Done(BOOL ok, DWORD count) {
  if (ok) return count;
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  errno = ErrnoFromWindows(error);
  return -1;
}

// A file time (ticks of 100 ns since 1601) in seconds and nanoseconds.
void SplitFileTime(const FILETIME& time, int64_t& seconds, int64_t& nanoseconds) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  seconds = static_cast<int64_t>(ticks / 10000000);
  nanoseconds = static_cast<int64_t>(ticks % 10000000) * 100;
}

}  // namespace

const int SysStaleHandle = 200;  // beyond every errno of the C library

int SysOpenRead(const std::string& name) {
  // A pipe or a device is not even opened: its server would see a client.
  if (IsDeviceName(name)) {
    errno = EACCES;
    return -1;
  }
  const HANDLE handle = Open(name, GENERIC_READ, OPEN_EXISTING);
  // A device such as CON or COM1 would hold a read until someone types: refused.
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR) {
    CloseHandle(handle);
    errno = EACCES;
    return -1;
  }
  return Opened(handle);
}

int SysOpenUpdate(const std::string& name, bool create, bool& readable) {
  readable = true;
  if (IsDeviceName(name)) {
    errno = EACCES;
    return -1;
  }
  const DWORD disposition = create ? OPEN_ALWAYS : OPEN_EXISTING;
  HANDLE handle = Open(name, GENERIC_READ | GENERIC_WRITE, disposition);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    readable = false;
    handle = Open(name, GENERIC_WRITE, disposition);
  }
  return Opened(handle);
}

int SysOpenUpdateNoLink(const std::string& name, bool& readable) {
  readable = true;
  if (IsDeviceName(name)) {
    errno = EACCES;
    return -1;
  }
  // A reparse point (a symbolic link, a junction) is opened as itself, never followed to
  // its target, and then refused.
  constexpr DWORD Flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = OpenShared(name, GENERIC_READ | GENERIC_WRITE, ShareAll, OPEN_ALWAYS, Flags);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    readable = false;
    handle = OpenShared(name, GENERIC_WRITE, ShareAll, OPEN_ALWAYS, Flags);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(handle);
    errno = ELOOP;
    return -1;
  }
  return Opened(handle);
}

int SysOpenTruncate(const std::string& name) {
  // A device (NUL, a port) opens as it is; a file is cut to nothing.
  const HANDLE handle = Open(name, GENERIC_WRITE, OPEN_EXISTING);
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK) {
    FILE_END_OF_FILE_INFO end{};
    SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end);
  }
  return Opened(handle);
}

bool SysIsTerminal(int file) {
  DWORD mode = 0;
  return GetConsoleMode(HandleFromFile(file), &mode) != 0;
}

int SysCreateNew(const std::string& name) {
  if (IsDeviceName(name)) {
    errno = EACCES;
    return -1;
  }
  return Opened(Open(name, GENERIC_WRITE, CREATE_NEW));
}

int SysClose(int file) {
  if (CloseHandle(HandleFromFile(file))) return 0;
  errno = ErrnoFromWindows(GetLastError());
  return -1;
}

int SysBlockingReads(int) {
  return 0;  // files here are opened for waiting reads already
}

int64_t SysRead(int file, void* bytes, size_t size) {
  DWORD got = 0;
  const BOOL ok = ReadFile(HandleFromFile(file), bytes, Chunk(size), &got, nullptr);
  return Done(ok, got);
}

int64_t SysReadAt(int file, void* bytes, size_t size, int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  // A synchronous handle moves its position on a positioned read: put it back.
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  const HANDLE handle = HandleFromFile(file);
  SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
  DWORD got = 0;
  const BOOL ok = ReadFile(handle, bytes, Chunk(size), &got, &at);
  const int64_t result = Done(ok, got);
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return result;
}

int64_t SysWrite(int file, const void* bytes, size_t size) {
  // Every write goes to the end of the file, as one piece, as with O_APPEND: that is the
  // only kind of write the joke database makes.
  OVERLAPPED atEnd{};
  atEnd.Offset = 0xFFFFFFFFu;
  atEnd.OffsetHigh = 0xFFFFFFFFu;
  DWORD wrote = 0;
  const BOOL ok = WriteFile(HandleFromFile(file), bytes, Chunk(size), &wrote, &atEnd);
  return Done(ok, wrote);
}

int64_t SysWriteAt(int file, const void* bytes, size_t size, int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD wrote = 0;
  const BOOL ok = WriteFile(HandleFromFile(file), bytes, Chunk(size), &wrote, &at);
  return Done(ok, wrote);
}

int SysTruncate(int file, int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (SetFileInformationByHandle(HandleFromFile(file), FileEndOfFileInfo, &end, sizeof end)) {
    return 0;
  }
  errno = ErrnoFromWindows(GetLastError());
  return -1;
}

bool SysFileInfo(int file, bool& regular, int64_t& size) {
  const HANDLE handle = HandleFromFile(file);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    errno = ErrnoFromWindows(GetLastError());
    return false;
  }
  // A disk file that is no folder; a console, a pipe or a device is none.
  regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            GetFileType(handle) == FILE_TYPE_DISK;
  size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return true;
}

bool SysFreshSize(int file, int64_t& size) {
  // A share's client asks the server for a size under a lock of its own.
  bool regular = false;
  return SysFileInfo(file, regular, size);
}

int SysUncachedReads(int, bool) {
  errno = EINVAL;  // a handle's caching is chosen when it is opened
  return -1;
}

bool SysFileIdentity(int file, uint64_t& device, uint64_t& inode) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(HandleFromFile(file), &info)) {
    errno = ErrnoFromWindows(GetLastError());
    return false;
  }
  device = info.dwVolumeSerialNumber;
  inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool SysFileModified(int file, int64_t& seconds, int64_t& nanoseconds) {
  FILETIME written{};
  if (!GetFileTime(HandleFromFile(file), nullptr, nullptr, &written)) {
    errno = ErrnoFromWindows(GetLastError());
    return false;
  }
  SplitFileTime(written, seconds, nanoseconds);
  return true;
}

const bool SysReusesIdentities = false;
const bool SysReplacesOpenFiles = false;

bool SysLookUpTarget(std::string& path, SysNameInfo& info) {
  return SysLookUp(path, info);  // the system follows links itself wherever a name is used
}

bool SysLookUpOpen(int file, SysNameInfo& info) {
  const HANDLE handle = HandleFromFile(file);
  BY_HANDLE_FILE_INFORMATION found{};
  if (!GetFileInformationByHandle(handle, &found)) {
    Failed();
    return false;
  }
  info = SysNameInfo{};
  info.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.folder && GetFileType(handle) == FILE_TYPE_DISK;
  info.size =
      static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
  SplitFileTime(found.ftLastWriteTime, info.modifiedSeconds, info.modifiedNanoseconds);
  SplitFileTime(found.ftLastAccessTime, info.accessedSeconds, info.accessedNanoseconds);
  info.identified = true;
  info.device = found.dwVolumeSerialNumber;
  info.inode = (static_cast<uint64_t>(found.nFileIndexHigh) << 32) | found.nFileIndexLow;
  info.permissions = found.dwFileAttributes;
  return true;
}

bool SysIdentify(const std::string& name, uint64_t& device, uint64_t& inode) {
  // A device or a pipe is not opened to ask: its server would see a client.
  if (IsDeviceName(name)) {
    errno = EACCES;
    return false;
  }
  // Opened only for its attributes, a folder too.
  const HANDLE handle =
      OpenShared(name, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed();
    return false;
  }
  const bool known = SysFileIdentity(FileFromHandle(handle), device, inode);
  CloseHandle(handle);
  return known;
}

int SysOpenReadDenyWrite(const std::string& name) {
  if (IsDeviceName(name)) {
    errno = EACCES;
    return -1;
  }
  return Opened(OpenShared(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL));
}

int SysCreateTemporary(const std::string& name, bool) {
  // DELETE, so that the rename that lets readers keep the old file may move it.
  return Opened(OpenShared(name, GENERIC_WRITE | DELETE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
}

int SysWriteRefusal(const std::string&, const SysNameInfo& info) {
  return (info.permissions & FILE_ATTRIBUTE_READONLY) != 0 ? EACCES : 0;
}

bool SysFolderWritable(const std::string&) {
  return true;
}

int SysPassOn(int file, const SysNameInfo& replaced) {
  constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  const DWORD kept = replaced.permissions & Kept;
  basic.FileAttributes = kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
  if (SetFileInformationByHandle(HandleFromFile(file), FileBasicInfo, &basic, sizeof basic)) {
    return 0;
  }
  return Failed();
}

int SysSetTimes(int file, const SysNameInfo& from) {
  const uint64_t ticks = static_cast<uint64_t>(from.modifiedSeconds) * 10000000 +
                         static_cast<uint64_t>(from.modifiedNanoseconds) / 100;
  const FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  return SetFileTime(HandleFromFile(file), nullptr, nullptr, &written) ? 0 : Failed();
}

int SysSync(int file) {
  return FlushFileBuffers(HandleFromFile(file)) ? 0 : Failed();
}

namespace {

// The extended rename of newer Windows versions, which older headers do not name.
constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD RenameReplaceIfExists = 0x1;
constexpr DWORD RenamePosixSemantics = 0x2;

// The rename with POSIX semantics (Windows 10 and later): open readers keep the old file.
bool RenameKeepingReaders(const std::wstring& from, const std::wstring& to) {
  const HANDLE file =
      CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const size_t nameBytes = to.size() * sizeof(wchar_t);
  const size_t size = sizeof(FILE_RENAME_INFO) + nameBytes;
  std::vector<uint64_t> buffer((size + 7) / 8, 0);  // aligned for the structure
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags = RenameReplaceIfExists | RenamePosixSemantics;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, to.c_str(), nameBytes);
  const bool renamed =
      SetFileInformationByHandle(file, RenameInfoEx, rename, static_cast<DWORD>(size)) != 0;
  CloseHandle(file);
  return renamed;
}

}  // namespace

int SysRenameOver(const std::string& from, const std::string& to, bool writeThrough) {
  const std::wstring source = WideName(from);
  const std::wstring target = WideName(to);
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);
  if (MoveFileExW(source.c_str(), target.c_str(), flags)) return 0;
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return Failed();
  // A target that a reader holds open (another node showing the screen) cannot be replaced
  // the classic way: then the rename that lets the reader keep the old file is tried, and
  // failing that the target is busy until the reader lets go.
  if (RenameKeepingReaders(source, target)) return 0;
  errno = EBUSY;
  return -1;
}

void SysSyncFolder(const std::string&) {}  // the rename was written through

void SysRefreshFolder(const std::string&) {}

int SysRemove(const std::string& name) {
  return DeleteFileW(WideName(name).c_str()) ? 0 : Failed();
}

bool SysLookUp(const std::string& name, SysNameInfo& info) {
  // A device name stands for no file on disk, wherever it stands; it is never opened.
  if (IsDeviceName(name)) {
    info = SysNameInfo{};
    return true;
  }
  WIN32_FILE_ATTRIBUTE_DATA found{};
  const std::wstring wide = WideName(name);
  if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &found)) {
    errno = wide.empty() ? ENOENT : ErrnoFromWindows(GetLastError());
    return false;
  }
  info = SysNameInfo{};
  info.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.folder && (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  info.size =
      static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
  SplitFileTime(found.ftLastWriteTime, info.modifiedSeconds, info.modifiedNanoseconds);
  SplitFileTime(found.ftLastAccessTime, info.accessedSeconds, info.accessedNanoseconds);
  info.permissions = found.dwFileAttributes;
  return true;
}

void* SysAlignedAlloc(size_t alignment, size_t size) {
  return _aligned_malloc(size, alignment);
}

void SysAlignedFree(void* memory) {
  _aligned_free(memory);
}

// Large pages on Windows need a privilege that no sysop's account has.
void SysPreferLargePages(void*, size_t) {}

double SysStrtodC(const char* text, char** end) {
  static const _locale_t c = _create_locale(LC_ALL, "C");
  return _strtod_l(text, end, c);
}

bool SysTextIsUtf8() {
  return true;
}

namespace {

// The lock byte as the position LockFileEx and UnlockFileEx take.
OVERLAPPED LockedByte() {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(SysLockedByte) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(SysLockedByte) >> 32);
  return at;
}

}  // namespace

bool SysTryLockExclusive(int file) {
  OVERLAPPED at = LockedByte();
  if (LockFileEx(HandleFromFile(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at)) {
    return true;
  }
  const DWORD error = GetLastError();
  errno =
      error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EAGAIN : ErrnoFromWindows(error);
  return false;
}

bool SysLockExclusiveWait(int file, int waitMs) {
  // The handles here are synchronous, where a waiting LockFileEx could not be given up: the
  // lock is tried again and again until the time is up.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(waitMs, 0));
  DWORD pause = 1;
  for (;;) {
    if (SysTryLockExclusive(file)) return true;
    if (errno != EAGAIN || GetTickCount64() >= deadline) return false;
    Sleep(pause);
    pause = std::min<DWORD>(pause * 2, 20);
  }
}

int SysUnlock(int file) {
  OVERLAPPED at = LockedByte();
  if (UnlockFileEx(HandleFromFile(file), 0, 1, 0, &at)) return 0;
  errno = ErrnoFromWindows(GetLastError());
  return -1;
}

bool SysIsPipe(int file) {
  return GetFileType(HandleFromFile(file)) == FILE_TYPE_PIPE;
}

int SysAwaitWriter(int) {
  return 0;
}

int SysStandardInput() {
  return FileFromHandle(GetStdHandle(STD_INPUT_HANDLE));
}

std::string SysFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  }
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string SysBaseName(const std::string& path) {
  return path.substr(path.find_last_of("/\\:") + 1);
}

std::string SysInFolder(const std::string& folder, const std::string& base) {
  // A drive ("C:") or a root ("C:\", "\") already ends where a name in it begins.
  const char last = folder.empty() ? '\\' : folder.back();
  return last == '\\' || last == '/' || last == ':' ? folder + base : folder + "\\" + base;
}

bool SysSameNameText(const std::string& a, const std::string& b) {
  const std::wstring first = WideName(a);
  const std::wstring second = WideName(b);
  return CompareStringOrdinal(first.data(), static_cast<int>(first.size()), second.data(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

bool SysResolveLinks(std::string&) {
  return true;  // the system follows links itself wherever a name is used
}

int64_t SysCopyInKernel(int, int, size_t) {
  return 0;  // the buffer copies all
}
