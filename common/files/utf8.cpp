// The one UTF-8 decoder of the programs.
#include "utf8.h"

// Decodes the code point at a position that must lie inside the text and steps past it; a
// malformed sequence gives -1 and moves one byte only, so a caller can resume there.
int32_t DecodeUtf8(std::string_view text, size_t& at) {
  const size_t start = at;
  const auto lead = static_cast<uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  int more;
  int32_t cp;
  int32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  for (int i = 0; i < more; ++i) {
    // Past the end a 0 fails the continuation test, so a cut-off sequence is malformed.
    const auto next = at < text.size() ? static_cast<uint8_t>(text[at]) : 0;
    if ((next & 0xC0) != 0x80) {
      at = start + 1;
      return -1;
    }
    cp = (cp << 6) | (next & 0x3F);
    ++at;
  }
  // E0 80 80 gives 0, below its least of 0x800: overlong, so refused.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    at = start + 1;
    return -1;
  }
  return cp;
}
