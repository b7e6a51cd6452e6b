// The database check. The file is cut into chunks that a pool of threads shares, and read
// once: every line's rules are checked and its hash is put aside. Once every chunk knows
// the number of its first line, the hashes are paired into the jokes' keys, from which the
// repeats are found (see the partitions below). Jokes that share a key are compared by
// their texts, read again from the file, before any is reported.
#include "check.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "doserror.h"
#include "jokedb.h"
#include "jokehash.h"
#include "linereader.h"
#include "rangefile.h"
#include "settings.h"
#include "sysfile.h"

namespace {

// Small enough that a block stays in the processor's cache while its lines are looked at.
constexpr size_t BlockSize = 128 * 1024;
// Reads start on a page of the file: the kernel's copy is several times slower when the
// pages it copies from and to are not in step.
constexpr uint64_t PageSize = 4096;

uint64_t AlignedDown(uint64_t offset) {
  return offset / PageSize * PageSize;
}

// A block of BlockSize bytes on a page of its own, for the same reason.
constexpr std::align_val_t PageAlignment{PageSize};
struct FreeBlock {
  void operator()(char* bytes) const { ::operator delete[](bytes, PageAlignment); }
};
using Block = std::unique_ptr<char[], FreeBlock>;
Block NewBlock() {
  return Block(static_cast<char*>(::operator new[](BlockSize, PageAlignment)));
}
// Below this a chunk is not worth a thread of its own; above the largest, a thread's
// scratch (a chunk's hashes and keys) would grow with the file.
constexpr uint64_t SmallestChunk = 2 * 1024 * 1024;
constexpr uint64_t LargestChunk = 8 * 1024 * 1024;
constexpr unsigned MostThreads = 16;

// The problems of one line, in the order they are listed for it.
enum Kind : uint8_t { Blank, Control, LoneCr, Utf8, Long, NoLineEnd, OddLines, Repeat };

// A problem found by a thread, kept small; its text is made only when it is listed.
struct Problem {
  uint64_t line;  // 1-based
  Kind kind;
  uint8_t byte;    // Control: the first control byte
  uint64_t where;  // Control, LoneCr: its column; Long: the length; Repeat: the earlier joke
  uint64_t count;  // Control, LoneCr: how many in the line
};

bool operator<(const Problem& a, const Problem& b) {
  return a.line != b.line ? a.line < b.line : a.kind < b.kind;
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

  void Feed(const char* bytes, size_t size) {
    if (special) {
      LookAtBytes(bytes, size);
      hasher.Add(bytes, size);
    } else if (hasher.AddAndLookForSpecial(bytes, size)) {
      special = true;
      ResetDetails();
      LookAtBytes(bytes, size);
    }
    length += size;
  }

 private:
  void ResetDetails() {
    controls = firstControl = crs = firstCr = 0;
    firstControlByte = 0;
    nonAscii = false;
    utf8 = Utf8State();
  }

  // The slow path; the pieces before the first special one held plain ASCII only, so
  // starting here loses nothing.
  void LookAtBytes(const char* bytes, size_t size) {
    for (size_t at = 0; at < size; ++at) {
      const auto byte = static_cast<uint8_t>(bytes[at]);
      const uint64_t column = length + at + 1;
      if (byte == '\r') {
        if (crs++ == 0) firstCr = column;
      } else if (byte < 0x20 || byte == 0x7F) {
        if (controls++ == 0) firstControl = column, firstControlByte = byte;
      }
      if (byte >= 0x80) nonAscii = true;
      utf8.Feed(byte);
    }
  }
};

#ifdef __SSE2__
// A bit for each of the 64 bytes that is special: below 32 or above 126, as signed bytes
// below 32 or 127.
uint64_t SpecialMask64(const char* bytes) {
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
  bool SkipToLineStart() {
    if (offset_ == 0) return true;
    // The line starts here when the byte before it is a line end.
    if (!LoadAt(offset_ - 1)) return false;
    for (;;) {
      if (at_ == have_ && !Refill()) return false;
      const char* begin = buffer_ + at_;
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', have_ - at_));
      if (newline != nullptr) {
        at_ += static_cast<size_t>(newline - begin) + 1;
        return true;
      }
      at_ = have_;
    }
  }

  // Reads the plain lines (printable ASCII ended by LF or CR LF) that lie whole in the
  // buffer from here on, each one hashed with the hasher's state in registers, and hands
  // each to take(start, length, hash). It stops before the first line that starts at or
  // after limit, is not plain or goes on past the buffer: NextLine reads that one.
  template <typename Take>
  void PlainLines(uint64_t limit, const LineHasher& fresh, Take take) {
    const char* const end = buffer_ + have_;
    const char* at = buffer_ + at_;
    for (uint64_t start; (start = offset_ + static_cast<size_t>(at - buffer_)) < limit;) {
      bool found = false;
      const size_t plain = PlainBytes(at, end, found);
      if (!found) break;
      const char* const stop = at + plain;
      const size_t ending = *stop == '\n'                                          ? 1
                            : (*stop == '\r' && stop + 1 < end && stop[1] == '\n') ? 2
                                                                                   : 0;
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
  bool NextLine(LineFacts& facts) {
    facts.Reset();
    if (at_ == have_ && !Refill()) return false;
    if (PlainLine(facts)) return true;
    bool any = true, heldCr = false;
    for (;;) {
      if (at_ == have_ && !Refill()) {
        if (!any || failed_) return false;
        if (heldCr) facts.Feed("\r", 1);  // a CR at the very end is no line end
        return true;
      }
      any = true;
      const char* begin = buffer_ + at_;
      const size_t available = have_ - at_;
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', available));
      if (newline != nullptr) {
        const size_t size = static_cast<size_t>(newline - begin);
        if (!(heldCr && size == 0)) {
          if (heldCr) facts.Feed("\r", 1);
          facts.Feed(begin, size > 0 && begin[size - 1] == '\r' ? size - 1 : size);
        }
        at_ += size + 1;
        facts.ended = true;
        return true;
      }
      // The line goes on past the buffer; a CR at its end may be the start of a CR LF.
      if (heldCr) facts.Feed("\r", 1);
      heldCr = begin[available - 1] == '\r';
      facts.Feed(begin, heldCr ? available - 1 : available);
      at_ = have_;
    }
  }

 private:
  // The fast path of the usual line, plain printable ASCII ended by LF or CR LF within the
  // buffer: eight bytes at a time, one test finding the line end and any special byte
  // together. True when it read the whole line; otherwise it stops at the first special
  // byte (or near the buffer's end), having fed what it passed, and NextLine goes on.
  bool PlainLine(LineFacts& facts) {
    const char* const begin = buffer_ + at_;
    const char* const end = buffer_ + have_;
    bool found = false;
    // Found first, then hashed: the hash's multiplications then run without a branch
    // between them.
    const size_t plain = PlainBytes(begin, end, found);
    const char* at = begin + plain / 8 * 8;
    facts.FeedPlainWords(begin, plain / 8);
    if (found) {
      facts.FeedPlainTail(LoadLittle(at), plain % 8);
      at = begin + plain;
      const size_t ending = *at == '\n'                                      ? 1
                            : (*at == '\r' && at + 1 < end && at[1] == '\n') ? 2
                                                                             : 0;
      if (ending > 0) {
        at_ = static_cast<size_t>(at - buffer_) + ending;
        facts.ended = true;
        return true;
      }
    }
    at_ = static_cast<size_t>(at - buffer_);
    return false;
  }

  bool Refill() {
    offset_ += have_;
    at_ = have_ = 0;
    if (offset_ >= file_.size()) return false;
    const size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(BlockSize, file_.size() - offset_));
    const int64_t got = file_.ReadAt(offset_, buffer_, wanted);
    if (got <= 0) {
      failed_ = true;  // a read error, or the file got shorter
      return false;
    }
    have_ = static_cast<size_t>(got);
    return true;
  }

  // Fills the buffer from the page that holds the byte at position, the cursor on that
  // byte: every read then starts on a page, which the kernel copies several times faster
  // than one that starts a byte before a page's end.
  bool LoadAt(uint64_t position) {
    offset_ = AlignedDown(position);
    have_ = 0;
    if (!Refill()) return false;
    at_ = static_cast<size_t>(position - offset_);
    if (at_ < have_) return true;
    failed_ = true;  // the file got shorter
    return false;
  }

  const RangeFile& file_;
  char* buffer_;
  uint64_t offset_;
  size_t at_ = 0, have_ = 0;
  bool failed_ = false;
};

// The repeat search runs in two steps, so that no step jumps about in a large table: each
// chunk's keys are ordered into partitions by the keys' top bits; then each partition,
// small enough for the processor's cache, is searched on its own.
constexpr unsigned PartitionBits = 10;
constexpr size_t Partitions = size_t{1} << PartitionBits;

// What the search keeps of every line and every joke is kept small: the memory it takes
// for a large file is fresh from the system, which clears every page of it first, and on
// a busy machine that costs as much as the reading. A line's hash is kept in its low 40
// bits (five bytes), a joke's key in 48 bits: two jokes share a key by chance once in 2^48
// times (2^40 when their questions are the same), and then their texts are compared.
constexpr size_t StoredHashBytes = 5;
constexpr unsigned KeyBits = 48;
constexpr uint64_t KeyMask = (uint64_t{1} << KeyBits) - 1;

// Eight bytes as the first byte lowest, as LoadLittle reads them.
void StoreLittle(char* bytes, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, 8);
}

// A chunk's line hashes as the arena keeps them: the low four bytes of each in one array,
// the fifth bytes in a second one after it, so that every store and load is of a whole
// number, where a processor (or its emulator) is fastest.
class StoredHashes {
 public:
  static constexpr size_t Bytes(size_t count) { return StoredHashBytes * count; }

