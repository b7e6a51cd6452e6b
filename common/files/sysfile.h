// The one seam of the files layer to the operating system: thin system calls, the same on
// every platform, with every rule above them (the atomic replacement, the copy, the probe,
// the writers' lock and its retries) written once in portable code. Files are opened in
// binary mode and never inherited by a child, names are the stored bytes (which Windows
// reads as code page 437), failures are errno values (so DosErrorFromErrno and OpenError
// apply). A file is an int as on POSIX; -1 stands for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The errno of a stale handle: a network client's handle of a file that another machine
// replaced or removed (ESTALE; Windows, whose C library has none, a number of its own).
extern const int SysStaleHandle;

// Opens an existing file for reading, without blocking (a named pipe cannot hang the open).
// The file, or -1 with errno set.
int SysOpenRead(const std::string& name);
// Opens a file for writing at the places the writer names (never for appending: a share
// may refuse that), creating it when missing when create is set; readable tells whether it
// could be opened for reading as well (else it is open for writing only). Never blocks. The
// file, or -1 and errno.
int SysOpenUpdate(const std::string& name, bool create, bool& readable);
// Opens a file as SysOpenUpdate does, creating it when missing, but never through a symbolic link
// at the name (nor a Windows reparse point): a link there, even one that leads nowhere, fails with
// ELOOP and creates nothing. The file, or -1 and errno.
int SysOpenUpdateNoLink(const std::string& name, bool& readable);
// Opens an existing file, device or pipe for writing, truncating a file, without blocking
// (a pipe without a reader cannot hang the open). The file, or -1 and errno.
int SysOpenTruncate(const std::string& name);
// True when the file is a terminal (a console on Windows).
bool SysIsTerminal(int file);
// Creates a new empty file, open for writing; -1 with errno EEXIST when the name is taken.
int SysCreateNew(const std::string& name);
int SysClose(int file);
// Makes reads of a file opened without blocking wait for data again (a pipe read as a
// stream). 0, or -1 and errno.
int SysBlockingReads(int file);

// Reads up to size bytes at the current position: the count, 0 at the end, -1 and errno.
int64_t SysRead(int file, void* bytes, size_t size);
// Reads up to size bytes at offset, leaving the position alone. As SysRead.
int64_t SysReadAt(int file, void* bytes, size_t size, int64_t offset);
// Writes up to size bytes at the current position (Windows: at the end): the count, or -1.
int64_t SysWrite(int file, const void* bytes, size_t size);
// Writes up to size bytes at offset, leaving the position alone: the count, or -1 and errno.
int64_t SysWriteAt(int file, const void* bytes, size_t size, int64_t offset);
// Cuts the file to size bytes. 0, or -1 and errno.
int SysTruncate(int file, int64_t size);
// The writers' lock: an exclusive advisory lock on one open file, held by that open (a
// second open of the file, in this program or another, is kept out) until SysUnlock or the
// close. Only writers take it. It covers one byte far beyond any data (SysLockedByte), so a
// reader, who takes no lock, is never kept from a byte: a Windows lock keeps every other
// handle out of the bytes it covers, and so does a share on a Windows server. POSIX: an
// open file description lock, which NFS hands to the server (flock where the system has
// none); Windows: LockFileEx, which SMB shares honour.
constexpr int64_t SysLockedByte = int64_t{1} << 62;
// Tries once: true when this open now holds the lock; false with errno EAGAIN when another
// writer holds it, or another errno when the file cannot be locked at all (ENOLCK).
bool SysTryLockExclusive(int file);
// Asks for the lock and waits for it in the file system's own queue, at most waitMs: true
// when this open now holds it; false with errno EAGAIN when another writer still held it
// then, or another errno when the file cannot be locked at all. Writers that wait this way
// are let in in turn, on one machine or several.
bool SysLockExclusiveWait(int file, int waitMs);
// Gives the lock back (closing the file does too). 0, or -1 and errno.
int SysUnlock(int file);

// What the file is: a regular file (no folder, pipe or device), and its size in bytes. False
// (errno set) on failure.
bool SysFileInfo(int file, bool& regular, int64_t& size);

