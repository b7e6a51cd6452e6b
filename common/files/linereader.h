// The one buffered line reader that every reader of the programs uses: settings, pick and
// count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sysfile.h"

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
  std::unique_ptr<char, void (*)(void*)> buffer_{nullptr, SysAlignedFree};  // page aligned
  size_t start_ = 0, end_ = 0;
  bool eof_ = false;
};

// The number of LF bytes in the block.
size_t CountNewlines(const char* bytes, size_t size);
