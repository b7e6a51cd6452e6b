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
#include <utility>

#include "fileutil.h"
#include "sysfile.h"

// Some Windows compilers come without standard threads: one thread reads there.
#ifdef _WIN32
#define GRINBOX_SCAN_THREADS 0
#else
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#define GRINBOX_SCAN_THREADS 1
#endif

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

#if GRINBOX_SCAN_THREADS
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
  uint64_t bytes = 0;  // fewer than the segment's size: the file ends in it
  char last = '\n';    // its last byte, when it has any
  int error = 0;       // the errno of a failed read
  bool done = false;
};

// Counts one segment block by block.
SegmentCount CountSegment(const ScanSource& source, uint64_t offset, uint64_t size, char* block,
                          size_t blockSize, const std::atomic<bool>& stop) {
  SegmentCount result;
  while (result.bytes < size && !stop.load(std::memory_order_relaxed)) {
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
    if (static_cast<size_t>(got) < want) break;
  }
  result.done = true;
  return result;
}

// Segments counted by a crew of threads, taken back in file order by the thread that made
// the crew. Workers run at most Window segments ahead of it, so memory stays fixed.
class SegmentCrew {
 public:
  static constexpr uint64_t Window = 2 * MaxScanThreads;

  SegmentCrew(const ScanSource& source, uint64_t from, const LineScan& scan, unsigned threads)
      : source_(source), from_(from), segment_(scan.segmentSize), blockSize_(scan.blockSize) {
    try {
      blocks_.reserve(threads);
      workers_.reserve(threads);
      for (unsigned made = 0; made < threads; ++made) {
        ScanBlock block = TakeBlock(blockSize_);
        if (!block) break;
        char* const at = block.get();
        blocks_.push_back(std::move(block));  // kept until the worker has been joined
        workers_.emplace_back([this, at] { Work(at); });
      }
    } catch (...) {
      // No more threads or memory to be had: count with the workers there are.
    }
  }
  // Stops the workers and waits for them, also when the taker is left by an exception.
  ~SegmentCrew() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    quit_.store(true, std::memory_order_relaxed);
    room_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  SegmentCrew(const SegmentCrew&) = delete;
  SegmentCrew& operator=(const SegmentCrew&) = delete;

  bool Staffed() const { return !workers_.empty(); }
  uint64_t SegmentStart(uint64_t index) const { return from_ + index * segment_; }
  uint64_t SegmentSize() const { return segment_; }

  // The count of segment index, the segments before it having been taken.
  SegmentCount Take(uint64_t index) {
    std::unique_lock<std::mutex> guard(lock_);
    SegmentCount& slot = slots_[index % Window];
    ready_.wait(guard, [&] { return slot.done; });
    const SegmentCount result = slot;
    slot = SegmentCount{};
    taken_ = index + 1;
    guard.unlock();
    room_.notify_all();
    return result;
  }

 private:
  void Work(char* block) {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      room_.wait(guard, [&] { return stop_ || next_ >= end_ || next_ < taken_ + Window; });
      if (stop_ || next_ >= end_) return;
      const uint64_t index = next_++;
      guard.unlock();
      const SegmentCount result =
          CountSegment(source_, SegmentStart(index), segment_, block, blockSize_, quit_);
      guard.lock();
      // A short segment is the last one: nobody needs the ones after it.
      if (result.bytes < segment_) end_ = std::min(end_, index + 1);
      slots_[index % Window] = result;
      ready_.notify_one();
    }
  }

  const ScanSource source_;
  const uint64_t from_, segment_;
  const size_t blockSize_;
  std::mutex lock_;
  std::condition_variable room_, ready_;
  std::array<SegmentCount, Window> slots_{};
  uint64_t next_ = 0, taken_ = 0, end_ = UINT64_MAX;
  bool stop_ = false;
  std::atomic<bool> quit_{false};  // read by the workers between blocks, without the lock
  std::vector<ScanBlock> blocks_;
  std::vector<std::thread> workers_;  // last, so they stop before what they use goes
};

