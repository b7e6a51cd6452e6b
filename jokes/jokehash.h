// The 64-bit hash that tells jokes apart for the duplicate findings of check and import.
// It depends only on the bytes, not on how they arrive in pieces.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Eight bytes as a number, the first byte lowest, on any processor.
inline uint64_t LoadLittle(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Hashes a line fed in pieces of any size, eight bytes at a time.
class LineHasher {
 public:
  void Add(const char* bytes, size_t size) {
    length_ += size;
    while (staged_ != 0 && size > 0) {
      Stage(static_cast<uint8_t>(*bytes++));
      --size;
    }
    for (; size >= 8; bytes += 8, size -= 8) Mix(LoadLittle(bytes));
    while (size-- > 0) Stage(static_cast<uint8_t>(*bytes++));
  }
  // Adds eight bytes (as LoadLittle gives them) as Add would, where no bytes are staged.
  void AddWord(uint64_t word) {
    length_ += 8;
    Mix(word);
  }
  // Adds the first size (below eight) bytes of a word as Add would, where none are staged.
  void AddTail(uint64_t word, size_t size) {
    length_ += size;
    staged_ = size;
    pending_ = size == 0 ? 0 : word & (~uint64_t{0} >> (64 - 8 * size));
  }
  // Adds the bytes as Add does and tells, in the same pass, whether one of them is below
  // 32, is 127 or is above 127.
  bool AddAndLookForSpecial(const char* bytes, size_t size) {
    uint64_t special = 0;
    length_ += size;
    while (staged_ != 0 && size > 0) {
      special |= SpecialByte(static_cast<uint8_t>(*bytes));
      Stage(static_cast<uint8_t>(*bytes++));
      --size;
    }
    for (; size >= 8; bytes += 8, size -= 8) {
      const uint64_t word = LoadLittle(bytes);
      special |= SpecialBytes(word);
      Mix(word);
    }
    for (; size > 0; --size) {
      special |= SpecialByte(static_cast<uint8_t>(*bytes));
      Stage(static_cast<uint8_t>(*bytes++));
    }
    return special != 0;
  }
  // The hash of everything added.
  uint64_t Finish() const {
    uint64_t h = (lanes_[0] ^ pending_) + length_ * 0xC2B2AE3D27D4EB4FULL;
    h ^= (lanes_[1] << 29 | lanes_[1] >> 35) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 33);
  }

  // A high bit in each byte of the word that is below 32 (the line end among them), is 127
  // or is above 127. The lowest flag is exact: the tests only borrow upward from a flagged
  // byte.
  static uint64_t SpecialBytes(uint64_t word) {
    constexpr uint64_t Ones = 0x0101010101010101ULL;
    constexpr uint64_t Highs = 0x8080808080808080ULL;
    const uint64_t del = word ^ (Ones * 0x7F);
    return (word & Highs) | ((word - Ones * 0x20) & ~word & Highs) | ((del - Ones) & ~del & Highs);
  }

 private:
  static uint64_t SpecialByte(uint8_t byte) { return byte < 0x20 || byte >= 0x7F ? 1 : 0; }
  // Words go to two lanes in turn, so two multiplications are in flight; each step is a
  // bijection of its lane, so lines that differ in one word never meet.
  void Mix(uint64_t word) {
    uint64_t& lane = lanes_[words_++ & 1];
    lane = (lane ^ word) * 0x9E3779B97F4A7C15ULL;
  }
  void Stage(uint8_t byte) {
    pending_ |= uint64_t{byte} << (8 * staged_);
    if (++staged_ == 8) {
      Mix(pending_);
      pending_ = 0;
      staged_ = 0;
    }
  }
  uint64_t lanes_[2] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL};
  uint64_t words_ = 0;
  uint64_t length_ = 0;
  uint64_t pending_ = 0;  // the staged bytes, the first lowest
  size_t staged_ = 0;
};

inline uint64_t HashLine(std::string_view line) {
  LineHasher hasher;
  hasher.Add(line.data(), line.size());
  return hasher.Finish();
}

// The key of a joke from the hashes of its two lines; never 0 (0 marks an empty slot).
inline uint64_t JokeKey(uint64_t question, uint64_t answer) {
  uint64_t key = (question ^ (answer * 0x9E3779B97F4A7C15ULL)) + (answer >> 7);
  key ^= key >> 29;
  return key == 0 ? 1 : key;
}
