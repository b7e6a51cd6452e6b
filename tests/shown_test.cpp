// Names and texts in messages: no byte of them may act on the terminal that shows them or
// on the log that keeps them, and every ordinary letter stays as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filenames.h"
#include "sysfile.h"
#include "test_seed.h"
#include "utf8.h"

namespace {

struct ShownCase {
  const char* what;
  std::string in;
  std::string onUtf8;        // on a UTF-8 terminal
  std::string onSingleByte;  // on a Latin-1 (or other single-byte) terminal
};

const std::vector<ShownCase> kShownCases = {
    {"plain text", "JOKES.DAT", "JOKES.DAT", "JOKES.DAT"},
    {"ESC of a clear-screen sequence", "BAD\x1b[2J.RBO", "BAD?[2J.RBO", "BAD?[2J.RBO"},
    {"a line feed, a carriage return, a tab", "a\nb\rc\td", "a?b?c?d", "a?b?c?d"},
    {"NUL and DEL", std::string("a\0b\x7f", 4), "a?b?", "a?b?"},
    // 0x9B is the CSI of 8-bit terminals: "CSI 2 J" clears the screen.
    {"a raw CSI byte",
     "a\x9b"
     "2J",
     "a?2J", "a?2J"},
    {"every raw C1 byte", "\x80\x84\x85\x8d\x90\x9d\x9f", "???????", "???????"},
    {"CSI as UTF-8 (U+009B)",
     "a\xc2\x9b"
     "2J",
     "a?2J", "a\xc2?2J"},
    {"NEL as UTF-8 (U+0085)", "\xc2\x85", "?", "\xc2?"},
    {"right-to-left override", "evil\xe2\x80\xaetxt.exe", "evil?txt.exe", "evil\xe2?\xaetxt.exe"},
    {"left-to-right and right-to-left marks", "\xe2\x80\x8e\xe2\x80\x8f", "??", "\xe2??\xe2??"},
    {"embeddings and the pop", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "????",
     "\xe2?\xaa\xe2?\xab\xe2?\xac\xe2?\xad"},
    {"isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "????",
     "\xe2?\xa6\xe2?\xa7\xe2?\xa8\xe2?\xa9"},
    {"Arabic letter mark", "\xd8\x9c", "?", "\xd8?"},
    // UTF-8 letters whose second byte lies in 128-159 are whole on a UTF-8 terminal; a
    // single-byte terminal would take that byte for a control (U+00C4 is C3 84: IND).
    {"UTF-8 letters",
     "gr\xc3\xbcn \xc3\x84rger \xc3\x9f \xe2\x82\xac \xc5\x81\xc3\xb3"
     "d\xc5\xba",
     "gr\xc3\xbcn \xc3\x84rger \xc3\x9f \xe2\x82\xac \xc5\x81\xc3\xb3"
     "d\xc5\xba",
     "gr\xc3\xbcn \xc3?rger \xc3? \xe2?\xac \xc5?\xc3\xb3"
     "d\xc5\xba"},
    {"a no-break space and a zero-width joiner",
     "a\xc2\xa0"
     "b\xe2\x80\x8d"
     "c",
     "a\xc2\xa0"
     "b\xe2\x80\x8d"
     "c",
     "a\xc2\xa0"
     "b\xe2??c"},
    // Latin-1 letters are no UTF-8 (a UTF-8 terminal would show a replacement for each),
    // and whole on a Latin-1 terminal.
    {"Latin-1 letters", "gr\xfcn \xe9t\xe9 \xdf", "gr?n ?t? ?", "gr\xfcn \xe9t\xe9 \xdf"},
    {"code page 437 letters", "Caf\x82 \x81", "Caf? ?", "Caf? ?"},
    {"an overlong slash and a surrogate", "\xc0\xaf \xed\xa0\x80", "?? ???", "\xc0\xaf \xed\xa0?"},
    // A sequence cut short is one byte, and what follows it is read afresh.
    {"a cut sequence before an override", "\xe2\x80\xe2\x80\xae", "???", "\xe2?\xe2?\xae"},
    {"a sequence cut by the end", "name\xe2\x80", "name??", "name\xe2?"},
};

TEST(ShownTest, NoControlReachesTheTerminalAndLettersStay) {
  for (const ShownCase& c : kShownCases) {
    EXPECT_EQ(ShownFor(c.in, true), c.onUtf8) << c.what;
    EXPECT_EQ(ShownFor(c.in, false), c.onSingleByte) << c.what;
  }
}

// What Shown writes is shown again unchanged: nothing in it is left to replace.
TEST(ShownTest, WhatIsShownIsSafeAsItStands) {
  for (const ShownCase& c : kShownCases) {
    EXPECT_EQ(ShownFor(c.onUtf8, true), c.onUtf8) << c.what;
    EXPECT_EQ(ShownFor(c.onSingleByte, false), c.onSingleByte) << c.what;
  }
}

// Random bytes, rich in the ones that matter (controls, C1 bytes, UTF-8 leads and the
// sequences of C1 and bidirectional characters): what Shown writes holds no control for
// either kind of terminal, and what a UTF-8 terminal gets is UTF-8 throughout.
TEST(ShownTest, RandomBytesNeverShowAControl) {
  const uint64_t seed = TestSeed();
  std::mt19937_64 random(seed);
  const std::vector<std::string> pieces = {
      "\x1b",     "\x9b",     "\xc2\x9b", "\xc2\x85", "\xe2\x80\xae",     "\xe2\x81\xa6",
      "\xd8\x9c", "\xe2\x80", "\xc3\x84", "\xc3",     "\xf0\x9f\x98\x80", "\xfc",
      "a",        " ",        "\x7f",     "\n"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const auto length = static_cast<size_t>(random() % 24);
    for (size_t i = 0; i < length; ++i) {
      if (random() % 2 == 0) {
        text += pieces[static_cast<size_t>(random() % pieces.size())];
      } else {
        text += static_cast<char>(random() % 256);
      }
    }
    const std::string onUtf8 = ShownFor(text, true);
    for (size_t at = 0; at < onUtf8.size();) {
      const int32_t cp = DecodeUtf8(onUtf8, at);
      ASSERT_GE(cp, 0x20) << ReplayNote(seed);
      ASSERT_FALSE(cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E ||
                   cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))
          << cp << " " << ReplayNote(seed);
    }
    for (const char c : ShownFor(text, false)) {
      const auto byte = static_cast<uint8_t>(c);
      ASSERT_FALSE(byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) << ReplayNote(seed);
    }
  }
}

TEST(ShownTest, FollowsTheLocalesCharacterSet) {
  for (const ShownCase& c : kShownCases) EXPECT_EQ(Shown(c.in), ShownFor(c.in, SysTextIsUtf8()));
}

}  // namespace