// The file's size as the file system holds it now, asked past the client's cache where the
// system can (a network client may still hold an older size of a file another machine
// grew). False (errno set) on failure.
bool SysFreshSize(int file, int64_t& size);
// Makes reads of the open file bypass the system's cache (on) or use it again (off): a
// network client then asks its server for the bytes, and for where the file ends. Such
// reads take buffers, offsets and sizes aligned to UncachedBlock. 0, or -1 and errno
// (EINVAL where the file system, or the system, has no such reads).
constexpr size_t UncachedBlock = 4096;
int SysUncachedReads(int file, bool on);

// Which file an open file is: its device (volume) and inode (file index), so two opens can
// be told apart from one file, whatever names led to them. False (errno set) on failure.
bool SysFileIdentity(int file, uint64_t& device, uint64_t& inode);

// True when the file is a pipe (a FIFO or a socket on POSIX): a stream that ends.
bool SysIsPipe(int file);
// Waits, without spinning, until a named pipe opened for reading before any program opened
// it for writing has a writer (or has had one that closed it again), so that a read does
// not take the writer that has not come yet for the end of the stream. Returns at once for
// any other file, and on Windows, where a pipe is only reached through its server. 0, or
// -1 and errno.
int SysAwaitWriter(int file);
// The program's standard input as a file of these routines (never closed by them).
int SysStandardInput();

// When the file was last modified, in seconds and nanoseconds of the system's own epoch
// (only compared, never shown). False (errno set) on failure.
bool SysFileModified(int file, int64_t& seconds, int64_t& nanoseconds);

// When the file last changed in any way (its bytes, its name, its permissions: POSIX's
// status change time, which no program can set back, or Windows' change time), as
// SysFileModified gives times. False (errno set) on failure.
bool SysFileChanged(int file, int64_t& seconds, int64_t& nanoseconds);

// What a name leads to, looked up without opening it (an open would disturb a named pipe's
// writer). False (errno set) when it cannot be looked up. A device name on Windows stands
// for no file on disk: it is looked up as neither folder nor regular file, never opened.
struct SysNameInfo {
  bool folder = false;
  bool regular = false;  // a regular file: no folder, pipe or device
  int64_t size = 0;
  int64_t modifiedSeconds = 0;  // as SysFileModified gives them
  int64_t modifiedNanoseconds = 0;
  int64_t accessedSeconds = 0;  // when the system keeps it (POSIX)
  int64_t accessedNanoseconds = 0;
  // Its device and inode as SysFileIdentity gives them, where the look-up tells them (not on
  // Windows, which needs the file open for that).
  bool identified = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  // What a replacement asks and passes on, in the system's own terms: POSIX the permission
  // bits and the owner and group, Windows the attributes (owner and group 0).
  uint32_t permissions = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
};
bool SysLookUp(const std::string& name, SysNameInfo& info);
// What the name of a file to be replaced leads to, as SysLookUp tells it: a symbolic link
// is followed to the name it finally leads to (which need not exist), and that name takes
// the place of path. False (errno set; ENOENT when the name, or the last in the chain, does
// not exist) when it cannot be looked up.
bool SysLookUpTarget(std::string& path, SysNameInfo& info);
// What an open file is, as SysLookUp tells of a name, its identity always included. False
// (errno set) on failure.
bool SysLookUpOpen(int file, SysNameInfo& info);
// Which file a name leads to (a folder too), as SysFileIdentity gives it, for a name not
// open. A Windows device name is never opened to ask: false. False (errno set) on failure.
bool SysIdentify(const std::string& name, uint64_t& device, uint64_t& inode);
// True where a file's identity can pass to a new file once the file is removed (POSIX inode
// numbers), so that an identity compared later must be held open; false where it never does
// (a Windows file index carries a sequence number).
extern const bool SysReusesIdentities;

// Names. The folder part of a path ("." for a bare name; on Windows a drive or a root stays
// as it is), without the separator after it.
std::string SysFolderOf(const std::string& path);
// The last part of a path, after its folder.
std::string SysBaseName(const std::string& path);
// The name base in folder (as SysFolderOf gives a folder: a Windows drive or root keeps its
// own ending).
std::string SysInFolder(const std::string& folder, const std::string& base);
// True when two final names are one name for the system (Windows ignores case).
bool SysSameNameText(const std::string& a, const std::string& b);
// Follows symbolic links from path to the name they finally lead to (which need not exist);
// Windows leaves the name as it is. False (errno set) when the chain is too long or cannot
// be read.
bool SysResolveLinks(std::string& path);

