// File routines on Windows: every failure is turned into a DOS-style result, every file is
// handled in binary, and every file that is replaced goes through a temporary file in its
// folder and one MoveFileExW over the old one.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fileutil.h"
#include "sysfile.h"
#include "winfile.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A target held open by a reader: the move is tried this often, this far apart.
constexpr int BusyAttempts = 40;
constexpr DWORD BusyWaitMillis = 50;
// The extended rename of newer Windows versions, which older headers do not name.
constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD RenameReplaceIfExists = 0x1;
constexpr DWORD RenamePosixSemantics = 0x2;
// The attributes a replaced file passes on to its successor.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A handle closed when it goes out of scope.
struct OpenHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OpenHandle() = default;
  explicit OpenHandle(HANDLE opened) : handle(opened) {}
  ~OpenHandle() { Close(); }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;
  bool ok() const { return handle != INVALID_HANDLE_VALUE; }
  // Closes now; false when the close failed.
  bool Close() {
    if (!ok()) return true;
    const HANDLE closing = handle;
    handle = INVALID_HANDLE_VALUE;
    return CloseHandle(closing) != 0;
  }
};

// The DosError of the last failed Windows call.
int LastDosError() {
  return DosErrorFromWindows(GetLastError());
}

// Opens a name; INVALID_HANDLE_VALUE (last error set) when it cannot be.
HANDLE OpenName(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  const std::wstring wide = WideName(name);
  if (wide.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Opens whatever stands at the name (a file, a folder, a device) only to look at it.
HANDLE OpenToInspect(const std::string& name) {
  return OpenName(name, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

// True when both describe one file: same volume, same file index.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The volume and file index of an open handle; not known when the system gives none.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {true, info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
FileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return {};
  return IdentityOf(info);
}

// True when the check was given an input the file is; its index goes into hit. A file
// index is never given again (its sequence number grows), so nothing needs to be held.
bool MeetsInput(ReplaceCheck* check, const BY_HANDLE_FILE_INFORMATION& file) {
  if (check == nullptr) return false;
  const FileIdentity identity = IdentityOf(file);
  for (size_t i = 0; i < check->inputs.size(); ++i) {
    if (!::SameFile(identity, check->inputs[i])) continue;
    check->hit = static_cast<int>(i);
    return true;
  }
  return false;
}

// A uniquely named temporary file in the folder of the file it will replace. It is removed
// when it goes out of scope unless it was moved over its target.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() {
    file_.Close();
    if (!tempName_.empty()) DeleteFileW(tempName_.c_str());
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Looks at what the name holds now: a folder, one of the check's inputs or a read-only
  // file is refused, a device is written straight into. 0 or a DosError.
  int Prepare(const std::string& name, ReplaceCheck* check = nullptr) {
    target_ = name;
    wideTarget_ = WideName(name);
    if (wideTarget_.empty()) return DosPathNotFound;
    OpenHandle old(OpenToInspect(name));
    if (!old.ok()) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? 0 : DosErrorFromWindows(error);
    }
    if (GetFileType(old.handle) != FILE_TYPE_DISK) {
      direct_ = true;
      return 0;
    }
    if (!GetFileInformationByHandle(old.handle, &old_)) return LastDosError();
    if ((old_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return DosAccessDenied;
    if (MeetsInput(check, old_)) return DosAccessDenied;
    // A file its owner made read-only stays as it is, as it would for a write in place.
    if ((old_.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return DosAccessDenied;
    exists_ = true;
    return 0;
  }

  // Creates the temporary file (or opens the device). 0 or a DosError.
  int Create() {
    if (direct_) {
      int file = -1;
      const int error = SysOpenDirectTarget(target_, file);
      file_.handle = HandleFromFile(file);
      return error;
    }
    // A drive ("C:") or a root ("C:\", "\") already ends where a name in it begins.
    std::wstring folder = WideName(SysFolderOf(target_));
    if (folder.empty()) return DosPathNotFound;
    const wchar_t last = folder.back();
    if (last != L'\\' && last != L'/' && last != L':') folder += L'\\';
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::wstring name =
          folder + WideName(std::string(TemporaryNamePrefix)) + UniquePart(attempt) + L".tmp";
      file_.handle = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_.ok()) {
        tempName_ = name;
        return 0;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return LastDosError();
  }

  HANDLE handle() const { return file_.handle; }
  bool direct() const { return direct_; }
  // The target as it was before, when it existed.
  const BY_HANDLE_FILE_INFORMATION* old() const { return exists_ ? &old_ : nullptr; }

  // Makes the data durable (when asked) and moves the temporary file over the target, with
  // the old file's attributes; the check, when given, learns the new file's identity.
  // 0 or a DosError.
  int Commit(Durability durability, ReplaceCheck* check = nullptr) {
    const bool synced = durability == Durability::Synced;
    if (direct_) return file_.Close() ? 0 : LastDosError();
    if (check != nullptr && check->holdWritten) check->written.Adopt(-1, IdentityOf(file_.handle));
    if (synced && !FlushFileBuffers(file_.handle)) return LastDosError();
    if (!file_.Close()) return LastDosError();
    if (exists_) {
      const DWORD kept = old_.dwFileAttributes & KeptAttributes;
      SetFileAttributesW(tempName_.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
    }
    if (!MoveOver(synced)) return LastDosError();
    tempName_.clear();
    return 0;
  }

 private:
  // Moves the temporary file over the target. A target that a reader holds open (another
  // node showing the screen) cannot be replaced the classic way: then the rename that lets
  // the reader keep the old file is tried, and failing that the move again for a while,
  // since readers hold such files only briefly. False with the last error set.
  bool MoveOver(bool synced) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (synced ? MOVEFILE_WRITE_THROUGH : 0);
    for (int attempt = 0; attempt < BusyAttempts; ++attempt) {
      if (MoveFileExW(tempName_.c_str(), wideTarget_.c_str(), flags)) return true;
      const DWORD error = GetLastError();
      if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
      if (!exists_) return false;  // nothing to wait for: the folder itself refuses
      if (RenameKeepingReaders()) return true;
      Sleep(BusyWaitMillis);
      SetLastError(error);
    }
    return false;
  }

  // The rename with POSIX semantics (Windows 10 and later): open readers keep the old file.
  bool RenameKeepingReaders() {
    OpenHandle temp(CreateFileW(tempName_.c_str(), DELETE | SYNCHRONIZE, ShareAll, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!temp.ok()) return false;
    const size_t nameBytes = wideTarget_.size() * sizeof(wchar_t);
    const size_t size = sizeof(FILE_RENAME_INFO) + nameBytes;
    std::vector<uint64_t> buffer((size + 7) / 8, 0);  // aligned for the structure
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = RenameReplaceIfExists | RenamePosixSemantics;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, wideTarget_.c_str(), nameBytes);
    return SetFileInformationByHandle(temp.handle, RenameInfoEx, rename,
                                      static_cast<DWORD>(size)) != 0;
  }

  // A part of a temporary name that no other process and no earlier attempt uses.
  static std::wstring UniquePart(unsigned attempt) {
    static unsigned counter = 0;
    return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) + L"-" +
           std::to_wstring(++counter + attempt);
  }

  OpenHandle file_;
  std::wstring tempName_;
  std::string target_;
  std::wstring wideTarget_;
  bool exists_ = false;
  bool direct_ = false;
  BY_HANDLE_FILE_INFORMATION old_{};
};

// What a failed look at a name says: nothing there (no such file or folder, or a name no
// file can have, which DOS also reported as not found), or something that cannot be read.
FileState MissingOrUnreadable(DWORD error) {
  const int dos = DosErrorFromWindows(error);
  return dos == DosFileNotFound || dos == DosPathNotFound ? FileState::Missing
                                                          : FileState::Unreadable;
}

}  // namespace

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return DosPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return DosAccessDenied;
    case EROFS:
      return DosWriteProtected;
    default:
      return DosGeneralFailure;
  }
}

int OpenError(const std::string& path, int error) {
  if (error != ENOENT) return DosErrorFromErrno(error);
  const std::wstring folder = WideName(SysFolderOf(path));
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return DosPathNotFound;
  }
  return DosFileNotFound;
}

