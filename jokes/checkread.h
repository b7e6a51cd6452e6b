// The check's readers of the database: the line cursor that the one pass over a chunk reads
// through, with what it gathers of each line, and the page reader that reads jokes again.
// Every read starts on a page of the file: the kernel's copy is several times slower when
// the pages it copies from and to are not in step.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "jokehash.h"
#include "rangefile.h"

// Small enough that a block stays in the processor's cache while its lines are looked at.
constexpr size_t BlockSize = 128 * 1024;
constexpr uint64_t PageSize = 4096;

inline uint64_t AlignedDown(uint64_t offset) {
  return offset / PageSize * PageSize;
}

// A block of BlockSize bytes on a page of its own.
constexpr std::align_val_t PageAlignment{PageSize};
struct FreeBlock {
  void operator()(char* bytes) const { ::operator delete[](bytes, PageAlignment); }
};
using Block = std::unique_ptr<char[], FreeBlock>;
inline Block NewBlock() {
  return Block(static_cast<char*>(::operator new[](BlockSize, PageAlignment)));
}

// A streaming UTF-8 validator: bytes fed one by one, in pieces of any size.
struct Utf8State {
  int need = 0;
  uint32_t cp = 0, least = 0;
  bool bad = false;

  void Feed(uint8_t byte) {
    if (bad) return;
    if (need > 0) {
      if ((byte & 0xC0) != 0x80) {
        bad = true;
        return;
      }
      cp = (cp << 6) | (byte & 0x3Fu);
      if (--need == 0 && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        bad = true;
      return;
    }
    if (byte < 0x80) return;
    if (byte >= 0xC2 && byte <= 0xDF) {
      need = 1, cp = byte & 0x1Fu, least = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      need = 2, cp = byte & 0x0Fu, least = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      need = 3, cp = byte & 0x07u, least = 0x10000;
    } else {
      bad = true;
    }
  }
  bool Valid() const { return !bad && need == 0; }
};

// What one line holds, gathered over its pieces. Lines of plain printable ASCII take the
// fast path (a hash and a word test); the rest are looked at byte by byte.
struct LineFacts {
  LineHasher hasher;
  uint64_t length = 0;
  bool special = false;  // some byte is a control, 127 or non-ASCII
  bool ended = false;    // a line end follows
  uint64_t controls = 0, firstControl = 0;
  uint8_t firstControlByte = 0;
  uint64_t crs = 0, firstCr = 0;
  bool nonAscii = false;
  Utf8State utf8;

  // Back to an empty line; the byte details are only read when special is set.
  void Reset() {
    hasher = LineHasher();
    length = 0;
    special = ended = false;
  }

  // Whole words of plain bytes at the start of the line or after other whole words.
  void FeedPlainWords(const char* bytes, size_t words) {
    hasher.AddWords(bytes, words);
    length += 8 * words;
  }

  // The first size (below eight) bytes of a word, plain, after whole words.
  void FeedPlainTail(uint64_t word, size_t size) {
    hasher.AddTail(word, size);
    length += size;
  }

  void Feed(const char* bytes, size_t size);

 private:
  void ResetDetails();
  void LookAtBytes(const char* bytes, size_t size);
};

#ifdef __SSE2__
// A bit for each of the 64 bytes that is special: below 32 or above 126, as signed bytes
// below 32 or 127. Called, not built in: the line loops around it keep their registers
// (measured faster).
[[gnu::noinline]] inline uint64_t SpecialMask64(const char* bytes) {
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  const auto part = [&](int index) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * index));
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(chunk, space), _mm_cmpeq_epi8(chunk, del));
    return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(special))} << (16 * index);
  };
  return part(0) | part(1) | part(2) | part(3);
}
#endif

// The plain bytes from begin on: the number before the first special one (found set), or,
// when none is among the whole words up to end, the bytes of those words. Sixty-four bytes
// a step where the processor has SSE2, so the usual line is one step. Built into its
// callers, which take it for every line.
[[gnu::always_inline]] inline size_t PlainBytes(const char* begin, const char* end, bool& found) {
  const char* at = begin;
  found = true;
#ifdef __SSE2__
  for (; end - at >= 64; at += 64) {
    if (const uint64_t special = SpecialMask64(at); special != 0)
      return static_cast<size_t>(at - begin) + static_cast<size_t>(std::countr_zero(special));
  }
#endif
  for (; end - at >= 8; at += 8) {
    if (const uint64_t special = LineHasher::SpecialBytes(LoadLittle(at)); special != 0)
      return static_cast<size_t>(at - begin) + static_cast<size_t>(std::countr_zero(special) / 8);
  }
  found = false;
  return static_cast<size_t>(at - begin);
}

