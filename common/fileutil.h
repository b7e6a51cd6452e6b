// File routines that never prompt: every failure becomes a result. Also the one buffered
// line reader that every reader of the programs uses, and atomic replacement of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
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
};

// The DosError that stands for an errno value (2, 3, 4, 5, 19, else 31).
int DosErrorFromErrno(int error);

// A DosError in a few words, for messages ("access denied").
std::string DosErrorText(int error);

// The name as the file routines use it: the first 79 bytes, cut at a NUL byte.
std::string FileRoutineName(std::string_view name);

// True when a file of that name can be opened for reading now (never a directory); false
// for an empty name.
bool FileExists(std::string_view name);

// How far a replaced file is pushed to disk before the call returns. Either way a reader
// sees the old or the new file, whole, and a crash of the program leaves one of them.
// Synced also keeps the new file through a power cut (file and folder synced): for
// GRINV101.CFG, which a sysop wrote. RenameOnly leaves the writing-out to the system: for
// the door's output screen and companion file, which every run writes anew, so the door
// does not wait on the disk between callers.
enum class Durability { Synced, RenameOnly };

// Copies source to destination and gives the destination the source's modification time.
// The destination is replaced atomically: a reader sees the old or the new file, never half
// of one, and a failed copy leaves the old one as it was. 0 on success, else a DosError
// (2 for an empty name).
int CopyFile(std::string_view source, std::string_view destination,
             Durability durability = Durability::Synced);

// Replaces the file with exactly these bytes through a temporary file in the same folder
// and a rename (permission bits of a replaced file kept; a symbolic link is written through,
// the link stays). No temporary file is left behind on failure. 0 or a DosError.
int WriteFileAtomically(std::string_view name, std::string_view bytes,
                        Durability durability = Durability::Synced);

// The size of the line reader's reads: large enough that the kernel's copy dominates.
constexpr size_t LineReaderBlockSize = 1024 * 1024;

// Reads a file line by line through one large buffer: a line ends at CR LF or a lone LF; a
// last line without a line end still counts; the line ends are not part of the line.
// Memory stays the same whatever the file's size.
class LineReader {
 public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens the file for reading; false (and error() set) when it cannot be opened or is a
  // directory.
  bool Open(std::string_view name);
  // The next line; false at the end of the file or on a read error (see error()).
  bool ReadLine(std::string& line);
  // Passes over the next count lines without copying them; false when the file ends (or a
  // read fails) first.
  bool SkipLines(uint64_t count);
  // Counts the remaining lines, calling progress(linesSoFar) after every block read (may be
  // empty; it may throw, the file is still closed). False on a read error. Fast: newlines
  // are counted over whole blocks.
  bool CountLines(uint64_t& lines, const std::function<void(uint64_t)>& progress);
  // 0, or the DosError of the failed open or read.
  int error() const { return error_; }
  void Close();

 private:
  bool Fill();  // refills the buffer; false at end of file or on error
  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<char, void (*)(void*)> buffer_{nullptr, std::free};  // page aligned
  size_t start_ = 0, end_ = 0;
  bool eof_ = false;
};

// The number of LF bytes in the block.
size_t CountNewlines(const char* bytes, size_t size);
