// The line reader: reads into blocks reused from one open to the next, lines found with
// memchr, newlines counted with wide vectors; a count or a far skip in a large file is
// shared among threads that each count whole segments with pread.
#include "linereader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "crew.h"
#include "doserror.h"
#include "filenames.h"
#include "fileutil.h"
#include "sysfile.h"

namespace {

ssize_t ReadStream(int fd, char* into, size_t size) {
  return static_cast<ssize_t>(SysRead(fd, into, size));
}
ssize_t ReadFileAt(int fd, char* into, size_t size, uint64_t offset) {
  return static_cast<ssize_t>(SysReadAt(fd, into, size, static_cast<int64_t>(offset)));
}
char* AlignedBlock(size_t alignment, size_t size) {
  return static_cast<char*>(SysAlignedAlloc(alignment, size));
}
void FreeBlock(char* block) {
  SysAlignedFree(block);
}

constexpr size_t PageSize = 4096;
constexpr unsigned MaxScanThreads = 16;
// Blocks of the usual size kept for the next open: one per thread of a scan and the reader's.
constexpr size_t PooledBlocks = MaxScanThreads + 1;
// The block of one thread reading a large file alone, and the size from which it pays.
constexpr size_t LargeBlockSize = 1024 * 1024;
constexpr uint64_t LargeBlockFrom = 64u << 20;
// The block of a file of a few MiB: the door reads its database only as far as its joke,
// and each page of a fresh block costs a page fault the first time a read fills it, more
// than the reads a larger block would save.
constexpr size_t SmallBlockSize = 32 * 1024;
constexpr uint64_t SmallBlockBelow = 4u << 20;

// Free blocks of LineReaderBlockSize. A fresh block costs the kernel a page fault for every
// page the first read touches; a reused one costs nothing.
struct BlockPool {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;  // held for a few instructions only
  std::array<char*, PooledBlocks> free{};
  size_t count = 0;
  char* large = nullptr;  // one block of LargeBlockSize
};

// Holds the pool while in scope.
class PoolLock {
 public:
  explicit PoolLock(BlockPool& pool) : pool_(pool) {
    while (pool_.busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~PoolLock() { pool_.busy.clear(std::memory_order_release); }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;

 private:
  BlockPool& pool_;
};

BlockPool& Pool() {
  static BlockPool* const pool = new BlockPool;  // lives to the end, like its blocks
  return *pool;
}

// A block of the size asked for: from the pool when it is the usual size, else fresh.
// Page aligned, so the kernel copies whole pages into it. nullptr when memory is short.
ScanBlock TakeBlock(size_t size) {
  if (size == LineReaderBlockSize || size == LargeBlockSize) {
    BlockPool& pool = Pool();
    const PoolLock guard(pool);
    if (size == LargeBlockSize && pool.large != nullptr)
      return ScanBlock(std::exchange(pool.large, nullptr), ScanBlockRelease{size});
    if (size == LineReaderBlockSize && pool.count > 0)
      return ScanBlock(pool.free[--pool.count], ScanBlockRelease{size});
  }
  const size_t rounded = (size + PageSize - 1) / PageSize * PageSize;
  return ScanBlock(AlignedBlock(PageSize, rounded), ScanBlockRelease{size});
}

// Reads at offset until the buffer is full or the file ends: the bytes read, or -1 with
// errno set.
ssize_t ReadFully(const ScanSource& source, char* into, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = source.ReadAt(into + done, size - done, offset + done);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// What one thread found in one segment of the file.
struct SegmentCount {
  uint64_t newlines = 0;
  uint64_t bytes = 0;    // fewer than the segment's size: the file ends in it
  char last = '\n';      // its last byte, when it has any
  int error = 0;         // the errno of a failed read
  bool stopped = false;  // left unfinished: the scan was stopped or no longer needs it
};

// Counts one segment block by block, leaving it as soon as stop() says so; after each
// block, afterBlock(newlines so far).
template <typename Stop, typename AfterBlock>
SegmentCount CountSegment(const ScanSource& source, uint64_t offset, uint64_t size, char* block,
                          size_t blockSize, const Stop& stop, const AfterBlock& afterBlock) {
  SegmentCount result;
  while (result.bytes < size) {
    if (stop()) {
      result.stopped = true;
      break;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(blockSize, size - result.bytes));
    const ssize_t got = ReadFully(source, block, want, offset + result.bytes);
    if (got < 0) {
      result.error = errno;
      break;
    }
    if (got == 0) break;
    result.newlines += CountNewlines(block, static_cast<size_t>(got));
    result.bytes += static_cast<uint64_t>(got);
    result.last = block[got - 1];
    afterBlock(result.newlines);
    if (static_cast<size_t>(got) < want) break;
  }
  return result;
}

// A round of segments counted by a crew of threads, the caller's among them. Each thread
// takes the next segment by one atomic index and writes its count into that segment's slot,
// so no thread waits for or wakes another; the caller joins the others once, at the end.
// A round covers at most MaxSegments, so its slots take the same memory for any file.
class SegmentCrew {
 public:
  static constexpr uint64_t MaxSegments = 1024;
  static constexpr uint64_t EveryLine = UINT64_MAX;

  // sought: the line ends a skip passes over; the crew stops at the segment that holds the
  // last of them. EveryLine for a count.
  SegmentCrew(const ScanSource& source, uint64_t from, const LineScan& scan, uint64_t segments,
              uint64_t sought)
      : source_(source),
        from_(from),
        segment_(scan.segmentSize),
        blockSize_(scan.blockSize),
        sought_(sought),
        slots_(static_cast<size_t>(segments)),
        done_(new std::atomic<bool>[static_cast<size_t>(segments)]),
        limit_(static_cast<size_t>(segments)) {
    for (size_t index = 0; index < slots_.size(); ++index) done_[index].store(false);
  }
  // Stops the helpers, also when the caller is left by an exception; the crew then waits
  // for them.
  ~SegmentCrew() { quit_.store(true, std::memory_order_relaxed); }
  SegmentCrew(const SegmentCrew&) = delete;
  SegmentCrew& operator=(const SegmentCrew&) = delete;

  // Counts the round on this thread and up to helpers more, calling progress(lines counted
  // so far) on this thread after each helper it starts and each block it reads itself (it
  // may throw). False when no block could be had.
  bool Run(unsigned helpers, const std::function<void(uint64_t)>& progress) {
    ScanBlock block = TakeBlock(blockSize_);
    if (!block) return false;
    StartHelpers(helpers, progress);
    Work(block.get(), progress);
    JoinHelpers();
    return true;
  }
  // After Run: the segments worth looking at, in file order; the last of them ends the
  // file, holds the sought line end or failed, unless the round ran out first.
  uint64_t Segments() const { return limit_.load(std::memory_order_relaxed); }
  const SegmentCount& Slot(uint64_t index) const { return slots_[static_cast<size_t>(index)]; }
  uint64_t SegmentStart(uint64_t index) const { return from_ + index * segment_; }
  uint64_t SegmentSize() const { return segment_; }
  // The line ends in the segments finished so far, whichever they are.
  uint64_t Counted() const { return counted_.load(std::memory_order_relaxed); }

 private:
  // Starting a thread takes a while, in which the ones started count on: the running
  // count is reported after each.
  // A stop request ends the starting, so no report follows it.
  void StartHelpers(unsigned helpers, const std::function<void(uint64_t)>& progress) {
    for (unsigned made = 0; made < helpers && !FileWorkStopped(); ++made) {
      if (!StartHelper()) break;
      if (progress) progress(counted_.load(std::memory_order_relaxed));
    }
  }

  // False when no more threads or memory are to be had: the threads there are count the
  // round.
  bool StartHelper() {
    try {
      ScanBlock block = TakeBlock(blockSize_);
      if (!block) return false;
      char* const at = block.get();
      blocks_.push_back(std::move(block));  // kept until the helper has been joined
      return helpers_.StartHelper([this, at] { Work(at, nullptr); });
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  void JoinHelpers() { helpers_.Join(); }

  void Work(char* block, const std::function<void(uint64_t)>& progress) {
    for (;;) {
      const uint64_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= limit_.load(std::memory_order_relaxed)) return;
      // A stop request, an exception on the caller or a segment no longer needed ends the
      // work within one block.
      const auto stop = [&] {
        return quit_.load(std::memory_order_relaxed) || FileWorkStopped() ||
               index >= limit_.load(std::memory_order_relaxed);
      };
      // The running count: the finished segments and this one so far.
      const auto afterBlock = [&](uint64_t newlines) {
        if (progress) progress(counted_.load(std::memory_order_relaxed) + newlines);
      };
      SegmentCount& slot = slots_[static_cast<size_t>(index)];
      slot =
          CountSegment(source_, SegmentStart(index), segment_, block, blockSize_, stop, afterBlock);
      if (slot.stopped) return;
      if (slot.bytes < segment_ || slot.error != 0) LowerLimit(index + 1);
      counted_.fetch_add(static_cast<size_t>(slot.newlines), std::memory_order_relaxed);
      done_[static_cast<size_t>(index)].store(true, std::memory_order_release);
      if (sought_ != EveryLine) Advance();
    }
  }

  // Adds up the finished segments in file order, and ends the round at the one that holds
  // the sought line end.
  void Advance() {
    const std::lock_guard<std::mutex> guard(frontierLock_);
    while (frontier_ < limit_.load(std::memory_order_relaxed) &&
           done_[static_cast<size_t>(frontier_)].load(std::memory_order_acquire)) {
      const uint64_t newlines = slots_[static_cast<size_t>(frontier_)].newlines;
      if (newlines >= sought_ - before_) {
        LowerLimit(frontier_ + 1);
        return;
      }
      before_ += newlines;
      ++frontier_;
    }
  }

  void LowerLimit(uint64_t limit) {
    const auto wanted = static_cast<size_t>(limit);
    size_t now = limit_.load(std::memory_order_relaxed);
    while (wanted < now && !limit_.compare_exchange_weak(now, wanted, std::memory_order_relaxed)) {
    }
  }

  const ScanSource source_;
  const uint64_t from_, segment_;
  const size_t blockSize_;
  const uint64_t sought_;
  std::vector<SegmentCount> slots_;
  std::unique_ptr<std::atomic<bool>[]> done_;  // a slot's count is written
  // Word-sized, so no processor needs a library for them (ARMv5 has no 64-bit atomics): a
  // round holds at most MaxSegments segments (2 GiB at the programs' 2 MiB), so its
  // segment numbers and line ends fit in 32 bits.
  std::atomic<size_t> next_{0};     // the next segment to take
  std::atomic<size_t> limit_;       // no segment from here on is needed
  std::atomic<size_t> counted_{0};  // line ends in the finished segments
  std::atomic<bool> quit_{false};
  std::mutex frontierLock_;  // held by one finished helper at a time, never waited on long
  uint64_t frontier_ = 0, before_ = 0;  // the first segment not added up, and the sum before it
  std::vector<ScanBlock> blocks_;
  ThreadCrew helpers_;  // last, so they stop before what they use goes
};

// The threads a scan may use: the processors this program may run on, within the limit.
unsigned ScanThreads(const LineScan& scan) {
  const unsigned wanted = scan.threads != 0 ? scan.threads : UsableProcessors();
  return std::min(wanted, MaxScanThreads);
}

}  // namespace

ssize_t ScanSource::ReadAt(char* into, size_t size, uint64_t offset) const {
  if (fd >= 0) return ReadFileAt(fd, into, size, offset);
  if (offset >= bytes.size()) return 0;
  const size_t got = std::min<size_t>(size, bytes.size() - static_cast<size_t>(offset));
  std::memcpy(into, bytes.data() + offset, got);
  return static_cast<ssize_t>(got);
}

void ScanBlockRelease::operator()(char* block) const {
  if (size == LineReaderBlockSize || size == LargeBlockSize) {
    BlockPool& pool = Pool();
    const PoolLock guard(pool);
    if (size == LargeBlockSize && pool.large == nullptr) {
      pool.large = block;
      return;
    }
    if (size == LineReaderBlockSize && pool.count < PooledBlocks) {
      pool.free[pool.count++] = block;
      return;
    }
  }
  FreeBlock(block);
}

LineReader::LineReader(LineScan scan) : scan_(scan) {
  scan_.blockSize = std::max<size_t>(scan_.blockSize, 1);
  scan_.segmentSize = std::max<uint64_t>(scan_.segmentSize, 1);
}

LineReader::~LineReader() {
  Close();
}

// Closes what was open and starts a new reading from the first byte.
void LineReader::Restart() {
  Close();
  skip_ = 0;
  error_ = 0;
  eof_ = false;
  start_ = end_ = 0;
  offset_ = 0;
  ownsFd_ = true;
  sawNul_ = overLimit_ = false;
}

bool LineReader::Open(std::string_view name) {
  Restart();
  const std::string used = FileRoutineName(name);
  if (used.empty()) {
    error_ = DosFileNotFound;
    return false;
  }
  // The open never blocks (a named pipe cannot hang it); only a regular file is read (a
  // pipe, a terminal or /dev/zero could block, steal keys or never end).
  source_.fd = OpenAfterStaleHandles(used, [&] { return SysOpenRead(used); });
  if (source_.fd < 0) {
    error_ = OpenError(used, errno);
    return false;
  }
  int64_t size = 0;
  if (!SysFileInfo(source_.fd, regular_, size)) {
    error_ = DosErrorFromErrno(errno);  // a stale handle is said as one, to be opened again
    Close();
    return false;
  }
  if ((!regular_ && (!scan_.streams || !SysIsPipe(source_.fd))) ||
      (!regular_ && (SysBlockingReads(source_.fd) != 0 || SysAwaitWriter(source_.fd) != 0))) {
    error_ = DosAccessDenied;
    Close();
    return false;
  }
  fileSize_ = regular_ ? static_cast<uint64_t>(size) : 0;
  if (!TakeBuffer()) {
    error_ = DosGeneralFailure;
    Close();
    return false;
  }
  open_ = true;
  return true;
}

void LineReader::OpenStream(int fd) {
  Restart();
  source_.fd = fd;
  ownsFd_ = false;
  regular_ = false;
  fileSize_ = 0;
  open_ = TakeBuffer();
  if (!open_) error_ = DosGeneralFailure;
}

void LineReader::OpenBytes(std::string_view bytes) {
  Restart();
  source_.bytes = bytes;
  regular_ = true;
  fileSize_ = bytes.size();
  open_ = TakeBuffer();
  if (!open_) error_ = DosGeneralFailure;
}

// A small file (a settings file, a short database) gets a block its size from the heap, a
// file of a few MiB a small block; anything else the usual one, reused. False when memory
// is short.
bool LineReader::TakeBuffer() {
  const size_t fitting = static_cast<size_t>(
      std::min<uint64_t>(scan_.blockSize, (fileSize_ + PageSize) / PageSize * PageSize));
  size_t wanted = regular_ ? fitting : scan_.blockSize;
  if (regular_ && scan_.blockSize == LineReaderBlockSize && fileSize_ < SmallBlockBelow)
    wanted = std::min(wanted, SmallBlockSize);
  // A large file on one processor: larger reads cost fewer system calls, and the scan
  // repays the block's first page faults many times over.
  if (regular_ && scan_.blockSize == LineReaderBlockSize && fileSize_ >= LargeBlockFrom &&
      ScanThreads(scan_) < 2) {
    wanted = LargeBlockSize;
  }
  if (!buffer_ || buffer_.get_deleter().size != wanted) buffer_ = TakeBlock(wanted);
  return buffer_ != nullptr;
}

void LineReader::Close() {
  if (source_.fd >= 0 && ownsFd_) SysClose(source_.fd);
  source_ = ScanSource{};
  open_ = false;
  eof_ = true;
  start_ = end_ = 0;
}

bool LineReader::MoveTo(uint64_t offset) {
  if (!open_ || !regular_) return false;
  // The next read starts on the page that holds the offset: the kernel copies a read that
  // starts on a page several times faster than one that starts a few bytes into it.
  skip_ = static_cast<size_t>(offset % PageSize);
  offset_ = offset - skip_;
  start_ = end_ = 0;
  eof_ = false;
  error_ = 0;
  return true;
}

bool LineReader::MoveNear(uint64_t offset) {
  if (!MoveTo(offset)) return false;
  if (buffer_.get_deleter().size > SmallBlockSize) {
    if (ScanBlock small = TakeBlock(SmallBlockSize)) buffer_ = std::move(small);
  }
  return true;
}

bool LineReader::Fill() {
  start_ = end_ = 0;
  if (eof_ || !open_) return false;
  if (FileWorkStopped()) {
    error_ = DosGeneralFailure;
    eof_ = true;
    return false;
  }
  for (;;) {
    // A regular file is read at an offset, so threads can take over from there; anything
    // else (a pipe, a device) as a stream.
    char* into = buffer_.get();
    const size_t size = buffer_.get_deleter().size;
    const ssize_t got =
        regular_ ? source_.ReadAt(into, size, offset_) : ReadStream(source_.fd, into, size);
    if (got > 0 && skip_ > 0) {
      // The bytes before the offset MoveTo asked for are passed over.
      const size_t skip = std::min(skip_, static_cast<size_t>(got));
      skip_ -= skip;
      Bound(static_cast<size_t>(got));
      start_ = skip;
      if (start_ < end_) return true;
      start_ = end_ = 0;  // the whole read lay before it
      continue;
    }
    if (got > 0) return Bound(static_cast<size_t>(got));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = DosErrorFromErrno(errno);
    eof_ = true;
    return false;
  }
}

// Takes the got bytes just read into the buffer; a stream ends at its first NUL byte and at
// its limit. True while there are bytes to scan.
bool LineReader::Bound(size_t got) {
  end_ = got;
  if (!regular_) {
    const uint64_t room = scan_.streamLimit - std::min(offset_, scan_.streamLimit);
    if (got > room) {
      end_ = static_cast<size_t>(room);
      overLimit_ = eof_ = true;
    }
    if (const void* nul = std::memchr(buffer_.get(), '\0', end_); nul != nullptr) {
      end_ = static_cast<size_t>(static_cast<const char*>(nul) - buffer_.get());
      sawNul_ = eof_ = true;
      overLimit_ = false;
    }
  }
  offset_ += end_;
  return end_ > 0;
}

bool LineReader::ReadLine(std::string& line) {
  line.clear();
  bool started = false;
  // One byte beyond the limit is kept, so a CR that ends a line of exactly the limit is
  // still recognised as part of its line end.
  constexpr size_t Kept = MaxLineLength + 1;
  uint64_t length = 0;  // the whole line's length, the bytes passed over included
  char last = '\0';     // the line's last byte so far
  for (;;) {
    if (start_ == end_ && !Fill()) {
      // A last line without a line end.
      if (line.size() > MaxLineLength) line.resize(MaxLineLength);
      lineLength_ = length;
      return started && error_ == 0;
    }
    started = true;
    const char* begin = buffer_.get() + start_;
    const size_t available = end_ - start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', available));
    const size_t taken = newline == nullptr ? available : static_cast<size_t>(newline - begin);
    if (line.size() < Kept) line.append(begin, std::min(taken, Kept - line.size()));
    if (taken > 0) last = begin[taken - 1];
    length += taken;
    if (newline == nullptr) {
      start_ = end_;
      continue;
    }
    start_ += taken + 1;
    if (last == '\r' && length <= Kept) line.pop_back();
    lineLength_ = last == '\r' ? length - 1 : length;
    if (line.size() > MaxLineLength) line.resize(MaxLineLength);
    return true;
  }
}

// The threads for a scan of that many bytes: each costs a start, and the kernel's copies
// from the page cache stop getting faster long before every processor joins in, so no
// more than one for every eight segments to count (a 100 MB pick is a sixth faster than
// with one for every four).
unsigned LineReader::ThreadsFor(uint64_t bytes) const {
  constexpr uint64_t SegmentsPerThread = 8;
  const uint64_t segments = (bytes + scan_.segmentSize - 1) / scan_.segmentSize;
  const uint64_t worth = (segments + SegmentsPerThread - 1) / SegmentsPerThread;
  return static_cast<unsigned>(std::min<uint64_t>(ScanThreads(scan_), worth));
}

// The bytes left in the file as it was at the open.
uint64_t LineReader::BytesLeft() const {
  return fileSize_ > offset_ ? fileSize_ - offset_ : 0;
}

// True when a scan of that many of the bytes left is large enough that threads finish it
// sooner.
bool LineReader::WorthThreads(uint64_t bytes) const {
  return regular_ && !eof_ && start_ == end_ && bytes > 0 && bytes >= scan_.threadsFrom &&
         ThreadsFor(bytes) >= 2;
}

// The segments of the next round: those of the bytes left, at most a round's worth.
uint64_t LineReader::RoundSegments() const {
  const uint64_t segments = (BytesLeft() + scan_.segmentSize - 1) / scan_.segmentSize;
  return std::max<uint64_t>(1, std::min(segments, SegmentCrew::MaxSegments));
}

// A round of threads passes over line ends; the segment holding the last of them (or the
// last one that holds any byte) is then read by this reader as usual. True when that
// segment was found; false with count and offset_ moved on when the round ran out first,
// or with error_ set.
bool LineReader::SkipInParallel(uint64_t& count, uint64_t bytes, bool& midLine, bool& found) {
  found = true;  // also when no block could be had: this reader goes on alone
  SegmentCrew crew(source_, offset_, scan_, RoundSegments(), count);
  if (!crew.Run(ThreadsFor(bytes) - 1, nullptr)) return true;
  found = false;
  if (FileWorkStopped()) return Failed(DosGeneralFailure);
  uint64_t before = 0;        // newlines in the segments before index
  uint64_t resume = 0;        // the segment this reader goes on from
  uint64_t resumeBefore = 0;  // newlines before it
  for (uint64_t index = 0; index < crew.Segments(); ++index) {
    const SegmentCount& segment = crew.Slot(index);
    if (segment.error != 0) return Failed(DosErrorFromErrno(segment.error));
    if (segment.bytes > 0) {
      resume = index;
      resumeBefore = before;
    }
    if (segment.newlines >= count - before || segment.bytes < crew.SegmentSize()) {
      found = true;
      break;
    }
    before += segment.newlines;
  }
  if (!found) {
    resume = crew.Segments();
    resumeBefore = before;
    midLine = crew.Slot(resume - 1).last != '\n';
  }
  offset_ = crew.SegmentStart(resume);
  count -= resumeBefore;
  return true;
}

bool LineReader::Failed(int error) {
  error_ = error;
  eof_ = true;
  return false;
}

bool LineReader::SkipLines(uint64_t count) {
  bool midLine = false;  // bytes of an unfinished line have been passed over
  bool shared = false;   // the threads have done their part: the rest is one segment's
  uint64_t passedBytes = 0, passedLines = 0;  // by this reader alone, for the estimate
  while (count > 0) {
    // Threads only once a first block tells how far the wanted line lies: a near one
    // is found sooner alone, and no thread reads past it.
    if (!shared && start_ == end_ && passedBytes > 0) {
      const double lineBytes = static_cast<double>(passedBytes) /
                               static_cast<double>(std::max<uint64_t>(passedLines, 1));
      const double wanted = static_cast<double>(count) * lineBytes;
      const uint64_t left = BytesLeft();
      const uint64_t estimate = passedLines == 0 || wanted >= static_cast<double>(left)
                                    ? left
                                    : static_cast<uint64_t>(wanted);
      if (WorthThreads(estimate) && !SkipInParallel(count, estimate, midLine, shared)) return false;
    }
    if (start_ == end_ && !Fill()) {
      // A last line without a line end still counts.
      if (midLine && count == 1 && error_ == 0) return true;
      return false;
    }
    const char* begin = buffer_.get() + start_;
    const size_t available = end_ - start_;
    const size_t newlines = CountNewlines(begin, available);
    if (newlines < count) {
      count -= newlines;
      passedLines += newlines;
      passedBytes += available;
      midLine = begin[available - 1] != '\n';
      start_ = end_;
      continue;
    }
    const char* at = begin;
    for (; count > 0; --count) {
      at = static_cast<const char*>(std::memchr(at, '\n', end_ - start_)) + 1;
      start_ = static_cast<size_t>(at - buffer_.get());
    }
  }
  return true;
}

// A round of threads counts on from offset_. False with error_ set on a failed read or a
// stop request; ended is set when the round reached the end of the file.
bool LineReader::CountInParallel(uint64_t& lines, bool& midLine, bool& ended,
                                 const std::function<void(uint64_t)>& progress) {
  ended = false;
  SegmentCrew crew(source_, offset_, scan_, RoundSegments(), SegmentCrew::EveryLine);
  const uint64_t base = lines;
  uint64_t reported = lines;
  // The running count is read from the segments finished so far, on this thread, so the
  // caller may draw and may throw.
  const std::function<void(uint64_t)> report = [&](uint64_t counted) {
    if (counted == 0 || base + counted == reported) return;
    reported = base + counted;
    progress(reported);
  };
  if (!crew.Run(ThreadsFor(BytesLeft()) - 1, progress ? report : nullptr)) {
    ended = true;  // no block for the round: this reader goes on alone
    return true;
  }
  if (FileWorkStopped()) {
    lines += crew.Counted();
    return Failed(DosGeneralFailure);
  }
  for (uint64_t index = 0; index < crew.Segments(); ++index) {
    const SegmentCount& segment = crew.Slot(index);
    if (segment.error != 0) return Failed(DosErrorFromErrno(segment.error));
    lines += segment.newlines;
    offset_ += segment.bytes;
    if (segment.bytes > 0) midLine = segment.last != '\n';
    if (segment.bytes < crew.SegmentSize()) ended = true;
  }
  if (progress && lines != reported) progress(lines);
  return true;
}

bool LineReader::CountLines(uint64_t& lines, const std::function<void(uint64_t)>& progress) {
  lines = 0;
  bool midLine = false;
  bool shared = false;  // the threads have counted to the end the file had
  for (;;) {
    while (!shared && WorthThreads(BytesLeft())) {
      if (!CountInParallel(lines, midLine, shared, progress)) return false;
    }
    if (start_ == end_ && !Fill()) break;
    const char* begin = buffer_.get() + start_;
    const size_t available = end_ - start_;
    lines += CountNewlines(begin, available);
    midLine = begin[available - 1] != '\n';
    start_ = end_;
    if (progress) progress(lines);
  }
  if (error_ != 0) return false;
  if (midLine) ++lines;
  return true;
}