int FolderWriteError(std::string_view name) {
  // Windows keeps no write permission on a folder that a look could tell; a folder that is
  // there is taken as writable.
  const std::wstring folder = WideName(SysFolderOf(FileRoutineName(name)));
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return DosPathNotFound;
  return DosOk;
}

FileIdentity IdentifyFile(std::string_view name) {
  const std::string used = FileRoutineName(name);
  if (used.empty() || IsDeviceName(used)) return {};
  OpenHandle file(OpenToInspect(used));
  return file.ok() ? IdentityOf(file.handle) : FileIdentity{};
}

FileState ProbeFile(std::string_view name) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return FileState::Missing;
  if (IsDeviceName(used)) return FileState::Unreadable;
  // The attributes first, so a folder is never opened as a file.
  WIN32_FILE_ATTRIBUTE_DATA found{};
  if (!GetFileAttributesExW(WideName(used).c_str(), GetFileExInfoStandard, &found)) {
    return MissingOrUnreadable(GetLastError());
  }
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileState::Unreadable;
  OpenHandle file(OpenName(used, GENERIC_READ, ShareAll, OPEN_EXISTING, 0));
  if (!file.ok()) return MissingOrUnreadable(GetLastError());
  return GetFileType(file.handle) == FILE_TYPE_DISK ? FileState::Readable : FileState::Unreadable;
}