  // bytes: Bytes(count) bytes of room, on a four-byte boundary.
  StoredHashes(char* bytes, size_t count) : bytes_(bytes), count_(count) {}

  void Store(const uint64_t* hashes) const {
    for (size_t i = 0; i < count_; ++i) {
      const auto low = static_cast<uint32_t>(hashes[i]);
      std::memcpy(bytes_ + 4 * i, &low, 4);
      bytes_[4 * count_ + i] = static_cast<char>(hashes[i] >> 32);
    }
  }
  uint64_t operator[](size_t index) const {
    uint32_t low;
    std::memcpy(&low, bytes_ + 4 * index, 4);
    return low | uint64_t{static_cast<uint8_t>(bytes_[4 * count_ + index])} << 32;
  }

 private:
  char* bytes_;
  size_t count_;
};
static_assert(StoredHashBytes == 5);

// A joke's key and number, packed in 10 bytes, as the chunks keep them: the key in the
// low six bytes of the first word, the number in the four bytes from the seventh on.
struct StoredKey {
  char bytes[10];

  StoredKey() = default;  // as a table's empty slot: cleared, joke 0
  StoredKey(uint64_t key, uint32_t joke) {
    StoreLittle(bytes, key);
    if constexpr (std::endian::native == std::endian::big) joke = __builtin_bswap32(joke);
    std::memcpy(bytes + 6, &joke, 4);
  }
  uint64_t key() const { return LoadLittle(bytes) & KeyMask; }
  uint32_t joke() const {
    uint32_t joke;
    std::memcpy(&joke, bytes + 6, 4);
    if constexpr (std::endian::native == std::endian::big) joke = __builtin_bswap32(joke);
    return joke;
  }
  size_t partition() const { return static_cast<size_t>(key() >> (KeyBits - PartitionBits)); }
};
static_assert(sizeof(StoredKey) == 10);

// A joke whose key an earlier joke has: its number and the earliest joke with the key.
struct RepeatSeen {
  uint32_t joke, earlier;
};

// The offset of every LinesPerMark-th line of a chunk, counted from the chunk's first line,
// is kept, so any joke's text can be read again from the file by passing over a few lines.
constexpr uint64_t LinesPerMark = 64;

// A share of the file, read by one thread.
struct Chunk {
  uint64_t begin = 0, end = 0;  // owns the lines that start in [begin, end)
  uint64_t lines = 0;           // the lines that start there
  // The 0-based number of its first line, known once every chunk before it is read; till
  // then its problems' lines are counted from its own first line.
  uint64_t firstLine = 0;
  std::vector<Problem> problems;  // its first listLimit problems
  uint64_t problemCount = 0;
  // With repeats looked for: each line's hash (as StoredHashes), until they are paired into
  // the keys of the jokes whose questions start in the chunk, once its first line number
  // is known; the keys then take the hashes' place. And every LinesPerMark-th line's offset.
  char* hashes = nullptr;
  size_t hashCount = 0;
  std::vector<uint64_t> marks;
  StoredKey* keys = nullptr;
  size_t keyCount = 0;
  std::vector<uint32_t> partitionStart;  // of each partition in keys, and their end
  bool failed = false;

