// File routines that never prompt: every failure becomes a result. FileExists, CopyFile and
// the atomic replacement that every writer of a stored file goes through.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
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
  DosGeneralFailure = 31,  // 19 + 12: I/O error, full disk and other device failures
  DosLockViolation = 33,   // another writer held the file's lock for too long
};

// The DosError that stands for an errno value (2, 3, 4, 5, 19, else 31).
int DosErrorFromErrno(int error);

// A DosError in a few words, for messages ("access denied").
std::string DosErrorText(int error);

// A name or text from a file or the command line, safe in a message on a terminal or in a
// log, whose bytes are read in the locale's character set: every control becomes '?', so a
// name can never act on the terminal nor read in another order than it is. Controls are
// the bytes 0-31 and 127; on a UTF-8 terminal also the C1 characters U+0080-U+009F, the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and every
// byte that is not UTF-8; on a single-byte terminal the bytes 128-159, wherever they stand.
// Other characters stay as they are: UTF-8 letters for a UTF-8 terminal, Latin-1 letters
// for a Latin-1 one.
std::string Shown(std::string_view text);
// The same for a terminal whose character set is UTF-8 (utf8Output) or a single-byte one.
std::string ShownFor(std::string_view text, bool utf8Output);

// Why a file could not be opened, in a few words: for access denied or a device failure on
// a folder "is a folder, not a file", on a device or a pipe "not a regular file"; else
// DosErrorText.
std::string OpenFailureText(std::string_view name, int error);

// The DosError of a failed open of path: a missing file is 2 when its folder exists and 3
// when the folder itself is missing.
int OpenError(const std::string& path, int error);

// What a new file of that name would meet in its folder, looked at without writing: 0 when
// the folder is there and may be written, 3 (path not found) when it is missing or no
// folder, 5 (access denied) when it may not be written.
int FolderWriteError(std::string_view name);

// True when both names lead to one existing file (links and other spellings included).
bool SameFile(std::string_view a, std::string_view b);
// True when both names lead to one file, or to one name in one folder for a file that does
// not exist yet (links and other spellings included).
bool SameFileOrName(std::string_view a, std::string_view b);

// Where a name leads (its file's device and inode), looked up once so that one name can be
// compared with several; not known when it leads to no file.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
};
FileIdentity IdentifyFile(std::string_view name);
// True when both identities are known and name one file.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// A name's identity taken from the file held open, kept open while the object lives: while
// both of two files are open, equal identities mean one file, which names looked up one
// after the other cannot promise (a file replaced in between frees its inode number for
// the next new file, which may be the other name's). A name that leads to no regular file
// is looked up as IdentifyFile does, and never opened (opening a device has effects of its
// own).
class HeldIdentity {
 public:
  HeldIdentity() = default;
  explicit HeldIdentity(std::string_view name);
  ~HeldIdentity();
  // Takes over a file already open (-1 for none) and its identity, so that a file a routine
  // has open anyway is held without another lookup.
  void Adopt(int file, const FileIdentity& identity);
  HeldIdentity(const HeldIdentity&) = delete;
  HeldIdentity& operator=(const HeldIdentity&) = delete;
  const FileIdentity& identity() const { return identity_; }

 private:
  int file_ = -1;
  FileIdentity identity_;
};

// The name as the file routines use it: the first 79 bytes, cut at a NUL byte, without the
// blanks at its end (as DOS and Windows read a name).
std::string FileRoutineName(std::string_view name);
// True when the file routines would use less than the whole name: it is longer than 79
// bytes or holds a NUL byte (blanks at its end aside).
bool FileRoutineCutsName(std::string_view name);

// What stands under a name: nothing (no such file, or an empty name), a regular file that
// can be opened for reading now, or something that cannot be read as a file (no permission,
// a directory, a named pipe or a device, a damaged medium). Never blocks, and never opens
// a device.
enum class FileState { Missing, Readable, Unreadable };
FileState ProbeFile(std::string_view name);

// True when a regular file of that name can be opened for reading now; false for an empty
// name, a directory, a named pipe or a device.
bool FileExists(std::string_view name);

