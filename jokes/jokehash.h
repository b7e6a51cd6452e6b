// The 64-bit hash that tells jokes apart for the duplicate findings of check and import.
// It depends only on the bytes, not on how they arrive in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Hashes a line fed in pieces of any size, eight bytes at a time.
class LineHasher {
 public:
  void Add(const char* bytes, size_t size) {
    length_ += size;
    while (staged_ != 0 && size > 0) {
      Stage(*bytes++);
      --size;
    }
    for (; size >= 8; bytes += 8, size -= 8) {
      uint64_t word;
      std::memcpy(&word, bytes, 8);
      Mix(word);
    }
    while (size-- > 0) Stage(*bytes++);
  }
  // The hash of everything added.
  uint64_t Finish() const {
    uint64_t word = 0;
    std::memcpy(&word, stage_, staged_);
    uint64_t h = (hash_ ^ word) + length_ * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 33);
  }

 private:
  void Mix(uint64_t word) {
    hash_ = (hash_ ^ word) * 0x9E3779B97F4A7C15ULL;
    hash_ ^= hash_ >> 31;
  }
  void Stage(char byte) {
    stage_[staged_++] = byte;
    if (staged_ == 8) {
      uint64_t word;
      std::memcpy(&word, stage_, 8);
      Mix(word);
      staged_ = 0;
    }
  }
  uint64_t hash_ = 0x243F6A8885A308D3ULL;
  uint64_t length_ = 0;
  char stage_[8] = {};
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
