// The file routines, which never prompt: every failure becomes a result. FileExists and
// ProbeFile look at a name, CopyFile copies a file whole by atomic replacement, WriteAll
// and CopyAll are the loops that fill an open file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "replacement.h"

// What stands under a name: nothing (no such file, or an empty name), a regular file that
// can be opened for reading now, or something that cannot be read as a file (no permission,
// a directory, a named pipe or a device, a damaged medium). Never blocks, and never opens
// a device.
enum class FileState { Missing, Readable, Unreadable };
FileState ProbeFile(std::string_view name);

// True when a regular file of that name can be opened for reading now; false for an empty
// name, a directory, a named pipe or a device.
bool FileExists(std::string_view name);

// What a new file of that name would meet in its folder, looked at without writing: 0 when
// the folder is there and may be written, 3 (path not found) when it is missing or no
// folder, 5 (access denied) when it may not be written.
int FolderWriteError(std::string_view name);

// Copies source to destination and gives the destination the source's modification time.
// The destination is replaced atomically: a reader sees the old or the new file, never half
// of one, and a failed copy leaves the old one as it was. The source must be a regular
// file (a device or a named pipe never ends or never starts); the destination may be a
// device such as /dev/null, but not a terminal. 0 on success, else a DosError (2 for an
// empty name, 5 for a source that is not a regular file).
int CopyFile(std::string_view source, std::string_view destination,
             Durability durability = Durability::Synced, ReplaceCheck* check = nullptr);

// Writes all the bytes to an open file at its position, going on after signals and short
// writes; done, when given, tells how many went in. 0 or a DosError (31 when the device
// takes nothing more).
int WriteAll(int file, std::string_view bytes, size_t* done = nullptr);
// As WriteAll, from offset on (the position left alone).
int WriteAllAt(int file, std::string_view bytes, int64_t offset, size_t* done = nullptr);
// Copies the rest of source into destination, by the system's own copy (SysCopyInKernel)
// while it goes and then through a large buffer, which also finishes files whose size the
// system does not know. knownSize (-1: none) is what the source held when it was opened:
// once the system has copied that much of a file that is not empty, the copy is whole
// without a look for more. 0 or a DosError.
int CopyAll(int source, int destination, int64_t knownSize = -1);

// Opens the file of that name through open (a call of sysfile.h that gives a file or -1 and
// errno), asked again a few times while the file system says its handle is stale, each time
// after the folder's names are looked up afresh (SysRefreshFolder): a network client that
// still knew the file another machine just replaced then finds the new one. With creates
// (an open that creates a missing file) a missing file in a folder that is there is tried
// again for up to two seconds: a client that still knew a file another machine removed opens
// that one, and is told it is gone, until its name cache expires.
// The file, or -1 and errno.
int OpenAfterStaleHandles(const std::string& name, const std::function<int()>& open,
                          bool creates = false);
// True, after a short wait, when an open that found no file where one must be (an open that
// creates it, or one under a lock that keeps the file there) may be tried again: its folder
// is there, so a network client opened the file it still knew, which another machine removed
// or replaced. The client trusts what it knew until its name cache expires (GlusterFS's FUSE
// client: a second), which no new look at the folder hastens, so the tries go on for up to
// two seconds. On a local disk a creating open finds no file only when its folder is gone
// (said at once), and a file under its lock is missing only when somebody removed it (waited
// for, then said). errno is kept. attempt counts from 1.
bool RemovedElsewhere(const std::string& name, int attempt);
// Looks the names of the folder a file is in up afresh, after its handle went stale.
void RefreshFolderOf(const std::string& name);

// Makes the long file routines (CopyFile, WriteAll, CopyAll, the line reader) stop at their
// next block, with a failure, once the flag is not 0: a signal handler (or the Windows
// console's control thread) sets it, so an ending signal also ends a copy or a count.
// nullptr: they never stop.
void SetFileStopFlag(const std::atomic<int>* flag);
// True once the stop flag is set.
bool FileWorkStopped();