// The threads a scan may use: the processors this program may run on, within the limit.
unsigned ScanThreads(const LineScan& scan) {
  static const unsigned processors = [] {
    // The processors this program may run on (taskset, a container), not all there are.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
      return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::thread::hardware_concurrency();
  }();
  const unsigned wanted = scan.threads != 0 ? scan.threads : processors;
  return std::min(wanted, MaxScanThreads);
}
#else
unsigned ScanThreads(const LineScan&) {
  return 1;
}
#endif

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
  source_.fd = SysOpenRead(used);
  if (source_.fd < 0) {
    error_ = OpenError(used, errno);
    return false;
  }
  int64_t size = 0;
  if (!SysFileInfo(source_.fd, regular_, size) ||
      (!regular_ && (!scan_.streams || !SysIsPipe(source_.fd))) ||
      (!regular_ && SysBlockingReads(source_.fd) != 0)) {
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

// A small file (a settings file, a short database) gets a block its size from the heap;
// anything else the usual one, reused. False when memory is short.
bool LineReader::TakeBuffer() {
  const size_t fitting = static_cast<size_t>(
      std::min<uint64_t>(scan_.blockSize, (fileSize_ + PageSize) / PageSize * PageSize));
  size_t wanted = regular_ ? fitting : scan_.blockSize;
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
  size_t length = 0;  // the whole line's length, the bytes passed over included
  char last = '\0';   // the line's last byte so far
  for (;;) {
    if (start_ == end_ && !Fill()) {
      // A last line without a line end.
      if (line.size() > MaxLineLength) line.resize(MaxLineLength);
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
    if (line.size() > MaxLineLength) line.resize(MaxLineLength);
    return true;
  }
}

// The threads for what is left of the file: each costs a start, so no more than one for
// every few segments to count.
unsigned LineReader::ThreadsForTheRest() const {
  constexpr uint64_t SegmentsPerThread = 4;
  const uint64_t rest = fileSize_ > offset_ ? fileSize_ - offset_ : 0;
  const uint64_t segments = (rest + scan_.segmentSize - 1) / scan_.segmentSize;
  const uint64_t worth = (segments + SegmentsPerThread - 1) / SegmentsPerThread;
  return static_cast<unsigned>(std::min<uint64_t>(ScanThreads(scan_), worth));
}

// True when what is left of the file is large enough that threads finish it sooner.
bool LineReader::WorthThreads() const {
  return regular_ && !eof_ && start_ == end_ && fileSize_ > offset_ &&
         fileSize_ - offset_ >= scan_.threadsFrom && ThreadsForTheRest() >= 2;
}

#if GRINBOX_SCAN_THREADS
bool LineReader::SkipInParallel(uint64_t& count) {
  SegmentCrew crew(source_, offset_, scan_, ThreadsForTheRest());
  if (!crew.Staffed()) return true;
  // The segment holding the wanted line end, or the last one that holds any byte, is then
  // read by this reader as usual.
  uint64_t before = 0;        // newlines in the segments taken so far
  uint64_t resume = 0;        // the segment this reader goes on from
  uint64_t resumeBefore = 0;  // newlines before it
  for (uint64_t index = 0;; ++index) {
    const SegmentCount segment = crew.Take(index);
    if (segment.error != 0) {
      error_ = DosErrorFromErrno(segment.error);
      eof_ = true;
      return false;
    }
    if (segment.bytes > 0) {
      resume = index;
      resumeBefore = before;
    }
    if (segment.newlines >= count - before || segment.bytes < crew.SegmentSize()) break;
    before += segment.newlines;
  }
  offset_ = crew.SegmentStart(resume);
  count -= resumeBefore;
  return true;
}

#else
bool LineReader::SkipInParallel(uint64_t&) {
  return true;
}
#endif

bool LineReader::SkipLines(uint64_t count) {
  bool midLine = false;  // bytes of an unfinished line have been passed over
  bool shared = false;   // the threads have done their part: the rest is one segment's
  while (count > 0) {
    if (!shared && start_ == end_ && WorthThreads()) {
      shared = true;
      if (!SkipInParallel(count)) return false;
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

#if GRINBOX_SCAN_THREADS
bool LineReader::CountInParallel(uint64_t& lines, bool& midLine,
                                 const std::function<void(uint64_t)>& progress) {
  SegmentCrew crew(source_, offset_, scan_, ThreadsForTheRest());
  if (!crew.Staffed()) return true;
  for (uint64_t index = 0;; ++index) {
    const SegmentCount segment = crew.Take(index);
    if (segment.error != 0) {
      error_ = DosErrorFromErrno(segment.error);
      eof_ = true;
      return false;
    }
    lines += segment.newlines;
    offset_ += segment.bytes;
    if (segment.bytes > 0) midLine = segment.last != '\n';
    // Reported on this thread, so the caller may draw and may throw.
    if (progress && segment.newlines > 0) progress(lines);
    if (segment.bytes < crew.SegmentSize()) break;
  }
  return true;
}

#else
bool LineReader::CountInParallel(uint64_t&, bool&, const std::function<void(uint64_t)>&) {
  return true;
}
#endif

bool LineReader::CountLines(uint64_t& lines, const std::function<void(uint64_t)>& progress) {
  lines = 0;
  bool midLine = false;
  bool shared = false;  // the threads have counted to the end the file had
  for (;;) {
    if (!shared && start_ == end_ && WorthThreads()) {
      shared = true;
      if (!CountInParallel(lines, midLine, progress)) return false;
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
