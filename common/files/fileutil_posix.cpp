// File routines on POSIX: every failure is turned into a DOS-style result, and every file
// that is replaced goes through a temporary file and a rename.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileutil.h"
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
      return DosAccessDenied;
    case EROFS:
      return DosWriteProtected;
    default:
      return DosGeneralFailure;  // EIO, ENOSPC, EDQUOT and every other device failure
  }
}

namespace {

// The permission bits a new file gets: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// A uniquely named temporary file in the folder of the file it will replace. It is removed
// when it goes out of scope unless it was renamed over its target.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() {
    if (fd_ >= 0) close(fd_);
    if (!tempName_.empty()) unlink(tempName_.c_str());
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Resolves links in name and checks that the target is no directory. 0 or a DosError.
  int Prepare(const std::string& name) {
    target_ = name;
    if (!SysResolveLinks(target_)) return DosErrorFromErrno(errno);
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0) {
      if (S_ISDIR(old.st_mode)) return DosAccessDenied;
      // A file its owner made read-only stays as it is, as it would for a write in place.
      if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        return DosErrorFromErrno(errno);
      }
      exists_ = true;
      old_ = old;
    }
    return 0;
  }

  // Creates the temporary file with the permission bits (and, for root, the owner) of the
  // file it replaces. 0 or a DosError.
  int Create() {
    if (exists_ && !S_ISREG(old_.st_mode)) return OpenDirect();
    std::string pattern = SysFolderOf(target_) + "/.grinbox-XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return OpenError(pattern, errno);
    tempName_ = pattern;
    if (exists_ && (old_.st_uid != geteuid() || old_.st_gid != getegid())) {
      // Only root may give the file back to its owner; for anyone else it becomes theirs.
      const bool ownerKept = fchown(fd_, old_.st_uid, old_.st_gid) == 0;
      static_cast<void>(ownerKept);
    }
    const mode_t mode = exists_ ? static_cast<mode_t>(old_.st_mode & 07777) : NewFileMode();
    if (fchmod(fd_, mode) != 0) return DosErrorFromErrno(errno);
    return 0;
  }

  int fd() const { return fd_; }
  // True when the target is a device or a pipe, written straight into instead of replaced.
  bool direct() const { return direct_; }
  const std::string& target() const { return target_; }
  // The target as it was before, when it existed.
  const struct stat* old() const { return exists_ ? &old_ : nullptr; }

  // Makes the data durable (when asked) and renames the temporary file over the target.
  // 0 or a DosError.
  int Commit(Durability durability) {
    if (direct_) return CloseDirect();
    const bool synced = durability == Durability::Synced;
    if (synced && fsync(fd_) != 0) return DosErrorFromErrno(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return DosErrorFromErrno(errno);
    if (rename(tempName_.c_str(), target_.c_str()) != 0) return DosErrorFromErrno(errno);
    tempName_.clear();
    if (synced) SyncFolder();
    return 0;
  }

 private:
  // Opens a device or pipe target for writing; renaming a file over it would destroy the
  // device node (think of /dev/null as the output screen). Never blocks on a pipe without
  // a reader. A terminal is refused: a file's bytes never reach one as control codes.
  // 0 or a DosError.
  int OpenDirect() {
    direct_ = true;
    return SysOpenDirectTarget(target_, fd_);
  }

  // Closes a device or pipe target. 0 or a DosError.
  int CloseDirect() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 ? 0 : DosErrorFromErrno(errno);
  }

  // Makes the rename durable; a folder that cannot be synced still holds the new file.
  void SyncFolder() {
    const int folder = open(SysFolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    fsync(folder);
    close(folder);
  }

  int fd_ = -1;
  std::string tempName_;
  std::string target_;
  bool exists_ = false;
  bool direct_ = false;
  struct stat old_ {};
};

// A descriptor closed when it goes out of scope.
struct OpenFile {
  int fd = -1;
  OpenFile() = default;
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

// True when both are the same file.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int OpenError(const std::string& path, int error) {
  if (error != ENOENT) return DosErrorFromErrno(error);
  struct stat folder {};
  if (stat(SysFolderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return DosPathNotFound;
  }
  return DosFileNotFound;
}

int FolderWriteError(std::string_view name) {
  const std::string folder = SysFolderOf(FileRoutineName(name));
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return DosPathNotFound;
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? DosOk
                                                                           : DosAccessDenied;
}

FileIdentity IdentifyFile(std::string_view name) {
  struct stat info {};
  if (stat(FileRoutineName(name).c_str(), &info) != 0) return {};
  return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

FileState ProbeFile(std::string_view name) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return FileState::Missing;
  // stat first, so a device is never opened (opening some has effects of its own).
  struct stat info {};
  if (stat(used.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Unreadable;
  }
  if (!S_ISREG(info.st_mode)) return FileState::Unreadable;
  // Non-blocking, in case the name was swapped for a named pipe meanwhile.
  OpenFile file(open(used.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd < 0) return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
  return fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) ? FileState::Readable
                                                             : FileState::Unreadable;
}

int CopyFile(std::string_view source, std::string_view destination, Durability durability) {
  const std::string from = FileRoutineName(source);
  if (from.empty()) return DosFileNotFound;
  const std::string to = FileRoutineName(destination);
  if (to.empty()) return DosFileNotFound;

  // Non-blocking, so a named pipe without a writer cannot hang the door; only a regular
  // file is copied (a device such as /dev/zero would fill the disk).
  OpenFile input(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (input.fd < 0) return OpenError(from, errno);
  struct stat template_ {};
  if (fstat(input.fd, &template_) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(template_.st_mode)) return DosAccessDenied;

  ReplacementFile output;
  if (const int error = output.Prepare(to); error != 0) return error;
  // Copying a file onto itself leaves it as it is.
  if (output.old() != nullptr && SameFile(*output.old(), template_)) return DosOk;
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = SysCopyAll(input.fd, output.fd()); error != 0) return error;
  const struct timespec times[2] = {template_.st_atim, template_.st_mtim};
  if (!output.direct() && futimens(output.fd(), times) != 0) return DosErrorFromErrno(errno);
  return output.Commit(durability);
}

int WriteFileAtomically(std::string_view name, std::string_view bytes, Durability durability) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return DosFileNotFound;
  ReplacementFile output;
  if (const int error = output.Prepare(used); error != 0) return error;
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = SysWriteAll(output.fd(), bytes.data(), bytes.size()); error != 0) {
    return error;
  }
  return output.Commit(durability);
}
