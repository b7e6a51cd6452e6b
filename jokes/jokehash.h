// The 64-bit hash that tells jokes apart for the repeat search of check and import. It
// depends only on the bytes and on a key drawn at random once per run, not on how the bytes
// arrive in pieces: nobody can prepare jokes that share hashes (which would turn the search
// quadratic), and a repeat is only ever reported after the texts were compared.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>

// Eight bytes as a number, the first byte lowest, on any processor.
inline uint64_t LoadLittle(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The secret numbers of one run's hashes.
struct JokeHashKey {
  uint64_t seeds[2];
  uint64_t multipliers[2];  // odd
  uint64_t final;
};

// A key drawn from the system's random source.
inline JokeHashKey DrawJokeHashKey() {
  std::random_device source;
  auto draw = [&] { return (uint64_t{source()} << 32) ^ source(); };
  JokeHashKey key{};
  for (uint64_t& seed : key.seeds) seed = draw();
  for (uint64_t& multiplier : key.multipliers) multiplier = draw() | 1;
  key.final = draw();
  return key;
}

// This run's key, drawn when first needed.
inline const JokeHashKey& RunHashKey() {
  static const JokeHashKey key = DrawJokeHashKey();
  return key;
}

// The full 128-bit product of two words folded to 64 bits: every bit of both words moves
// every bit of the result.
inline uint64_t FoldedProduct(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ typedef unsigned __int128 Wide;  // GCC's and clang's, where the processor has it
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
  // 32-bit targets: the product from its four 32-bit parts.
  const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  const uint64_t low = (lowLow & 0xFFFFFFFFu) | (middle << 32);
  const uint64_t high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return low ^ high;
#endif
}

// Hashes a line fed in pieces of any size, eight bytes at a time.
class LineHasher {
 public:
  explicit LineHasher(const JokeHashKey& key = RunHashKey())
      : lanes_{key.seeds[0], key.seeds[1]},
        multipliers_{key.multipliers[0], key.multipliers[1]},
        final_(key.final) {}

  void Add(const char* bytes, size_t size) {
    length_ += size;
    while (staged_ != 0 && size > 0) {
      Stage(static_cast<uint8_t>(*bytes++));
      --size;
    }
    for (; size >= 8; bytes += 8, size -= 8) Mix(LoadLittle(bytes));
    while (size-- > 0) Stage(static_cast<uint8_t>(*bytes++));
  }
  // Adds that many whole words from the bytes as Add would, where no bytes are staged: the
  // lanes stay in registers, two multiplications in flight.
  void AddWords(const char* bytes, size_t words) {
    uint64_t lanes[2] = {lanes_[0], lanes_[1]};
    size_t at = 0;
    if ((words_ & 1) == 1 && words > 0) {
      lanes[1] = FoldedProduct(lanes[1] ^ LoadLittle(bytes), multipliers_[1]);
      at = 1;
    }
    for (; at + 2 <= words; at += 2) {
      lanes[0] = FoldedProduct(lanes[0] ^ LoadLittle(bytes + 8 * at), multipliers_[0]);
      lanes[1] = FoldedProduct(lanes[1] ^ LoadLittle(bytes + 8 * at + 8), multipliers_[1]);
    }
    if (at < words)
      lanes[0] = FoldedProduct(lanes[0] ^ LoadLittle(bytes + 8 * at), multipliers_[0]);
    lanes_[0] = lanes[0];
    lanes_[1] = lanes[1];
    words_ += words;
    length_ += 8 * words;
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
    const uint64_t mixed =
        FoldedProduct(lanes_[0] ^ pending_ ^ final_, lanes_[1] ^ (length_ * 0x9E3779B97F4A7C15ULL));
    return FoldedProduct(mixed ^ final_, multipliers_[0]) ^ lanes_[1];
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
  static uint64_t SpecialByte(uint8_t value) { return value < 0x20 || value >= 0x7F ? 1 : 0; }
  // Words go to two lanes in turn, so two multiplications are in flight; each multiplies
  // by a secret number, so no one can tell which words would cancel.
  void Mix(uint64_t word) {
    const size_t lane = words_++ & 1;
    lanes_[lane] = FoldedProduct(lanes_[lane] ^ word, multipliers_[lane]);
  }
  void Stage(uint8_t value) {
    pending_ |= uint64_t{value} << (8 * staged_);
    if (++staged_ == 8) {
      Mix(pending_);
      pending_ = 0;
      staged_ = 0;
    }
  }
  uint64_t lanes_[2];
  uint64_t multipliers_[2];
  uint64_t final_;
  uint64_t words_ = 0;
  uint64_t length_ = 0;
  uint64_t pending_ = 0;  // the staged bytes, the first lowest
  size_t staged_ = 0;
};

inline uint64_t HashLine(std::string_view line, const JokeHashKey& key = RunHashKey()) {
  LineHasher hasher(key);
  hasher.Add(line.data(), line.size());
  return hasher.Finish();
}

// The key of a joke from the hashes of its two lines; never 0 (0 marks an empty slot).
// Every bit of both hashes moves every bit of the key, so that jokes that differ in one line
// only (many questions with one answer) spread over every partition of the search as well.
inline uint64_t JokeKey(uint64_t question, uint64_t answer) {
  uint64_t key = question * 0x9E3779B97F4A7C15ULL ^ answer;
  key ^= key >> 32;
  key *= 0xD6E8FEB86659FD93ULL;
  key ^= key >> 32;
  return key == 0 ? 1 : key;
}
