// The check's packed key store: what the one pass keeps of every line (its hash) and then
// of every joke (its key and number), in as few bytes as a search that must find every
// repeat can do with, and the tables that search enters them in.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "jokehash.h"

// The repeat search runs in two steps, so that no step jumps about in a large table: each
// piece's keys are ordered into partitions by the keys' top bits; then each partition,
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

// A piece holds the hashes of this many lines in a row and at most one block's more: what a
// thread keeps aside for the piece it reads (8 bytes a line, and 5 when they are paired into
// keys) is then the same for any chunk, however short its lines.
constexpr size_t PieceLines = 64 * 1024;

// The offset of every LinesPerMark-th line of a chunk, counted from the chunk's first line,
// is kept, so any joke's text can be read again from the file by passing over a few lines.
constexpr uint64_t LinesPerMark = 64;

// A piece's line hashes as the arena keeps them: the low four bytes of each in one array,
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

// A joke's key and number, packed in 10 bytes, as the pieces keep them: the key in the
// low six bytes of the first word, the number in the four bytes from the seventh on.
struct StoredKey {
  char bytes[10];

  StoredKey() = default;  // as a table's empty slot: cleared, joke 0
  StoredKey(uint64_t key, uint32_t joke) {
    // The key's eight bytes, the first lowest, of which the joke's number then takes the
    // top two.
    if constexpr (std::endian::native == std::endian::big) key = __builtin_bswap64(key);
    std::memcpy(bytes, &key, 8);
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

// About PieceLines lines in a row of one chunk: their hashes (as StoredHashes) until they
// are paired into the keys of the jokes whose questions start there, once the line numbers
// are known; the keys then take the hashes' place, ordered into their partitions.
struct KeyPiece {
  uint64_t firstLine = 0;  // within its chunk, then (once known) within the file
  char* hashes = nullptr;
  size_t hashCount = 0;
  StoredKey* keys = nullptr;
  size_t keyCount = 0;
  std::vector<uint32_t> partitionStart;  // of each partition in keys, and their end

  // The keys of one partition.
  std::pair<const StoredKey*, const StoredKey*> Partition(size_t partition) const {
    if (partitionStart.empty()) return {keys, keys};
    return {keys + partitionStart[partition], keys + partitionStart[partition + 1]};
  }
};

// What the search keeps of one chunk: its pieces, and every LinesPerMark-th line's offset.
struct ChunkKeys {
  uint64_t firstLine = 0;  // 0-based, in the file, once every chunk before it is read
  std::vector<KeyPiece> pieces;
  std::vector<uint64_t> marks;
};

// Where the lines of the chunks begin, for reading jokes again.
class LineMarks {
 public:
  explicit LineMarks(const std::vector<ChunkKeys>& chunks) : chunks_(chunks) {}

  // The offset of a line at or before the given one, and the lines from there to it.
  void Find(uint64_t line, uint64_t& offset, uint64_t& before) const;

 private:
  const std::vector<ChunkKeys>& chunks_;
};

// Room for the pieces' line hashes, which their keys then take over: large blocks, taken
// as the threads need them and let go together; in large pages for a large file, so its
// threads meet a few dozen page faults, not tens of thousands.
class HashArena {
 public:
  explicit HashArena(bool largePages) : largePages_(largePages) {}

  // Room for that many hashes in a row, and for the keys of that many lines, which take at
  // most StoredKey's 10 bytes for every two lines and one more.
  char* Take(size_t hashes);

 private:
  struct Free {
    void operator()(char* block) const;
  };
  using Block = std::unique_ptr<char[], Free>;
  const bool largePages_;
  std::mutex lock_;
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  size_t room_ = 0;
};

// Keeps a chunk's line hashes, piece by piece, through the thread's own scratch, reused
// from chunk to chunk.
class PieceKeeper {
 public:
  // arena: where the pieces go; none when repeats are not looked for.
  PieceKeeper(ChunkKeys& chunk, HashArena* arena, std::vector<uint64_t>& scratch);
  bool keeping() const { return arena_ != nullptr; }
  // The hash of the chunk's next line, its line-th (from 0), which starts at start. Built
  // into the line loop that calls it for every line.
  [[gnu::always_inline]] void Keep(uint64_t line, uint64_t start, uint64_t hash) {
    if (line % LinesPerMark == 0) chunk_.marks.push_back(start);
    scratch_.push_back(hash);
  }
  // Between the line loop's runs of lines (a block's at most): a full piece is stored, so
  // the scratch holds at most PieceLines and a block's lines.
  void Between() {
    if (scratch_.size() >= PieceLines) Store();
  }
  // Stores what is left; the chunk's pieces are then whole.
  void Finish() { Store(); }

 private:
  void Store();
  ChunkKeys& chunk_;
  HashArena* arena_;
  std::vector<uint64_t>& scratch_;
  uint64_t stored_ = 0;  // the lines of the pieces stored
};

// Pairs a piece's line hashes into its jokes' keys once its first line number is known:
// lines 2k and 2k+1 (0-based) make joke k+1. answer: the hash of the line after the piece's
// last, if any. Only the keys' low keyBits bits are kept (tests make jokes share keys).
// made: the thread's own scratch, reused from piece to piece.
void MakeKeys(KeyPiece& piece, std::optional<uint64_t> answer, uint64_t keyMask,
              std::vector<StoredKey>& made);

// The keys of one partition seen so far: open addressing, linear probing, sized once for
// the partition's keys (at most half full). Its room is the thread's own, reused from
// partition to partition, so a table costs one clearing, not an allocation and its page
// faults; a thread holds one table at a time.
class KeyTable {
 public:
  KeyTable(size_t keys, std::vector<StoredKey>& room);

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
  size_t Home(uint64_t key) const { return static_cast<size_t>(key ^ key >> 32) & mask_; }
  StoredKey& Find(uint64_t key) const {
    for (size_t at = Home(key);; at = (at + 1) & mask_) {
      if (slots_[at].joke() == 0 || slots_[at].key() == key) return slots_[at];
    }
  }

  StoredKey* slots_;
  size_t mask_;
};