// Copies from source to destination what the system can copy without the program's own
// buffer (copy_file_range between files on Linux), up to size bytes at a time: the count, 0
// once that way has nothing more to give (or where the system has none), -1 and errno.
int64_t SysCopyInKernel(int source, int destination, size_t size);

// The calls of a replacement (replacement.h), which writes a temporary file beside its
// target and renames it over the target.
// Opens an existing regular file for reading as SysOpenRead does, keeping other writers out
// while it is open where the system can (Windows): the source of a copy. A Windows device
// name is refused unopened (EACCES). The file, or -1 and errno.
int SysOpenReadDenyWrite(const std::string& name);
// Creates a new file of that name for writing, -1 with errno EEXIST when the name is taken:
// the temporary file of a replacement, kept from other programs until it is renamed (POSIX:
// private while replacing a file, whose bits it gets by SysPassOn; Windows: not shared).
int SysCreateTemporary(const std::string& name, bool replacing);
// 0 when the process may write the existing file of that name as a write in place would,
// else the errno of the refusal (a read-only file is left as it is).
int SysWriteRefusal(const std::string& name, const SysNameInfo& info);
// True when a new file may be made in the folder, as far as a look can tell (Windows keeps
// no write permission on a folder that a look could tell: true).
bool SysFolderWritable(const std::string& folder);
// Gives the open new file what the file it replaces passes on: POSIX its permission bits
// and, for root, its owner and group; Windows its hidden, system, archive and
// not-indexed attributes. Made once its bytes are written. 0, or -1 and errno.
int SysPassOn(int file, const SysNameInfo& replaced);
// Gives the open file the times of another (the modification time, and the access time
// where the system keeps it). 0, or -1 and errno.
int SysSetTimes(int file, const SysNameInfo& from);
// Pushes the file's data to the disk. 0, or -1 and errno.
int SysSync(int file);
// Renames from over to in one step, replacing what to was; writeThrough (Windows) writes
// the move to disk before the call returns. -1 and errno on failure; EBUSY when to is held
// open by another program and cannot be replaced until it lets go (Windows).
int SysRenameOver(const std::string& from, const std::string& to, bool writeThrough);
// Reads through the folder's entries, so that a network client learns afresh from its
// server where each name leads (FUSE takes the entries of a listing as new look-ups): a
// name another machine renamed a new file over then leads to the new file, not to the
// stale handle of the old one. Nothing on Windows, whose clients look names up anew.
void SysRefreshFolder(const std::string& folder);
// Makes a rename in the folder durable (POSIX: the folder synced; Windows: the rename was
// written through). A folder that cannot be synced still holds the new file.
void SysSyncFolder(const std::string& folder);
// Removes the file of that name. 0, or -1 and errno.
int SysRemove(const std::string& name);
// True where a file held open may be renamed over (POSIX); false where a file held open
// cannot be replaced (Windows), so a lock that must outlast a replacement is held on a file
// of its own.
extern const bool SysReplacesOpenFiles;

// Memory aligned to a page for large reads; freed with SysAlignedFree (nullptr allowed).
void* SysAlignedAlloc(size_t alignment, size_t size);
void SysAlignedFree(void* memory);
// Asks the system to back memory from SysAlignedAlloc, aligned to and sized in
// LargePageSize, with large pages where it has them: a table of a hundred megabytes then
// costs its threads a few dozen page faults, not tens of thousands. A hint only.
constexpr size_t LargePageSize = 2u << 20;
void SysPreferLargePages(void* memory, size_t size);

// strtod in the C locale, whatever the user's locale says about the decimal point.
double SysStrtodC(const char* text, char** end);
// True when the text the program writes for people (messages on a terminal, in a log) is
// read as UTF-8: the character set of the user's locale (the program's own is left as it
// was). Windows: true, as its names are; its consoles take no byte for a C1
// control.
bool SysTextIsUtf8();
