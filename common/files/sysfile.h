// The few system calls the line reader, the settings reader and the joke database make,
// the same on every platform: files opened in binary mode and never inherited by a child,
// names in UTF-8, failures as errno values (so DosErrorFromErrno and OpenError apply).
// A file is an int as on POSIX; -1 stands for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opens an existing file for reading, without blocking (a named pipe cannot hang the open).
// The file, or -1 with errno set.
int SysOpenRead(const std::string& name);
// Opens a file for appending, creating it when missing; readable tells whether it could be
// opened for reading as well (else it is open for writing only). Never blocks. The file, or
// -1 and errno.
int SysOpenAppend(const std::string& name, bool& readable);
// Opens an existing file for appending (never creating it), for writing only. Never blocks.
// The file, or -1 and errno.
int SysOpenWrite(const std::string& name);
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
// Writes up to size bytes (at the end for a file opened for appending): the count, or -1.
int64_t SysWrite(int file, const void* bytes, size_t size);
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
// Waits up to timeoutMs milliseconds for the lock: true when held; false with errno
// ETIMEDOUT when another writer kept it all that time, or the errno of SysTryLockExclusive.
bool SysLockExclusive(int file, int timeoutMs);
// Gives the lock back (closing the file does too). 0, or -1 and errno.
int SysUnlock(int file);

// What the file is: a regular file (no folder, pipe or device), and its size in bytes. False
// (errno set) on failure.
bool SysFileInfo(int file, bool& regular, int64_t& size);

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
// writer). False (errno set) when it cannot be looked up.
struct SysNameInfo {
  bool folder = false;
  bool regular = false;  // a regular file: no folder, pipe or device
  int64_t size = 0;
  int64_t modifiedSeconds = 0;  // as SysFileModified gives them
  int64_t modifiedNanoseconds = 0;
  // Its device and inode as SysFileIdentity gives them, where the look-up tells them (not on
  // Windows, which needs the file open for that).
  bool identified = false;
  uint64_t device = 0;
  uint64_t inode = 0;
};
bool SysLookUp(const std::string& name, SysNameInfo& info);

// Names. The folder part of a path ("." for a bare name; on Windows a drive or a root stays
// as it is), without the separator after it.
std::string SysFolderOf(const std::string& path);
// The last part of a path, after its folder.
std::string SysBaseName(const std::string& path);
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

// The loops of the file routines, written once over the calls above; each stops, with a
// general failure, once the file work is to stop (FileWorkStopped). 0 or a DosError.
// Writes all the bytes, going on after short writes.
int SysWriteAll(int file, const char* bytes, size_t size);
// Opens a device or a pipe that stands where a file is to be replaced (/dev/null or NUL as
// the output screen), to write straight into it: renaming a file over it would destroy the
// device node. A terminal is refused: a file's bytes never reach one as control codes.
// Writes wait again once it is open. file is -1 on failure.
int SysOpenDirectTarget(const std::string& name, int& file);
// Copies the rest of source into destination, by SysCopyInKernel while it goes and then
// through a large buffer, which also finishes files whose size the system does not know.
// knownSize (-1: none) is what the source held when it was opened: once the system has
// copied that much of a file that is not empty, the copy is whole without a look for more.
int SysCopyAll(int source, int destination, int64_t knownSize = -1);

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
