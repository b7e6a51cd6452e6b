// The one buffered line reader that every reader of the programs uses: settings, pick and
// count.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The size of the line reader's reads: small enough that the block stays in the core's own
// cache between the kernel's copy and the scan, large enough that system calls are rare.
constexpr size_t LineReaderBlockSize = 128 * 1024;
// The longest line ReadLine gives: generous for any joke, name or setting, and small enough
// that a file of one endless line cannot exhaust memory. The rest of a longer line is passed
// over up to its line end.
constexpr size_t MaxLineLength = 4096;

// How much a stream (a pipe, standard input) may give one reader: it has no size of its
// own, so an endless one (yes(1), /dev/zero behind a pipe) must end somewhere.
constexpr uint64_t StreamReadLimit = 16u << 20;

// How a reader scans: its block size, and from how many bytes on a count or a long skip is
// shared among threads that each count a segment of the file. The defaults suit the
// programs; tests and fuzzers make them small to reach every boundary with small files.
struct LineScan {
  size_t blockSize = LineReaderBlockSize;
  uint64_t threadsFrom = 32u << 20;  // remaining bytes; below this one thread scans
  uint64_t segmentSize = 2u << 20;   // bytes a thread counts before it reports
  // 0: one per processor the program may use, at most 16 and one per segment to scan.
  unsigned threads = 0;
  // Whether a pipe may be read, as it comes: only for input a user names on purpose (an
  // import's file, <(...) in a shell). The board's own files are regular files; a device is
  // never read (/dev/zero never ends, a terminal's keys are not a file).
  bool streams = false;
  // A stream ends at its first NUL byte (binary input) and after this many bytes.
  uint64_t streamLimit = StreamReadLimit;
};

// Where a reader's bytes come from: an open file, or bytes in memory.
struct ScanSource {
  int fd = -1;
  std::string_view bytes;  // read when fd is -1
  // Reads at offset: the bytes read (0 at the end), or -1 with errno set.
  ssize_t ReadAt(char* into, size_t size, uint64_t offset) const;
};

// A block the line reader reads into; reused from one open to the next.
struct ScanBlockRelease {
  size_t size;
  void operator()(char* block) const;
};
using ScanBlock = std::unique_ptr<char, ScanBlockRelease>;

// Reads a file line by line through one buffer: a line ends at CR LF or a lone LF; a last
// line without a line end still counts; the line ends are not part of the line. Memory stays
// the same whatever the file's size.
class LineReader {
 public:
  explicit LineReader(LineScan scan = {});
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens the file for reading; false (and error() set) when it cannot be opened or is no
  // regular file (a directory, a named pipe, a device). Where the scan takes streams a pipe
  // is read as it comes; a named pipe no program has opened for writing yet is waited for
  // until one does, and read until it closes it.
  bool Open(std::string_view name);
  // Reads a stream that is already open (standard input) as it comes, whatever it is, up to
  // its first NUL byte and the stream limit; the file stays open after Close.
  void OpenStream(int fd);
  // Reads these bytes as the file (they must outlive the reading): tests and fuzzers reach
  // every block and segment boundary without a file system.
  void OpenBytes(std::string_view bytes);
  // The next line, cut to its first MaxLineLength bytes; false at the end of the file or on
  // a read error (see error()).
  bool ReadLine(std::string& line);
  // Passes over the next count lines without copying them; false when the file ends (or a
  // read fails) first. Far skips in a large file are counted by several threads.
  bool SkipLines(uint64_t count);
  // Counts the remaining lines, calling progress(linesSoFar) on this thread as the count
  // grows (may be empty; it may throw: every thread is stopped and joined, the file is
  // still closed). False on a read error. A large file is counted by several threads.
  bool CountLines(uint64_t& lines, const std::function<void(uint64_t)>& progress);
  // The whole length in bytes of the line ReadLine gave last, without its line end: more
  // than MaxLineLength when the line was cut.
  uint64_t lineLength() const { return lineLength_; }
  // The offset in the file of the next line ReadLine gives (of a regular file).
  uint64_t Position() const { return offset_ + skip_ - (end_ - start_); }
  // Goes on reading from that offset of a regular file, which must be a line's start;
  // false (nothing changed) for a stream or a reader that is not open.
  bool MoveTo(uint64_t offset);
  // As MoveTo, for a reader that is to read only a little from there (a large database's
  // index leads near the joke sought): its reads then take a small block, whose few pages
  // cost fewer first touches than the large file's usual block.
  bool MoveNear(uint64_t offset);
  // The open file read (-1 for bytes in memory or when none is open), for a look at it
  // that reads nothing through the reader.
  int file() const { return source_.fd; }
  // The size of the regular file read, when it was opened.
  uint64_t size() const { return fileSize_; }
  // 0, or the DosError of the failed open or read (also when the file work was stopped,
  // SetFileStopFlag).
  int error() const { return error_; }
  // Why a stream ended early: a NUL byte (the lines before it were given, the last one cut
  // at the NUL), or the stream limit (the rest was not read).
  bool sawNul() const { return sawNul_; }
  bool overLimit() const { return overLimit_; }
  void Close();

 private:
  void Restart();
  bool Fill();  // refills the buffer; false at end of file or on error
  bool TakeBuffer();
  bool Failed(int error);  // sets error_ and ends the reading; false
  bool Bound(size_t got);
  uint64_t BytesLeft() const;
  unsigned ThreadsFor(uint64_t bytes) const;
  bool WorthThreads(uint64_t bytes) const;
  uint64_t RoundSegments() const;
  bool CountInParallel(uint64_t& lines, bool& midLine, bool& ended,
                       const std::function<void(uint64_t)>& progress);
  bool SkipInParallel(uint64_t& count, uint64_t bytes, bool& midLine, bool& found);
  LineScan scan_;
  ScanSource source_;
  int error_ = 0;
  ScanBlock buffer_{nullptr, ScanBlockRelease{0}};
  size_t start_ = 0, end_ = 0;
  uint64_t offset_ = 0;    // where the next read starts in the file
  size_t skip_ = 0;        // bytes of the next read before the offset MoveTo was given
  uint64_t fileSize_ = 0;  // at the open; a hint for choosing threads, never a limit
  bool regular_ = false;   // read at offsets: a regular file or bytes in memory
  bool open_ = false;
  bool eof_ = false;
  bool ownsFd_ = true;  // false for a stream handed to OpenStream
  bool sawNul_ = false, overLimit_ = false;
  uint64_t lineLength_ = 0;
};

// The number of LF bytes in the block, counted with the widest vectors this processor has.
size_t CountNewlines(const char* bytes, size_t size);

// One way of counting LF bytes; every one this processor can run is listed, widest first,
// so tests and benchmarks reach each of them.
struct NewlineCounter {
  const char* name;
  size_t (*count)(const char* bytes, size_t size);
};
std::vector<NewlineCounter> NewlineCountersHere();
