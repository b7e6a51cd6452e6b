// File routines on POSIX: every failure is turned into a DOS-style result, and every file
// that is replaced goes through a temporary file and a rename.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string_view>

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

// The letters of a temporary file's name.
constexpr std::string_view NameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int TemporaryNameAttempts = 100;

// Six letters for a temporary file's name that no earlier call of this process gave, mixed
// from the clock and an address of this process (which differs from process to process); a
// name another process took meanwhile is met by the exclusive create and passed over.
std::string UniqueLetters() {
  static uint64_t state = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  state += 0x9E3779B97F4A7C15u;
  uint64_t x = state ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 32) ^ reinterpret_cast<uintptr_t>(&now);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  std::string letters(6, 'a');
  for (char& letter : letters) {
    letter = NameLetters[static_cast<size_t>(x % NameLetters.size())];
    x /= NameLetters.size();
  }
  return letters;
}

// Who the process is, for the files it replaces: asked once.
uid_t User() {
  static const uid_t user = geteuid();
  return user;
}
gid_t Group() {
  static const gid_t group = getegid();
  return group;
}

// Whether the process may write the existing file as a write in place would. The owner's
// write bit answers for the owner, whom no access list restricts; anyone else is asked.
// 0 or the errno of the refusal.
int WriteRefusal(const std::string& name, const struct stat& file) {
  if (file.st_uid == User() && (file.st_mode & S_IWUSR) != 0) return 0;
  return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

FileIdentity IdentityOf(const struct stat& file) {
  return {true, static_cast<uint64_t>(file.st_dev), static_cast<uint64_t>(file.st_ino)};
}

// True when the check was given an input the file is; its index goes into hit.
bool MeetsInput(ReplaceCheck* check, const struct stat& file) {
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

  // Resolves links in name and checks that the target is no directory, nor one of the
  // check's inputs. 0 or a DosError.
  int Prepare(const std::string& name, ReplaceCheck* check = nullptr) {
    target_ = name;
    struct stat old {};
    int error = 0;
    if (!LookUpTarget(old, error)) return error;
    if (S_ISDIR(old.st_mode)) return DosAccessDenied;
    if (MeetsInput(check, old)) return DosAccessDenied;
    // A file its owner made read-only stays as it is, as it would for a write in place.
    if (const int refusal = WriteRefusal(target_, old); refusal != 0) {
      return DosErrorFromErrno(refusal);
    }
    exists_ = true;
    old_ = old;
    return 0;
  }

  // Creates the temporary file with the permission bits (and, for root, the owner) of the
  // file it replaces. 0 or a DosError.
  int Create() {
    if (exists_ && !S_ISREG(old_.st_mode)) return OpenDirect();
    // A new file is created as any file created by name is, the umask (or the folder's
    // default access list) taking its bits from 0666; a replacement gets its predecessor's
    // bits below, and is kept private until then.
    const mode_t created = exists_ ? 0600 : 0666;
    const std::string prefix = SysFolderOf(target_) + "/" + std::string(TemporaryNamePrefix);
    for (int attempt = 0; attempt < TemporaryNameAttempts && fd_ < 0; ++attempt) {
      std::string name = prefix + UniqueLetters();
      fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, created);
      if (fd_ >= 0) {
        tempName_ = std::move(name);
      } else if (errno != EEXIST) {
        return OpenError(name, errno);
      }
    }
    if (fd_ < 0) return DosAccessDenied;  // every name taken: the folder is not ours to use
    if (exists_ && (old_.st_uid != User() || old_.st_gid != Group())) {
      // Only root may give the file back to its owner; for anyone else it becomes theirs.
      const bool ownerKept = fchown(fd_, old_.st_uid, old_.st_gid) == 0;
      static_cast<void>(ownerKept);
    }
    if (exists_ && fchmod(fd_, static_cast<mode_t>(old_.st_mode & 07777)) != 0) {
      return DosErrorFromErrno(errno);
    }
    return 0;
  }

  int fd() const { return fd_; }
  // True when the target is a device or a pipe, written straight into instead of replaced.
  bool direct() const { return direct_; }
  const std::string& target() const { return target_; }
  // The target as it was before, when it existed.
  const struct stat* old() const { return exists_ ? &old_ : nullptr; }

  // Makes the data durable (when asked) and renames the temporary file over the target;
  // the check, when given, gets the new file held. 0 or a DosError.
  int Commit(Durability durability, ReplaceCheck* check = nullptr) {
    if (direct_) {
      if (check != nullptr && check->holdWritten) check->written.Adopt(-1, IdentityOf(old_));
      return CloseDirect();
    }
    const bool synced = durability == Durability::Synced;
    if (synced && fsync(fd_) != 0) return DosErrorFromErrno(errno);
    if (check != nullptr && check->holdWritten) HoldNewFile(check->written);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return DosErrorFromErrno(errno);
    if (rename(tempName_.c_str(), target_.c_str()) != 0) return DosErrorFromErrno(errno);
    tempName_.clear();
    if (synced) SyncFolder();
    return 0;
  }

 private:
  // Looks the target up; a symbolic link is followed to the name it finally leads to, which
  // then becomes the target. False with error 0 when that name does not exist yet, or with
  // error set when it cannot be looked up.
  bool LookUpTarget(struct stat& found, int& error) {
    error = 0;
    if (lstat(target_.c_str(), &found) != 0) {
      if (errno != ENOENT) error = DosErrorFromErrno(errno);
      return false;
    }
    if (!S_ISLNK(found.st_mode)) return true;
    if (!SysResolveLinks(target_)) {
      error = DosErrorFromErrno(errno);
      return false;
    }
    return stat(target_.c_str(), &found) == 0;
  }

  // Keeps the new file open beside its own descriptor, which is closed before the rename
  // (a close may report a failed write).
  void HoldNewFile(HeldIdentity& held) {
    struct stat mine {};
    if (fstat(fd_, &mine) != 0) return;
    held.Adopt(fcntl(fd_, F_DUPFD_CLOEXEC, 0), IdentityOf(mine));
  }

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

int CopyFile(std::string_view source, std::string_view destination, Durability durability,
             ReplaceCheck* check) {
  const std::string from = FileRoutineName(source);
  if (from.empty()) return DosFileNotFound;
  const std::string to = FileRoutineName(destination);
  if (to.empty()) return DosFileNotFound;

  // Non-blocking, so a named pipe without a writer cannot hang the door; only a regular
  // file is copied (a device such as /dev/zero would fill the disk).
  OpenFile input(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (input.fd < 0) return OpenError(from, errno);
  const int in = input.fd;
  struct stat template_ {};
  if (fstat(in, &template_) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(template_.st_mode)) return DosAccessDenied;
  if (check != nullptr) {
    check->source.Adopt(in, IdentityOf(template_));
    input.fd = -1;  // the check holds it now
  }

  ReplacementFile output;
  if (const int error = output.Prepare(to, check); error != 0) return error;
  // Copying a file onto itself leaves it as it is.
  if (output.old() != nullptr && SameFile(*output.old(), template_)) {
    if (check != nullptr) check->written.Adopt(-1, IdentityOf(template_));
    return DosOk;
  }
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = SysCopyAll(in, output.fd(), template_.st_size); error != 0) return error;
  const struct timespec times[2] = {template_.st_atim, template_.st_mtim};
  if (!output.direct() && futimens(output.fd(), times) != 0) return DosErrorFromErrno(errno);
  return output.Commit(durability, check);
}

int WriteFileAtomically(std::string_view name, std::string_view bytes, Durability durability,
                        ReplaceCheck* check) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return DosFileNotFound;
  ReplacementFile output;
  if (const int error = output.Prepare(used, check); error != 0) return error;
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = SysWriteAll(output.fd(), bytes.data(), bytes.size()); error != 0) {
    return error;
  }
  return output.Commit(durability, check);
}
