// A file read at any offset, by several threads at once, and a way to tell that it changed
// while it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The size and modification time of a file: equal stamps before and after a read mean the
// file did not change under the reader (as far as the file system can tell).
struct FileStamp {
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool regular = false;  // a regular file; a pipe's stamp tells nothing
  bool operator==(const FileStamp&) const = default;
};

// True (stamp set) when the file can be looked at; a directory gives false.
bool StampFile(std::string_view name, FileStamp& stamp);

// Positioned reads of one regular file; the reads share no position, so threads may call
// ReadAt together.
class RangeFile {
 public:
  RangeFile() = default;
  ~RangeFile();
  RangeFile(const RangeFile&) = delete;
  RangeFile& operator=(const RangeFile&) = delete;

  // Opens the file (FileRoutineName rules) for reading. False, and error() set, when it
  // cannot be opened or is a directory, or is no regular file (a pipe cannot be read twice).
  bool Open(std::string_view name);
  // The size when it was opened.
  uint64_t size() const { return stamp_.size; }
  // Reads up to size bytes at offset: the number read, 0 at the end, -1 on a read error.
  int64_t ReadAt(uint64_t offset, char* into, size_t size) const;
  // True while the file's stamp is the one it had when it was opened.
  bool Unchanged() const;
  // 0, or the DosError of the failed open.
  int error() const { return error_; }
  void Close();

 private:
  int fd_ = -1;
  int error_ = 0;
  FileStamp stamp_;
};
