// The line hash depends only on the bytes, not on how they arrive: whole, in pieces of any
// size, or as whole words handed over after an odd or even number of words already added.
#include "jokehash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string Line(size_t length) {
  std::string line;
  for (size_t i = 0; i < length; ++i) line += static_cast<char>('A' + (i * 7 + length) % 26);
  return line;
}

}  // namespace

TEST(LineHasherTest, TheHashDoesNotDependOnHowTheBytesArrive) {
  const JokeHashKey key = DrawJokeHashKey();
  for (size_t length = 0; length <= 70; ++length) {
    const std::string line = Line(length);
    const uint64_t whole = HashLine(line, key);
    SCOPED_TRACE("a line of " + std::to_string(length) + " bytes");
    for (size_t piece = 1; piece <= 9; ++piece) {
      LineHasher hasher(key);
      for (size_t at = 0; at < length; at += piece)
        hasher.Add(line.data() + at, std::min(piece, length - at));
      EXPECT_EQ(hasher.Finish(), whole) << "pieces of " << piece;
    }
    // Words handed over whole after 0 to 3 words added byte by byte, then the rest.
    for (size_t before = 0; 8 * before <= length; ++before) {
      const size_t words = (length - 8 * before) / 8;
      LineHasher hasher(key);
      for (size_t at = 0; at < 8 * before; ++at) hasher.Add(line.data() + at, 1);
      hasher.AddWords(line.data() + 8 * before, words);
      const size_t done = 8 * (before + words);
      hasher.Add(line.data() + done, length - done);
      EXPECT_EQ(hasher.Finish(), whole) << before << " words before";
    }
  }
}

TEST(LineHasherTest, LinesThatDifferHashApart) {
  const JokeHashKey key = DrawJokeHashKey();
  // The same bytes in another order, one byte more, a zero byte at the end.
  EXPECT_NE(HashLine("abcdefgh12345678", key), HashLine("12345678abcdefgh", key));
  EXPECT_NE(HashLine("question", key), HashLine("question ", key));
  EXPECT_NE(HashLine("question", key), HashLine(std::string("question\0", 9), key));
  EXPECT_NE(HashLine("", key), HashLine(std::string(1, '\0'), key));
}
