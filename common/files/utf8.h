// UTF-8 read strictly, for the text that comes from outside: names, arguments, imported
// collections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Decodes the UTF-8 sequence at text[at]: its code point, or -1 when it is malformed (a
// byte that starts no sequence, a sequence cut short, an overlong form, a surrogate,
// anything beyond U+10FFFF). at moves past the sequence, or one byte when it is malformed.
int32_t DecodeUtf8(std::string_view text, size_t& at);
