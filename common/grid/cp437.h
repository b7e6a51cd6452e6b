// Code page 437 <-> Unicode: the glyph of every byte (1-31 and 127 included) and the byte
// of every character that has one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode code point of the glyph that a CP437 byte shows (0 shows as a blank).
char32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte of a code point, if it has one (ASCII 32-126 map to themselves).
std::optional<uint8_t> UnicodeToCp437(char32_t cp);
// A CP437 byte string as UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view text);