// Makes the long file routines (CopyFile, the line reader) stop at their next block, with a
// failure, once the flag is not 0: a signal handler (or the Windows console's control
// thread) sets it, so an ending signal also ends a copy or a count. nullptr: they never stop.
void SetFileStopFlag(const std::atomic<int>* flag);
// True once the stop flag is set.
bool FileWorkStopped();

// How long a writer waits for another writer's lock before it gives up, changing nothing.
constexpr int WriterLockWaitMs = 5000;

// A writer's exclusive lock (SysLockExclusive), held while the object lives. Every writer
// of the joke database and of GRINV101.CFG holds one for the whole of its
// read-modify-write, so two writers never interleave; readers take none and never wait.
class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock() { Release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Locks a file the caller has open (the joke database it appends to); the file stays the
  // caller's, to be closed after Release or the end of this lock. 0, DosLockViolation when
  // another writer held it for timeoutMs, or another DosError.
  int Hold(int file, int timeoutMs = WriterLockWaitMs);
  // Opens, creating it empty when missing, the lock file of that name and locks it: for a
  // file replaced whole by a rename (GRINV101.CFG), whose own lock would leave with the old
  // file. The lock file stays, empty. 0 or a DosError as Hold.
  int HoldFile(std::string_view lockName, int timeoutMs = WriterLockWaitMs);
  // Gives the lock back (and closes the lock file HoldFile opened). Nothing when not held.
  void Release();
  bool held() const { return file_ >= 0; }

 private:
  int file_ = -1;
  bool ownsFile_ = false;
};

// The lock file beside a file that is replaced whole: its name with the extension changed to
// .LCK, in the same folder (GRINV101.LCK for GRINV101.CFG, board/SETTINGS.LCK for
// board/SETTINGS).
std::string LockFileBeside(std::string_view name);

// How far a replaced file is pushed to disk before the call returns. Either way a reader
// sees the old or the new file, whole, and a crash of the program leaves one of them.
// Synced also keeps the new file through a power cut (file and folder synced): for
// GRINV101.CFG, which a sysop wrote. RenameOnly leaves the writing-out to the system: for
// the door's output screen and companion file, which every run writes anew, so the door
// does not wait on the disk between callers.
enum class Durability { Synced, RenameOnly };

// What a replacement compares its target with, and what it tells of the files it used, for
// a caller that writes several files beside its inputs (the door): the target's own lookup,
// made anyway, tells whether writing it would destroy one of the inputs, and the source and
// the new file come back held open, so the next replacement is compared with them without
// looking them up again. A file held open keeps its identity: no file replaced meanwhile
// passes its inode number on to one of these.
struct ReplaceCheck {
  // The files the target must not be. When it is one of them, hit is its index and the
  // call returns DosAccessDenied, having written nothing.
  std::span<const FileIdentity> inputs;
  int hit = -1;
  // False when the file written is compared with nothing later: it is then not held.
  bool holdWritten = true;
  HeldIdentity source;   // CopyFile: the file copied
  HeldIdentity written;  // the file the target now is (the new one, or the device written)
};

// Copies source to destination and gives the destination the source's modification time.
// The destination is replaced atomically: a reader sees the old or the new file, never half
// of one, and a failed copy leaves the old one as it was. The source must be a regular
// file (a device or a named pipe never ends or never starts); the destination may be a
// device such as /dev/null, but not a terminal. 0 on success, else a DosError (2 for an
// empty name, 5 for a source that is not a regular file).
int CopyFile(std::string_view source, std::string_view destination,
             Durability durability = Durability::Synced, ReplaceCheck* check = nullptr);

// How the name of every temporary file of the replacement starts, on every system: a writer
// killed before its rename leaves one of these in the folder, and nothing else.
constexpr std::string_view TemporaryNamePrefix = ".grinbox-";

// Replaces the file with exactly these bytes through a temporary file in the same folder
// and a rename (permission bits of a replaced file kept; a symbolic link is written through,
// the link stays). No temporary file is left behind on failure. 0 or a DosError.
int WriteFileAtomically(std::string_view name, std::string_view bytes,
                        Durability durability = Durability::Synced, ReplaceCheck* check = nullptr);
