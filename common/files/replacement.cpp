// The atomic replacement, the same on every system over the calls of sysfile.h: a temporary
// file in the target's folder, written, closed and renamed over the target.
#include "replacement.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "doserror.h"
#include "filenames.h"
#include "fileutil.h"
#include "splitmix.h"

namespace {

// The letters of a temporary file's name.
constexpr std::string_view NameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int TemporaryNameAttempts = 100;
// A target held open by a reader, where the system (or a share) cannot rename over an open
// file: the rename is tried this often, this far apart, since readers hold such files only
// briefly.
constexpr int BusyAttempts = 40;
constexpr auto BusyPause = std::chrono::milliseconds(50);

// Six letters for a temporary file's name that no earlier call of this process gave, mixed
// from the clock and an address of this process (which differs from process to process); a
// name another process took meanwhile is met by the exclusive create and passed over.
std::string UniqueLetters() {
  static std::atomic<uint32_t> calls = 0;  // word-sized: ARMv5TE has no wider atomics
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  uint64_t x = SplitMix64Of((uint64_t{calls.fetch_add(1)} << 40) ^ static_cast<uint64_t>(now) ^
                            reinterpret_cast<uintptr_t>(&now));
  std::string letters(6, 'a');
  for (char& letter : letters) {
    letter = NameLetters[static_cast<size_t>(x % NameLetters.size())];
    x /= NameLetters.size();
  }
  return letters;
}

// True when the check was given an input the file is; its index goes into hit.
bool MeetsInput(ReplaceCheck* check, const FileIdentity& file) {
  if (check == nullptr) return false;
  for (size_t i = 0; i < check->inputs.size(); ++i) {
    if (!SameFile(file, check->inputs[i])) continue;
    check->hit = static_cast<int>(i);
    return true;
  }
  return false;
}

// Opens a device or a pipe that stands where a file is to be replaced, to write straight
// into it. Never blocks on a pipe without a reader; a terminal is refused: a file's bytes
// never reach one as control codes. Writes wait again once it is open. 0 or a DosError.
int OpenDirectTarget(const std::string& name, int& file) {
  file = SysOpenTruncate(name);
  if (file < 0) return DosErrorFromErrno(errno);
  int error = 0;
  if (SysIsTerminal(file)) {
    error = DosAccessDenied;
  } else if (SysBlockingReads(file) != 0) {
    error = DosErrorFromErrno(errno);
  }
  if (error != 0) {
    SysClose(file);
    file = -1;
  }
  return error;
}

// Holds the file the target now is, whose identity renamed tells where identities are never
// reused. Elsewhere the target is opened again to be held, since every descriptor of the
// temporary file was closed before the rename; one that cannot be opened is looked up.
void HoldTarget(HeldIdentity& held, const std::string& target, const FileIdentity& renamed) {
  if (!SysReusesIdentities) return held.Adopt(-1, renamed);
  const int file = SysOpenRead(target);
  FileIdentity now;
  if (file >= 0) now.known = SysFileIdentity(file, now.device, now.inode);
  if (now.known) return held.Adopt(file, now);
  if (file >= 0) SysClose(file);
  now.known = SysIdentify(target, now.device, now.inode);
  held.Adopt(-1, now);
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  if (file_ >= 0) SysClose(file_);
  if (!temporary_.empty()) SysRemove(temporary_);
}

int ReplacementFile::Prepare(const std::string& name, ReplaceCheck* check) {
  target_ = name;
  if (!SysLookUpTarget(target_, old_)) return errno == ENOENT ? DosOk : DosErrorFromErrno(errno);
  exists_ = true;
  if (old_.folder) return DosAccessDenied;
  oldIdentity_ = {old_.identified, old_.device, old_.inode};
  if (!oldIdentity_.known) {
    oldIdentity_.known = SysIdentify(target_, oldIdentity_.device, oldIdentity_.inode);
  }
  if (MeetsInput(check, oldIdentity_)) return DosAccessDenied;
  // A file its owner made read-only stays as it is, as it would for a write in place.
  if (const int refusal = SysWriteRefusal(target_, old_); refusal != 0) {
    return DosErrorFromErrno(refusal);
  }
  direct_ = !old_.regular;
  return DosOk;
}

int ReplacementFile::Create() {
  if (direct_) return OpenDirectTarget(target_, file_);
  const std::string folder = SysFolderOf(target_);
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    std::string name = SysInFolder(folder, std::string(TemporaryNamePrefix) + UniqueLetters());
    file_ = SysCreateTemporary(name, exists_);
    if (file_ >= 0) {
      temporary_ = std::move(name);
      return DosOk;
    }
    if (errno != EEXIST) return OpenError(name, errno);
  }
  return DosAccessDenied;  // every name taken: the folder is not ours to use
}

int ReplacementFile::Commit(Durability durability, ReplaceCheck* check) {
  const bool hold = check != nullptr && check->holdWritten;
  if (direct_) {
    if (hold) check->written.Adopt(-1, oldIdentity_);
    return SysClose(std::exchange(file_, -1)) == 0 ? DosOk : DosErrorFromErrno(errno);
  }
  const bool synced = durability == Durability::Synced;
  if (exists_ && SysPassOn(file_, old_) != 0) return DosErrorFromErrno(errno);
  if (synced && SysSync(file_) != 0) return DosErrorFromErrno(errno);
  FileIdentity renamed;
  if (hold && !SysReusesIdentities) {
    renamed.known = SysFileIdentity(file_, renamed.device, renamed.inode);
  }
  // Every descriptor of the temporary file is closed before the rename, which a network
  // share may refuse for a file still open; a close may also report a failed write.
  if (SysClose(std::exchange(file_, -1)) != 0) return DosErrorFromErrno(errno);
  if (const int error = RenameOver(synced); error != 0) return error;
  temporary_.clear();
  if (synced) SysSyncFolder(SysFolderOf(target_));
  if (hold) HoldTarget(check->written, target_, renamed);
  return DosOk;
}

int ReplacementFile::RenameOver(bool synced) {
  for (int attempt = 1;; ++attempt) {
    if (SysRenameOver(temporary_, target_, synced) == 0) return DosOk;
    // A target that did not exist is no reader's: the folder itself refuses. A share
    // answers EEXIST where a reader on another client holds the target open.
    const bool busy = errno == EBUSY || errno == EEXIST;
    if (!busy || !exists_ || attempt == BusyAttempts) return DosErrorFromErrno(errno);
    std::this_thread::sleep_for(BusyPause);
  }
}

int WriteFileAtomically(std::string_view name, std::string_view bytes, Durability durability,
                        ReplaceCheck* check) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return DosFileNotFound;
  ReplacementFile output;
  if (const int error = output.Prepare(used, check); error != 0) return error;
  if (const int error = output.Create(); error != 0) return error;
  if (const int error = WriteAll(output.file(), bytes); error != 0) return error;
  return output.Commit(durability, check);
}
