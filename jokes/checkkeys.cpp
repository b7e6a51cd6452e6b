// The packed key store: the arena, the pieces kept and paired, the marks and the tables.
#include "checkkeys.h"

#include <array>
#include <new>

#include "sysfile.h"

void LineMarks::Find(uint64_t line, uint64_t& offset, uint64_t& before) const {
  // The last chunk whose first line is at or before it: a chunk without lines of its own
  // shares its number with the next.
  auto holder = std::upper_bound(
      chunks_.begin(), chunks_.end(), line,
      [](uint64_t wanted, const ChunkKeys& chunk) { return wanted < chunk.firstLine; });
  --holder;
  const uint64_t within = line - holder->firstLine;
  offset = holder->marks[static_cast<size_t>(within / LinesPerMark)];
  before = within % LinesPerMark;
}

void HashArena::Free::operator()(char* block) const {
  SysAlignedFree(block);
}

char* HashArena::Take(size_t hashes) {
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

PieceKeeper::PieceKeeper(ChunkKeys& chunk, HashArena* arena, std::vector<uint64_t>& scratch)
    : chunk_(chunk), arena_(arena), scratch_(scratch) {
  scratch_.clear();
}

void PieceKeeper::Store() {
  if (scratch_.empty()) return;
  KeyPiece piece;
  piece.firstLine = stored_;
  stored_ += scratch_.size();
  piece.hashes = arena_->Take(scratch_.size());
  piece.hashCount = scratch_.size();
  StoredHashes(piece.hashes, scratch_.size()).Store(scratch_.data());
  chunk_.pieces.push_back(std::move(piece));
  scratch_.clear();
}

// The keys are ordered into their partitions, each in line order, through the scratch.
void MakeKeys(KeyPiece& piece, std::optional<uint64_t> answer, uint64_t keyMask,
              std::vector<StoredKey>& made) {
  made.clear();
  const size_t count = piece.hashCount;
  const StoredHashes hashes(piece.hashes, count);
  for (size_t line = static_cast<size_t>(piece.firstLine % 2); line < count; line += 2) {
    const bool last = line + 1 == count;
    if (last && !answer) break;
    const uint64_t key = JokeKey(hashes[line], last ? answer.value() : hashes[line + 1]) & keyMask;
    made.emplace_back(key, static_cast<uint32_t>((piece.firstLine + line) / 2 + 1));
  }
  std::array<uint32_t, Partitions> counts{};
  for (const StoredKey& key : made) ++counts[key.partition()];
  piece.partitionStart.assign(Partitions + 1, 0);
  for (size_t p = 0; p < Partitions; ++p)
    piece.partitionStart[p + 1] = piece.partitionStart[p] + counts[p];
  std::array<uint32_t, Partitions> next{};
  std::copy(piece.partitionStart.begin(), piece.partitionStart.end() - 1, next.begin());
  // The arena gave the hashes room for the keys too (HashArena::Take).
  piece.keys = static_cast<StoredKey*>(static_cast<void*>(piece.hashes));
  piece.hashes = nullptr;
  for (const StoredKey& key : made) ::new (&piece.keys[next[key.partition()]++]) StoredKey(key);
  piece.keyCount = made.size();
}

KeyTable::KeyTable(size_t keys, std::vector<StoredKey>& room) {
  room.resize(std::bit_ceil(std::max<size_t>(16, 2 * keys)));
  std::memset(static_cast<void*>(room.data()), 0, room.size() * sizeof(StoredKey));  // joke 0
  slots_ = room.data();
  mask_ = room.size() - 1;
}