int CopyFile(std::string_view source, std::string_view destination, Durability durability,
             ReplaceCheck* check) {
  const std::string from = FileRoutineName(source);
  if (from.empty()) return DosFileNotFound;
  const std::string to = FileRoutineName(destination);
  if (to.empty()) return DosFileNotFound;

  // A device or a pipe never ends or never starts: only a disk file is copied, and a device
  // is not even opened.
  if (IsDeviceName(from)) return DosAccessDenied;
  // Read-only, deny write: nobody changes the template while it is copied.
  OpenHandle input(
      OpenName(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
  if (!input.ok()) return LastDosError();
  if (GetFileType(input.handle) != FILE_TYPE_DISK) return DosAccessDenied;
  BY_HANDLE_FILE_INFORMATION template_{};
  if (!GetFileInformationByHandle(input.handle, &template_)) return LastDosError();
  if (check != nullptr) check->source.Adopt(-1, IdentityOf(template_));

  ReplacementFile output;
  if (const int error = output.Prepare(to, check); error != 0) return error;
  // Copying a file onto itself leaves it as it is.
  if (output.old() != nullptr && SameFile(*output.old(), template_)) {
    if (check != nullptr) check->written.Adopt(-1, IdentityOf(template_));
    return DosOk;
  }
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = SysCopyAll(FileFromHandle(input.handle), FileFromHandle(output.handle()));
      error != 0) {
    return error;
  }
  if (!output.direct() &&
      !SetFileTime(output.handle(), nullptr, nullptr, &template_.ftLastWriteTime)) {
    return LastDosError();
  }
  return output.Commit(durability, check);
}

int WriteFileAtomically(std::string_view name, std::string_view bytes, Durability durability,
                        ReplaceCheck* check) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return DosFileNotFound;
  ReplacementFile output;
  if (const int error = output.Prepare(used, check); error != 0) return error;
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = SysWriteAll(FileFromHandle(output.handle()), bytes.data(), bytes.size());
      error != 0) {
    return error;
  }
  return output.Commit(durability, check);
}