// The line end that starts at stop, before end: 1 for LF, 2 for CR LF, 0 for none.
inline size_t LineEndAt(const char* stop, const char* end) {
  return *stop == '\n' ? 1 : (*stop == '\r' && stop + 1 < end && stop[1] == '\n') ? 2 : 0;
}

// Reads the lines of a file from any offset through one block buffer.
class LineCursor {
 public:
  // buffer: BlockSize bytes of room.
  LineCursor(const RangeFile& file, uint64_t offset, char* buffer)
      : file_(file), buffer_(buffer), offset_(offset) {}

  // The file offset of the next line.
  uint64_t position() const { return offset_ + at_; }
  bool failed() const { return failed_; }

  // Moves to the start of the first line that begins at or after the cursor's offset: past
  // the line end before it. False when no line begins there.
  bool SkipToLineStart();

  // Reads the plain lines (printable ASCII ended by LF or CR LF) that lie whole in the
  // buffer from here on, each one hashed with the hasher's state in registers, and hands
  // each to take(start, length, hash). It stops before the first line that starts at or
  // after limit, is not plain or goes on past the buffer: NextLine reads that one.
  template <typename Take>
  void PlainLines(uint64_t limit, const LineHasher& fresh, Take take) {
    const char* const end = buffer_ + have_;
    const char* at = buffer_ + at_;
    // Worked out once, not from the members at every line (the stores of take could change
    // those, for all the compiler knows): the byte before which the lines that start before
    // limit start, and what turns a line's place in the buffer into its offset in the file.
    const char* const before =
        buffer_ + std::min<uint64_t>(limit > offset_ ? limit - offset_ : 0, have_);
    const uint64_t fileOffset = offset_ - reinterpret_cast<uintptr_t>(buffer_);
    while (at < before) {
      const uint64_t start = fileOffset + reinterpret_cast<uintptr_t>(at);
      bool found = false;
      const size_t plain = PlainBytes(at, end, found);
      if (!found) break;
      const char* const stop = at + plain;
      const size_t ending = LineEndAt(stop, end);
      if (ending == 0) break;
      LineHasher hasher = fresh;
      hasher.AddWords(at, plain / 8);
      hasher.AddTail(LoadLittle(at + plain / 8 * 8), plain % 8);
      take(start, plain, hasher.Finish());
      at = stop + ending;
    }
    at_ = static_cast<size_t>(at - buffer_);
  }

  // Reads the next line into facts; false when no line begins here (or a read failed).
  bool NextLine(LineFacts& facts);

 private:
  bool PlainLine(LineFacts& facts);
  bool Refill();
  bool LoadAt(uint64_t position);

  const RangeFile& file_;
  char* buffer_;
  uint64_t offset_;
  size_t at_ = 0, have_ = 0;
  bool failed_ = false;
};

// Reads a file forward from any offset through a block of its caller's, each read starting
// on a page of the file; the bytes of the first page before the offset are passed over.
// After a seek the reads start small and grow as the reading goes on: a joke read again is
// a few dozen bytes, and copying a whole block for it would cost ten times more.
class PageReader {
 public:
  // block: size bytes of room, a whole number of pages, on a page.
  PageReader(const RangeFile& file, char* block, size_t size)
      : file_(file), block_(block), size_(size) {}

  // The next byte read is the one at offset; a seek within the block reads nothing.
  void Seek(uint64_t offset) {
    if (offset >= offset_ && offset - offset_ < have_) {
      at_ = static_cast<size_t>(offset - offset_);
      return;
    }
    skip_ = offset % PageSize;
    offset_ = offset - skip_;
    at_ = have_ = 0;
    wanted_ = PageSize;
  }
  // The bytes read and not yet taken; none once the block has been used up.
  const char* next() const { return block_ + at_; }
  size_t left() const { return have_ - at_; }
  void Take(size_t count) { at_ += count; }
  // Reads the next block; false at the end of the file or on a read error.
  bool Refill();

 private:
  const RangeFile& file_;
  char* block_;
  size_t size_;
  uint64_t offset_ = 0;  // of the block in the file, on a page
  uint64_t skip_ = 0;    // bytes of the next block before the one sought
  size_t at_ = 0, have_ = 0;
  size_t wanted_ = PageSize;  // the next read's size
};
