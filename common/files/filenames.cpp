// The name rule of the file routines, and names made safe to show.
#include "filenames.h"

#include <algorithm>
#include <cstdint>

#include "sysfile.h"
#include "utf8.h"

namespace {

constexpr size_t NameLimit = 79;

}  // namespace

std::string FileRoutineName(std::string_view name) {
  name = name.substr(0, std::min(name.size(), NameLimit));
  name = name.substr(0, name.find('\0'));
  // DOS and Windows drop the blanks at the end of a name, so a name Notepad left a blank
  // behind opened the same file there; it does here too, on every system.
  const size_t end = name.find_last_not_of(' ');
  return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

bool FileRoutineCutsName(std::string_view name) {
  return name.size() > NameLimit || name.find('\0') != std::string_view::npos;
}

namespace {

// True for the characters that steer a terminal or the direction of text instead of showing:
// the C1 controls (0x9B is the CSI of 8-bit terminals) and the bidirectional marks,
// embeddings, overrides and isolates, which make a name read in another order than it is.
bool SteersTerminal(int32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string ShownFor(std::string_view text, bool utf8Output) {
  std::string shown;
  shown.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '?';
      ++at;
    } else if (byte < 0x80) {
      shown += static_cast<char>(byte);
      ++at;
    } else if (!utf8Output) {
      // A single-byte terminal takes every byte 128-159 for a C1 control, inside a UTF-8
      // sequence too; from 160 on a byte is a letter or a sign of its character set.
      shown += byte < 0xA0 ? '?' : static_cast<char>(byte);
      ++at;
    } else {
      const size_t start = at;
      const int32_t cp = DecodeUtf8(text, at);
      if (cp < 0 || SteersTerminal(cp)) {
        shown += '?';
      } else {
        shown.append(text, start, at - start);
      }
    }
  }
  return shown;
}

std::string Shown(std::string_view text) {
  static const bool utf8Output = SysTextIsUtf8();
  return ShownFor(text, utf8Output);
}
