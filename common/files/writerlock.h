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

// How long a writer waits for another writer's lock without seeing it move before it gives
// up, changing nothing. A holder that is still at work (the file it holds grows or changes,
// or the watched file beside it does) is waited for again as long.
constexpr int WriterLockWaitMs = 5000;

// How the file a lock is taken on is opened: an existing one, or one created empty when
// missing; either way for reading and writing where it may be read, else for writing only,
// and never for appending, which a share may refuse. CreateMissing follows a symbolic link
// at the name (a joke database the sysop named may be one); CreateNoLink never does, nor
// creates what a link leads to: for a lock file of the programs' own (GRINV101.LCK), which
// no link the sysop made ever stands for, and for a file whose link the caller has already
// followed and judged.
enum class LockOpen { Existing, CreateMissing, CreateNoLink };

// What else a writer's wait and a created lock file go by.
struct LockFacts {
  // A file whose changes also show that the holder is at work (the database's record of
  // the append under way); empty for none.
  std::string watched;
  // A lock file this writer creates takes this file's owner (when the writer may give it)
  // and permission bits, so a lock file root made first still lets the board's user in;
  // empty for none.
  std::string ownerFrom;
};

// The writers' lock of the file a name leads to, held while the object lives.
class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock() { Release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Opens the file the name leads to (again after a stale handle, a few times), waits in the
  // file system's queue for its lock and checks that the name still leads to the file
  // locked; a file renamed over the name, or the name removed, while this waited is opened
  // and waited for anew. The wait ends timeoutMs after the holder was last seen at work. 0;
  // DosLockViolation when another writer kept it all that time without moving;
  // DosAccessDenied for a name that leads to no regular file (a lock on a pipe or a device
  // locks nothing), and, with CreateNoLink, for a symbolic link at the name; else the
  // DosError of the open (3 for a missing folder).
  int Hold(std::string_view name, LockOpen open, int timeoutMs = WriterLockWaitMs,
           const LockFacts& facts = {});
  // Gives the lock back and closes the file. Nothing when not held.
  void Release();
  bool held() const { return locked_; }
  // The file locked, open for writing, and for reading as well when readable().
  int file() const { return file_; }
  bool readable() const { return readable_; }

 private:
  int Open(const std::string& name, LockOpen open, const LockFacts& facts);
  int Wait(const std::string& name, int timeoutMs, const LockFacts& facts);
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