  // The keys of one partition: [first, second) in keys.
  std::pair<size_t, size_t> Partition(size_t partition) const {
    if (partitionStart.empty()) return {0, 0};
    return {partitionStart[partition], partitionStart[partition + 1]};
  }
};

// Where the lines of the chunks begin, for reading jokes again.
class LineMarks {
 public:
  explicit LineMarks(const std::vector<Chunk>& chunks) : chunks_(chunks) {}

  // The offset of a line at or before the given one, and the lines from there to it.
  void Find(uint64_t line, uint64_t& offset, uint64_t& before) const {
    // The last chunk whose first line is at or before it: a chunk without lines of its own
    // shares its number with the next.
    auto holder = std::upper_bound(
        chunks_.begin(), chunks_.end(), line,
        [](uint64_t wanted, const Chunk& chunk) { return wanted < chunk.firstLine; });
    --holder;
    const uint64_t within = line - holder->firstLine;
    offset = holder->marks[static_cast<size_t>(within / LinesPerMark)];
    before = within % LinesPerMark;
  }

 private:
  const std::vector<Chunk>& chunks_;
};

// Room for the chunks' line hashes, which their keys then take over: large blocks, taken
// as the threads need them and let go together; in large pages for a large file, so its
// threads meet a few dozen page faults, not tens of thousands.
class HashArena {
 public:
  explicit HashArena(bool largePages) : largePages_(largePages) {}

  // Room for that many hashes in a row, and for the keys of that many lines, which take at
  // most StoredKey's 10 bytes for every two lines and one more.
  char* Take(size_t hashes) {
    constexpr size_t BlockBytes = 32u << 20;
    static_assert(sizeof(StoredKey) <= 2 * StoredHashBytes);
    const size_t bytes = (StoredHashes::Bytes(hashes) + sizeof(StoredKey) + 7) / 8 * 8;
    const std::lock_guard<std::mutex> guard(lock_);
    if (room_ < bytes) {
      const size_t size =
          (std::max(bytes, BlockBytes) + LargePageSize - 1) / LargePageSize * LargePageSize;
      Block block(static_cast<char*>(SysAlignedAlloc(LargePageSize, size)));
      if (!block) throw std::bad_alloc();
      if (largePages_) SysPreferLargePages(block.get(), size);
      next_ = block.get();
      room_ = size;
      blocks_.push_back(std::move(block));
    }
    char* const at = next_;
    next_ += bytes;
    room_ -= bytes;
    return at;
  }

 private:
  struct Free {
    void operator()(char* block) const { SysAlignedFree(block); }
  };
  using Block = std::unique_ptr<char[], Free>;
  const bool largePages_;
  std::mutex lock_;
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  size_t room_ = 0;
};

// Reads a chunk's lines once: their problems, and with repeats looked for, their hashes
// and marks.
class ChunkChecker {
 public:
  // arena: where the hashes are kept; none when repeats are not looked for.
  ChunkChecker(const RangeFile& file, Chunk& chunk, const CheckOptions& options, HashArena* arena)
      : file_(file), chunk_(chunk), listLimit_(options.listLimit), arena_(arena) {}

