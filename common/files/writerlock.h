// The writers' lock: every writer of a shared file (the joke database, the pick mode file,
// GRINV101.CFG) holds it for the whole of its read-modify-write, so two writers never
// interleave, in one program or across the nodes of a board; readers take none and never
// wait. It is the lock of the file a name leads to, held by one open of that file: a writer
// that waited for it looks again at where the name leads, since a file renamed over the name
// meanwhile is another file with a lock of its own.
#pragma once

#include <string>
#include <string_view>

#include "fileidentity.h"

// How long a writer waits for another writer's lock before it gives up, changing nothing.
constexpr int WriterLockWaitMs = 5000;

// How the file a lock is taken on is opened: an existing one for writing only, or, created
// empty when missing, for reading as well where it may be read.
enum class LockOpen { Existing, CreateMissing };

// The writers' lock of the file a name leads to, held while the object lives.
class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock() { Release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Opens the file the name leads to, waits for its lock and checks that the name still
  // leads to the file locked; a file renamed over the name, or the name removed, while this
  // waited is opened and waited for anew, all within the one wait of timeoutMs. 0;
  // DosLockViolation when other writers kept it all that time; DosAccessDenied for a name
  // that leads to no regular file (a lock on a pipe or a device locks nothing); else the
  // DosError of the open (3 for a missing folder).
  int Hold(std::string_view name, LockOpen open, int timeoutMs = WriterLockWaitMs);
  // Gives the lock back and closes the file. Nothing when not held.
  void Release();
  bool held() const { return locked_; }
  // The file locked, open for appending, and for reading as well when readable().
  int file() const { return file_; }
  bool readable() const { return readable_; }

 private:
  int Open(const std::string& name, LockOpen open);
  bool StillNamed(const std::string& name) const;

  int file_ = -1;
  FileIdentity opened_;  // the file open as file_
  bool readable_ = false;
  bool locked_ = false;
};

// The lock file beside a file that is replaced whole, where the file's own lock would leave
// with the old file: its name with the extension changed to .LCK, in the same folder
// (GRINV101.LCK for GRINV101.CFG, board/SETTINGS.LCK for board/SETTINGS). It stays, empty.
std::string LockFileBeside(std::string_view name);
