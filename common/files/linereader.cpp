// The line reader: large reads into one reused buffer, lines found with memchr, newlines
// counted sixteen bytes at a time.
#include "linereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fileutil.h"

namespace {

constexpr size_t PageSize = 4096;

}  // namespace

size_t CountNewlines(const char* bytes, size_t size) {
  // Sixteen byte lanes map onto the SSE2 (or NEON) registers every 64-bit target has; two
  // sets of counters keep two compares in flight.
  typedef unsigned char Lanes __attribute__((vector_size(16)));
  typedef signed char Matches __attribute__((vector_size(16)));  // a compare's type
  constexpr size_t Width = sizeof(Lanes);
  constexpr size_t Step = 2 * Width;
  constexpr size_t RoundsPerSum = 255;  // a lane's byte counter holds at most 255
  Lanes newline;
  for (size_t lane = 0; lane < Width; ++lane) newline[lane] = '\n';
  size_t count = 0;
  size_t at = 0;
  while (size - at >= Step) {
    Lanes sumsA{}, sumsB{};
    const size_t rounds = std::min(RoundsPerSum, (size - at) / Step);
    for (size_t round = 0; round < rounds; ++round, at += Step) {
      Lanes chunkA, chunkB;
      std::memcpy(&chunkA, bytes + at, Width);
      std::memcpy(&chunkB, bytes + at + Width, Width);
      // A match is all ones; unsigned lanes wrap, so subtracting it adds one.
      const Matches matchA = chunkA == newline, matchB = chunkB == newline;
      sumsA -= (Lanes)matchA;
      sumsB -= (Lanes)matchB;
    }
    for (size_t lane = 0; lane < Width; ++lane) count += sumsA[lane] + sumsB[lane];
  }
  for (; at < size; ++at) count += bytes[at] == '\n';
  return count;
}

LineReader::~LineReader() {
  Close();
}

bool LineReader::Open(std::string_view name) {
  Close();
  error_ = 0;
  eof_ = false;
  start_ = end_ = 0;
  const std::string used = FileRoutineName(name);
  if (used.empty()) {
    error_ = DosFileNotFound;
    return false;
  }
  fd_ = SysOpenRead(used);
  if (fd_ < 0) {
    error_ = OpenError(used, errno);
    return false;
  }
  bool folder = false;
  int64_t size = 0;
  if (!SysFileInfo(fd_, folder, size) || folder) {
    error_ = DosAccessDenied;
    Close();
    return false;
  }
  // A page-aligned buffer lets the kernel copy whole pages into it, markedly faster.
  if (!buffer_) buffer_.reset(static_cast<char*>(SysAlignedAlloc(PageSize, LineReaderBlockSize)));
  if (!buffer_) {
    error_ = DosGeneralFailure;
    Close();
    return false;
  }
  return true;
}

void LineReader::Close() {
  if (fd_ >= 0) SysClose(fd_);
  fd_ = -1;
  eof_ = true;
  start_ = end_ = 0;
}

bool LineReader::Fill() {
  start_ = end_ = 0;
  if (eof_ || fd_ < 0) return false;
  for (;;) {
    const int64_t got = SysRead(fd_, buffer_.get(), LineReaderBlockSize);
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = DosErrorFromErrno(errno);
    eof_ = true;
    return false;
  }
}

bool LineReader::ReadLine(std::string& line) {
  line.clear();
  bool started = false;
  for (;;) {
    if (start_ == end_ && !Fill()) return started && error_ == 0;
    started = true;
    const char* begin = buffer_.get() + start_;
    const size_t available = end_ - start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', available));
    if (newline == nullptr) {
      line.append(begin, available);
      start_ = end_;
      continue;
    }
    line.append(begin, static_cast<size_t>(newline - begin));
    start_ += static_cast<size_t>(newline - begin) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
}

bool LineReader::SkipLines(uint64_t count) {
  bool midLine = false;  // bytes of an unfinished line have been passed over
  while (count > 0) {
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

bool LineReader::CountLines(uint64_t& lines, const std::function<void(uint64_t)>& progress) {
  lines = 0;
  bool midLine = false;
  while (start_ != end_ || Fill()) {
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