  // buffer: BlockSize bytes of room; hashes: the thread's own array, reused from chunk to
  // chunk, from which the chunk's hashes are then stored in one run of their size.
  void Run(char* buffer, std::vector<uint64_t>& hashes) {
    LineCursor cursor(file_, chunk_.begin, buffer);
    if (!cursor.SkipToLineStart()) {
      chunk_.failed = cursor.failed();
      return;
    }
    hashes.clear();
    const bool keep = arena_ != nullptr;
    uint64_t line = 0;  // within the chunk
    auto kept = [&](uint64_t start, uint64_t hash) {
      if (line % LinesPerMark == 0) chunk_.marks.push_back(start);
      hashes.push_back(hash);
    };
    const LineHasher fresh;
    LineFacts facts;
    for (;;) {
      cursor.PlainLines(chunk_.end, fresh, [&](uint64_t start, size_t length, uint64_t hash) {
        if (length == 0) {
          Add(line, Blank);
        } else if (length > LongestShownLine) {
          Add(line, Long, length);
        }
        if (keep) kept(start, hash);
        ++line;
      });
      const uint64_t start = cursor.position();
      if (start >= chunk_.end || !cursor.NextLine(facts)) break;
      CheckLine(line, facts);
      if (keep) kept(start, facts.hasher.Finish());
      ++line;
    }
    chunk_.lines = line;
    chunk_.failed = cursor.failed();
    if (arena_ != nullptr && !hashes.empty()) {
      chunk_.hashes = arena_->Take(hashes.size());
      chunk_.hashCount = hashes.size();
      StoredHashes(chunk_.hashes, hashes.size()).Store(hashes.data());
    }
  }

 private:
  void Add(uint64_t line, Kind kind, uint64_t where = 0, uint64_t count = 0, uint8_t byte = 0) {
    ++chunk_.problemCount;
    // The lines of a chunk come in order, so its first problems are the ones to keep.
    if (chunk_.problems.size() < listLimit_)
      chunk_.problems.push_back(Problem{line + 1, kind, byte, where, count});
  }

  void CheckLine(uint64_t line, const LineFacts& facts) {
    if (facts.length == 0) Add(line, Blank);
    if (facts.special) {
      if (facts.controls > 0)
        Add(line, Control, facts.firstControl, facts.controls, facts.firstControlByte);
      if (facts.crs > 0) Add(line, LoneCr, facts.firstCr, facts.crs);
      if (facts.nonAscii && facts.utf8.Valid()) Add(line, Utf8);
    }
    if (facts.length > LongestShownLine) Add(line, Long, facts.length);
  }

