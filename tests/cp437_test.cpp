// The CP437 glyph table, its reverse lookup and the UTF-8 conversion.
#include "cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Cp437, GlyphsOfWellKnownBytes) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  for (const Case& c : std::vector<Case>{
           {0, U' '},   {1, U'☺'},       {2, U'☻'},   {7, U'•'},   {10, U'◙'},  {13, U'♪'},
           {24, U'↑'},  {25, U'↓'},      {27, U'←'},  {31, U'▼'},  {32, U' '},  {65, U'A'},
           {126, U'~'}, {127, U'⌂'},     {128, U'Ç'}, {130, U'é'}, {155, U'¢'}, {158, U'₧'},
           {176, U'░'}, {179, U'│'},     {196, U'─'}, {201, U'╔'}, {205, U'═'}, {219, U'█'},
           {224, U'α'}, {225, U'ß'},     {227, U'π'}, {236, U'∞'}, {249, U'∙'}, {250, U'·'},
           {254, U'■'}, {255, U'\u00A0'}}) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
  }
}

TEST(Cp437, AsciiShowsAsItself) {
  for (int b = 32; b < 127; ++b) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), char32_t(b));
}

// No glyph is a control character of any kind, so a shown byte can never act on a terminal.
TEST(Cp437, NoGlyphIsAControlCode) {
  for (int b = 0; b < 256; ++b) {
    char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GE(glyph, U' ') << b;
    EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << b;
  }
}

TEST(Cp437, EveryByteComesBackFromItsGlyph) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << b << " used twice";
    std::optional<uint8_t> back = UnicodeToCp437(glyph);
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
}

TEST(Cp437, ReverseLookupOfOtherCharacters) {
  struct Case {
    char32_t cp;
    std::optional<uint8_t> byte;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0},  // ASCII controls are themselves
           {U'\r', 13},
           {U'\x1b', 27},
           {0x7F, 127},
           {U'\u03B2', 225},  // Greek beta: the sharp s of the PC
           {U'\u03BC', 230},  // Greek mu: the micro sign
           {U'\u2126', 234},  // ohm sign
           {U'€', std::nullopt},
           {0x80, std::nullopt},  // C1 controls have no CP437 form
           {0x9B, std::nullopt},
           {0xFFFD, std::nullopt},
           {0x10FFFF, std::nullopt},
           {0x110000, std::nullopt},
           {0xFFFFFFFF, std::nullopt},
       }) {
    EXPECT_EQ(UnicodeToCp437(c.cp), c.byte) << std::hex << uint32_t(c.cp);
  }
}

TEST(Cp437, TextAsUtf8) {
  EXPECT_EQ(Cp437ToUtf8(""), "");
  EXPECT_EQ(Cp437ToUtf8("Hello"), "Hello");
  EXPECT_EQ(Cp437ToUtf8("\x01\x82\xdb"), "☺é█");
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");  // 0 shows as a blank
  EXPECT_EQ(Cp437ToUtf8("\x1b[2J"), "←[2J");              // ESC is an arrow, not a control
  EXPECT_EQ(Cp437ToUtf8("\xc9\xcd\xbb"), "╔═╗");
  EXPECT_EQ(Cp437ToUtf8("\xff"), "\xc2\xa0");
}

}  // namespace