  const RangeFile& file_;
  Chunk& chunk_;
  size_t listLimit_;
  HashArena* arena_;
};

// Pairs a chunk's line hashes into its jokes' keys once its first line number is known:
// lines 2k and 2k+1 (0-based) make joke k+1. The keys then take the hashes' place
// ordered into their partitions, each in line order, through the thread's own scratch
// array, reused from chunk to chunk. answer: the hash of the line after the chunk's last,
// if any.
void MakeKeys(Chunk& chunk, std::optional<uint64_t> answer, uint64_t keyMask) {
  if (chunk.hashes == nullptr) return;  // no line starts in it
  thread_local std::vector<StoredKey> made;
  made.clear();
  const size_t count = chunk.hashCount;
  const StoredHashes hashes(chunk.hashes, count);
  for (size_t line = static_cast<size_t>(chunk.firstLine % 2); line < count; line += 2) {
    const bool last = line + 1 == count;
    if (last && !answer) break;
    const uint64_t key = JokeKey(hashes[line], last ? answer.value() : hashes[line + 1]) & keyMask;
    made.emplace_back(key, static_cast<uint32_t>((chunk.firstLine + line) / 2 + 1));
  }
  std::array<uint32_t, Partitions> counts{};
  for (const StoredKey& key : made) ++counts[key.partition()];
  chunk.partitionStart.assign(Partitions + 1, 0);
  for (size_t p = 0; p < Partitions; ++p)
    chunk.partitionStart[p + 1] = chunk.partitionStart[p] + counts[p];
  std::array<uint32_t, Partitions> next{};
  std::copy(chunk.partitionStart.begin(), chunk.partitionStart.end() - 1, next.begin());
  // The arena gave the hashes room for the keys too (HashArena::Take).
  chunk.keys = static_cast<StoredKey*>(static_cast<void*>(chunk.hashes));
  chunk.hashes = nullptr;
  for (const StoredKey& key : made) ::new (&chunk.keys[next[key.partition()]++]) StoredKey(key);
  chunk.keyCount = made.size();
}

// The number of threads that share the work.
unsigned Workers(const CheckOptions& options) {
  if (options.threads != 0) return options.threads;
  const unsigned usable = UsableProcessors();
  return std::clamp(usable != 0 ? usable : std::thread::hardware_concurrency(), 1u, MostThreads);
}

// Runs work(item, buffer) for every item on up to `workers` threads (one of them this one),
// each thread with a block buffer of its own. A thread that cannot be started leaves its
// share to the others; the first exception of any thread (no memory for its buffer or its
// keys) stops them all and is thrown here, after every thread has ended.
template <typename Work>
void InWorkers(unsigned workers, size_t items, Work work,
               const std::function<void()>& workerStarts = nullptr) {
  std::atomic<size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto worker = [&] {
    try {
      const Block buffer = NewBlock();
      if (workerStarts) workerStarts();
      for (size_t item; (item = next++) < items;) work(item, buffer.get());
    } catch (...) {
      next = items;
      const std::lock_guard<std::mutex> guard(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  try {
    threads.reserve(workers);
    for (size_t i = 1; i < std::min<size_t>(workers, items); ++i) threads.emplace_back(worker);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there are do the work.
  } catch (const std::bad_alloc&) {
  }
  worker();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// Threads for the repeat search: one for a small database, where starting more costs more
// than it saves.
unsigned RepeatWorkers(const CheckOptions& options, uint64_t jokes) {
  constexpr uint64_t JokesPerWorker = 256 * 1024;
  return static_cast<unsigned>(std::min<uint64_t>(Workers(options), 1 + jokes / JokesPerWorker));
}

std::vector<Chunk> CutIntoChunks(uint64_t size, const CheckOptions& options) {
  const unsigned threads = Workers(options);
  uint64_t chunkBytes = options.chunkBytes;
  if (chunkBytes == 0) {
    // Several chunks per thread, so a thread the system holds back leaves its share to
    // the others.
    constexpr uint64_t ChunksPerThread = 32;
    chunkBytes = std::clamp<uint64_t>(size / (uint64_t{threads} * ChunksPerThread), SmallestChunk,
                                      LargestChunk);
    // Whole blocks, so that every read of the file starts on a page.
    chunkBytes = (chunkBytes + BlockSize - 1) / BlockSize * BlockSize;
  }
  std::vector<Chunk> chunks;
  for (uint64_t begin = 0; begin < size || chunks.empty(); begin += chunkBytes) {
    Chunk chunk;
    chunk.begin = begin;
    chunk.end = std::min(size, begin + chunkBytes);
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

// The keys of one partition seen so far: open addressing, linear probing, sized once for
// the partition's keys (at most half full). Its room is the thread's own, reused from
// partition to partition, so a table costs one clearing, not an allocation and its page
// faults; a thread holds one table at a time.
class KeyTable {
 public:
  explicit KeyTable(size_t keys) {
    std::vector<StoredKey>& room = Room();
    room.resize(std::bit_ceil(std::max<size_t>(16, 2 * keys)));
    std::memset(static_cast<void*>(room.data()), 0, room.size() * sizeof(StoredKey));
    slots_ = room.data();
    mask_ = room.size() - 1;
  }  // joke 0: empty

  // Enters the joke's key; the joke first seen with it, or 0 when the key is new.
  uint32_t Enter(const StoredKey& key) {
    StoredKey& slot = Find(key.key());
    if (const uint32_t first = slot.joke(); first != 0) return first;
    slot = key;
    return 0;
  }
  // Asks the processor for the slot where the key's search begins, a few keys ahead of
  // its Enter: the table is larger than the nearest cache.
  void Prefetch(uint64_t key) const { __builtin_prefetch(&slots_[Home(key)]); }

 private:
  static std::vector<StoredKey>& Room() {
    thread_local std::vector<StoredKey> room;
    return room;
  }
  size_t Home(uint64_t key) const { return static_cast<size_t>(key ^ key >> 32) & mask_; }
  StoredKey& Find(uint64_t key) const {
    for (size_t at = Home(key);; at = (at + 1) & mask_) {
      if (slots_[at].joke() == 0 || slots_[at].key() == key) return slots_[at];
    }
  }

  StoredKey* slots_;
  size_t mask_;
};

// The lines of jokes read again from the file as the check reads them: a line without its
// line end (LF, or CR LF), a CR at the very end of the file kept.
class JokeText {
 public:
  JokeText(const RangeFile& file, const LineMarks& marks, uint32_t joke) : file_(file) {
    uint64_t mark = 0, before = 0;
    marks.Find(2 * (uint64_t{joke} - 1), mark, before);
    skip_ = mark % PageSize;
    offset_ = mark - skip_;
    for (; before > 0; --before)
      while (Next() >= 0) {
      }
  }
  // The next byte of the line, LineEnd after its last one, or NoMore (file end, read error).
  static constexpr int LineEnd = -1, NoMore = -2;
  int Next() {
    if (ended_) return NoMore;
    const int byte = Take();
    if (byte == '\n') return LineEnd;
    if (byte < 0) {
      ended_ = true;
      return LineEnd;  // a last line without a line end
    }
    if (byte == '\r' && Peek() == '\n') {
      Take();
      return LineEnd;
    }
    return byte;
  }

 private:
  int Peek() {
    if (at_ == have_ && !Refill()) return -1;
    return static_cast<unsigned char>(block_[at_]);
  }
  int Take() {
    const int byte = Peek();
    if (byte >= 0) ++at_;
    return byte;
  }
  // From a page of the file on, the bytes before the joke passed over once.
  bool Refill() {
    offset_ += have_;
    at_ = have_ = 0;
    const int64_t got = file_.ReadAt(offset_, block_, sizeof block_);
    if (got <= 0 || static_cast<uint64_t>(got) <= skip_) return false;
    have_ = static_cast<size_t>(got);
    at_ = static_cast<size_t>(std::exchange(skip_, 0));
    return true;
  }

  const RangeFile& file_;
  alignas(PageSize) char block_[PageSize];
  uint64_t offset_ = 0;  // of the block in the file, on a page
  uint64_t skip_ = 0;    // bytes of the first block before the joke
  size_t at_ = 0, have_ = 0;
  bool ended_ = false;
};

// True when the two jokes' questions and answers are the same bytes.
bool SameJokeText(const RangeFile& file, const LineMarks& marks, uint32_t a, uint32_t b) {
  JokeText first(file, marks, a), second(file, marks, b);
  for (int lines = 0; lines < 2;) {
    const int byte = first.Next();
    if (byte != second.Next() || byte == JokeText::NoMore) return false;
    if (byte == JokeText::LineEnd) ++lines;
  }
  return true;
}

// Reads jokes again from the file as the check reads them, their question and answer
// joined by a line feed: forward from where the last one ended when the next is near,
// else from the nearest kept offset.
class JokeWalker {
 public:
  // Texts longer than this are compared as they stream instead (SameJokeText).
  static constexpr size_t Longest = 64 * 1024;

  JokeWalker(const RangeFile& file, const LineMarks& marks)
      : file_(file), marks_(marks), block_(NewBlock()) {}

  // False when the joke cannot be read or is longer than Longest.
  bool Read(uint32_t joke, std::string& text) {
    const uint64_t question = 2 * (uint64_t{joke} - 1);
    if (question < next_ || question - next_ > 2 * LinesPerMark) Seek(question);
    for (; next_ < question; ++next_)
      if (!SkipLine()) return Lost();
    text.clear();
    if (!TakeLine(text)) return Lost();
    text += '\n';
    if (!TakeLine(text)) return Lost();
    next_ += 2;
    return true;
  }

 private:
  void Seek(uint64_t line) {
    uint64_t mark = 0, before = 0;
    marks_.Find(line, mark, before);
    skip_ = mark % PageSize;
    offset_ = mark - skip_;
    at_ = have_ = 0;
    next_ = line - before;
  }
  bool Lost() {
    next_ = UINT64_MAX;  // the next read seeks
    return false;
  }
  // From a page of the file on, as JokeText's.
  bool Refill() {
    offset_ += have_;
    at_ = have_ = 0;
    const int64_t got = file_.ReadAt(offset_, block_.get(), BlockSize);
    if (got <= 0 || static_cast<uint64_t>(got) <= skip_) return false;
    have_ = static_cast<size_t>(got);
    at_ = static_cast<size_t>(std::exchange(skip_, 0));
    return true;
  }
  bool SkipLine() {
    bool any = false;
    for (;;) {
      if (at_ == have_ && !Refill()) return any;  // a last line without a line end
      any = true;
      const char* begin = block_.get() + at_;
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', have_ - at_));
      if (newline != nullptr) {
        at_ += static_cast<size_t>(newline - begin) + 1;
        return true;
      }
      at_ = have_;
    }
  }
  // Appends the line without its line end; a CR at the very end of the file is kept.
  bool TakeLine(std::string& text) {
    const size_t start = text.size();
    bool any = false;
    for (;;) {
      if (at_ == have_ && !Refill()) return any;
      any = true;
      const char* begin = block_.get() + at_;
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', have_ - at_));
      const size_t size = newline == nullptr ? have_ - at_ : static_cast<size_t>(newline - begin);
      if (text.size() - start + size > Longest) return false;
      text.append(begin, size);
      at_ += size;
      if (newline == nullptr) continue;
      ++at_;
      if (text.size() > start && text.back() == '\r') text.pop_back();
      return true;
    }
  }

  const RangeFile& file_;
  const LineMarks& marks_;
  Block block_;
  uint64_t offset_ = 0;  // of the block in the file, on a page
  uint64_t skip_ = 0;    // bytes of the next block before the joke sought
  size_t at_ = 0, have_ = 0;
  uint64_t next_ = UINT64_MAX;  // the line that starts at at_
};

// The repeats of one partition: how many, and the first listLimit in joke order.
struct PartitionRepeats {
  uint64_t count = 0;
  std::vector<RepeatSeen> first;
};

// Finds the repeats of one partition. Its keys are taken chunk by chunk in line order, so
// the first joke with a key is the earliest; a joke whose key was seen is compared with
// that first joke, and where the texts differ, with every other text the key has had. The
// later jokes are read again in file order; the last first joke's text is kept.
PartitionRepeats SearchPartition(const RangeFile& file, const LineMarks& marks,
                                 const std::vector<Chunk>& chunks, size_t partition,
                                 size_t listLimit) {
  // The partition's run of keys in each chunk that has some, in line order.
  std::vector<std::pair<const StoredKey*, const StoredKey*>> runs;
  size_t keys = 0;
  for (const Chunk& chunk : chunks) {
    const auto [begin, end] = chunk.Partition(partition);
    if (begin == end) continue;
    runs.emplace_back(chunk.keys + begin, chunk.keys + end);
    keys += end - begin;
  }
  KeyTable table(keys);
  JokeWalker later(file, marks), earlier(file, marks);
  std::string text, earlierText;
  uint32_t kept = 0;  // the joke whose text earlierText holds
  auto same = [&](uint32_t joke, bool haveText, uint32_t other) {
    if (!haveText) return SameJokeText(file, marks, joke, other);
    if (kept != other) {
      kept = earlier.Read(other, earlierText) ? other : 0;
      if (kept == 0) return SameJokeText(file, marks, joke, other);
    }
    return text == earlierText;
  };
  // The other texts of keys seen with more than one, as the jokes that first had them.
  std::vector<std::pair<uint32_t, uint32_t>> others;  // (first of the key, joke)
  PartitionRepeats found;
  // The runs are short (a few dozen keys) and lie far apart, where the processor's own
  // prefetching finds neither the next run nor the table's slots: the whole next run is
  // asked for ahead, a step of under a cache line at a time, and each key's slot a few keys
  // before its turn.
  constexpr size_t Ahead = 8;
  constexpr ptrdiff_t KeysPerStep = 64 / sizeof(StoredKey);
  for (size_t run = 0; run < runs.size(); ++run) {
    const auto [begin, end] = runs[run];
    if (run + 1 < runs.size()) {
      const auto [nextBegin, nextEnd] = runs[run + 1];
      for (ptrdiff_t key = 0; key < nextEnd - nextBegin; key += KeysPerStep)
        __builtin_prefetch(nextBegin + key);
    }
    for (const StoredKey* at = begin; at < end; ++at) {
      if (end - at > static_cast<ptrdiff_t>(Ahead)) table.Prefetch(at[Ahead].key());
      const uint32_t first = table.Enter(*at);
      if (first == 0) continue;
      const uint32_t joke = at->joke();
      const bool haveText = later.Read(joke, text);
      uint32_t original = same(joke, haveText, first) ? first : 0;
      for (size_t other = 0; original == 0 && other < others.size(); ++other) {
        if (others[other].first == first && same(joke, haveText, others[other].second))
          original = others[other].second;
      }
      if (original == 0) {
        others.emplace_back(first, joke);
      } else if (found.count++ < listLimit) {
        found.first.push_back(RepeatSeen{joke, original});
      }
    }
  }
  return found;
}

// Every partition searched and its repeats compared by their texts, the partitions shared
// among the threads; only each partition's first repeats are kept.
std::vector<PartitionRepeats> FindRepeats(const RangeFile& file, const LineMarks& marks,
                                          const std::vector<Chunk>& chunks, size_t listLimit,
                                          unsigned workers,
                                          const std::function<void()>& workerStarts) {
  std::vector<PartitionRepeats> found(Partitions);
  InWorkers(
      workers, Partitions,
      [&](size_t partition, char*) {
        found[partition] = SearchPartition(file, marks, chunks, partition, listLimit);
      },
      workerStarts);
  return found;
}

// The repeats as problems at their questions' lines, each naming the joke's first
// appearance; only the first listLimit are kept, all are counted.
void AddRepeats(const std::vector<PartitionRepeats>& found, size_t listLimit, CheckReport& report,
                std::vector<Problem>& problems) {
  std::vector<RepeatSeen> first;
  for (const PartitionRepeats& partition : found) {
    report.problems += partition.count;
    first.insert(first.end(), partition.first.begin(), partition.first.end());
  }
  const size_t kept = std::min(first.size(), listLimit);
  std::partial_sort(first.begin(), first.begin() + static_cast<ptrdiff_t>(kept), first.end(),
                    [](const RepeatSeen& a, const RepeatSeen& b) { return a.joke < b.joke; });
  for (size_t i = 0; i < kept; ++i)
    problems.push_back(Problem{2 * uint64_t{first[i].joke} - 1, Repeat, 0, first[i].earlier, 0});
}

std::string JokeLineText(uint64_t line) {
  const uint64_t joke = (line + 1) / 2;
  return (line % 2 == 1 ? "the question of joke " : "the answer of joke ") + std::to_string(joke);
}

std::string ProblemText(const Problem& problem) {
  switch (problem.kind) {
    case Blank:
      return "blank line (" + JokeLineText(problem.line) +
             "): every later question and answer is shifted by one line";
    case Control: {
      std::string text = "control character " + std::to_string(problem.byte) + " at column " +
                         std::to_string(problem.where);
      if (problem.count > 1) text += " (" + std::to_string(problem.count) + " in the line)";
      return text;
    }
    case LoneCr:
      return "lone CR at column " + std::to_string(problem.where) +
             " (a CR without LF ends no line)";
    case Utf8:
      return "UTF-8 text, not code page 437: a CP437 board shows other characters";
    case Long:
      return "line of " + std::to_string(problem.where) + " characters, over " +
             std::to_string(LongestShownLine) + ": the status screen cuts it";
    case NoLineEnd:
      return "no line end after the last line";
    case OddLines:
      return "odd number of lines: the last question has no answer";
    case Repeat:
      return "joke " + std::to_string((problem.line + 1) / 2) + " repeats joke " +
             std::to_string(problem.where) + " (line " + std::to_string(2 * problem.where - 1) +
             ")";
  }
  return "";
}

// Each chunk's lines numbered from the file's first: its first line's number, and its
// problems'. The total of lines.
uint64_t NumberLines(std::vector<Chunk>& chunks) {
  uint64_t lines = 0;
  for (Chunk& chunk : chunks) {
    chunk.firstLine = lines;
    for (Problem& problem : chunk.problems) problem.line += lines;
    lines += chunk.lines;
  }
  return lines;
}

// The jokes' keys of every chunk, made from its hashes by the threads, each chunk's last
// question answered by the first line of the chunks after it. The answers are taken
// before any chunk's keys take its hashes' place.
void PairIntoKeys(std::vector<Chunk>& chunks, const CheckOptions& options) {
  const uint64_t keyMask =
      options.keyBits >= KeyBits ? KeyMask : (uint64_t{1} << options.keyBits) - 1;
  std::vector<std::optional<uint64_t>> answers(chunks.size());
  for (size_t i = chunks.size() - 1; i-- > 0;) {
    const Chunk& next = chunks[i + 1];
    answers[i] = next.hashCount > 0
                     ? std::optional<uint64_t>(StoredHashes(next.hashes, next.hashCount)[0])
                     : answers[i + 1];
  }
  InWorkers(
      Workers(options), chunks.size(),
      [&](size_t i, char*) { MakeKeys(chunks[i], answers[i], keyMask); }, options.workerStarts);
}

// The one pass over the open file; false when a read failed. With repeats looked for, the
// chunks' keys are left in partitions in the arena, and their lines' marks kept.
bool ScanChunks(const RangeFile& file, const CheckOptions& options, std::vector<Chunk>& chunks,
                HashArena& arena, CheckReport& report) {
  // The hashes are kept while they fit the repeat search's memory; past it the search is
  // given up.
  const uint64_t mostLines = 2 * (options.duplicateTableBytes / RepeatSearchJokeBytes);
  // Word-sized, so no processor needs a library for it (ARMv5 has no 64-bit atomics): it
  // stops growing once past mostLines, a few hundred million at most.
  std::atomic<size_t> hashedLines{0};
  std::atomic<bool> keyed{true};
  InWorkers(
      Workers(options), chunks.size(),
      [&](size_t i, char* buffer) {
        thread_local std::vector<uint64_t> hashes;
        ChunkChecker(file, chunks[i], options, keyed ? &arena : nullptr).Run(buffer, hashes);
        if ((hashedLines += chunks[i].hashCount) > mostLines) keyed = false;
      },
      options.workerStarts);
  for (const Chunk& chunk : chunks)
    if (chunk.failed) return false;
  const uint64_t lines = NumberLines(chunks);
  char last = '\n';
  if (file.size() > 0 && file.ReadAt(file.size() - 1, &last, 1) != 1) return false;
  report.lines = lines;
  report.jokes = JokesForLines(lines);
  report.duplicatesChecked = keyed && report.jokes < UINT32_MAX &&
                             report.jokes <= options.duplicateTableBytes / RepeatSearchJokeBytes;
  if (report.duplicatesChecked) PairIntoKeys(chunks, options);
  Chunk& final = chunks.back();
  if (last != '\n') final.problems.push_back(Problem{lines, NoLineEnd, 0, 0, 0});
  if (lines % 2 == 1) final.problems.push_back(Problem{lines, OddLines, 0, 0, 0});
  final.problemCount += (last != '\n' ? 1 : 0) + lines % 2;
  return true;
}

}  // namespace

namespace {

// The check of the open file; throws when memory or threads run out.
void CheckOpenFile(const RangeFile& file, const CheckOptions& options, CheckReport& report) {
  std::vector<Chunk> chunks = CutIntoChunks(file.size(), options);
  // Large pages pay from a few of them on.
  HashArena arena(file.size() >= (64u << 20));
  const bool read = ScanChunks(file, options, chunks, arena, report);
  const LineMarks marks(chunks);
  std::vector<PartitionRepeats> repeats;
  if (read && report.duplicatesChecked) {
    repeats = FindRepeats(file, marks, chunks, options.listLimit,
                          RepeatWorkers(options, report.jokes), options.workerStarts);
  }
  // A file that changed under the reader is reported as such, even where a read failed
  // because it got shorter.
  report.changed = !file.Unchanged();
  if (!read || report.changed) {
    if (!report.changed) report.error = DosGeneralFailure;
    return;
  }
  std::vector<Problem> problems;
  for (const Chunk& chunk : chunks) {
    report.problems += chunk.problemCount;
    problems.insert(problems.end(), chunk.problems.begin(), chunk.problems.end());
  }
  AddRepeats(repeats, options.listLimit, report, problems);
  std::sort(problems.begin(), problems.end());
  report.listed.clear();
  for (size_t i = 0; i < problems.size() && i < options.listLimit; ++i)
    report.listed.push_back(Finding{problems[i].line, ProblemText(problems[i])});
}

}  // namespace

CheckReport CheckJokeDatabase(std::string_view database, const CheckOptions& options) {
  CheckReport report;
  RangeFile file;
  if (!file.Open(database)) {
    report.error = file.error();
    return report;
  }
  try {
    CheckOpenFile(file, options, report);
  } catch (const std::bad_alloc&) {
    report = CheckReport{};
    report.failure = "not enough memory for the check";
  } catch (const std::system_error& error) {
    report = CheckReport{};
    report.failure = std::string("the check could not go on: ") + error.what();
  }
  return report;
}

std::string TotalProblem(float stored, uint64_t counted) {
  if (counted == 0 && stored == 0)
    return "the database holds no jokes: the door stops with error 3";
  if (counted > 0 && stored == TotalJokesFor(counted)) return "";
  std::string shown = FormatNumber(stored);
  shown.erase(0, shown.find_first_not_of(' '));
  shown.erase(shown.find_last_not_of(' ') + 1);
  const std::string head =
      "stored total " + shown + " differs from the " + std::to_string(counted) + " jokes counted: ";
  if (stored == 0) return head + "the door stops with error 3";
  if (stored < 1) return head + "most runs of the door show an empty joke";
  if (std::ceil(static_cast<double>(stored)) > static_cast<double>(counted))
    return head + "runs that pick a joke above " + std::to_string(counted) +
           " end at the door's general error";
  return head + "jokes above " + shown + " are never picked";
}
