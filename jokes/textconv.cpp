// Conversion of outside text to code page 437.
#include "textconv.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "cp437.h"
#include "filenames.h"
#include "sysfile.h"
#include "utf8.h"

namespace {

// Typographic characters and the plain text that stands for them on a CP437 board. An
// empty replacement drops the character (invisible formatting marks).
struct PlainForm {
  char32_t cp;
  const char* text;
};
// clang-format off
constexpr std::array<PlainForm, 37> kPlainForms = {{
    {0x00A0, " "},   {0x00AD, ""},    {0x00B4, "'"},   {0x02B9, "'"},   {0x02BC, "'"},
    {0x02C6, "^"},   {0x02DC, "~"},   {0x2000, " "},   {0x2001, " "},   {0x2002, " "},
    {0x2003, " "},   {0x2004, " "},   {0x2005, " "},   {0x2006, " "},   {0x2007, " "},
    {0x2008, " "},   {0x2009, " "},   {0x200A, " "},   {0x200B, ""},    {0x200C, ""},
    {0x200D, ""},    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},
    {0x2014, "-"},   {0x2015, "-"},   {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},
    {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},
    {0x2026, "..."}, {0x2032, "'"},
}};
constexpr std::array<PlainForm, 8> kMorePlainForms = {{
    {0x2033, "\""}, {0x2039, "<"}, {0x203A, ">"}, {0x2060, ""}, {0x202F, " "},
    {0x205F, " "},  {0x2212, "-"}, {0xFEFF, ""},
}};
// clang-format on

// The plain form of a typographic character, or nullptr.
const char* PlainFormOf(char32_t cp) {
  for (const PlainForm& form : kPlainForms)
    if (form.cp == cp) return form.text;
  for (const PlainForm& form : kMorePlainForms)
    if (form.cp == cp) return form.text;
  if (cp == 0x3000) return " ";  // ideographic space
  return nullptr;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// True for the characters that steer a terminal or the direction of text rather than show:
// a message names them by number only.
bool IsSteering(char32_t cp) {
  return cp < 0xA0 || cp == 0x061C || (cp >= 0x2000 && cp <= 0x206F) || cp == 0xFEFF ||
         (cp >= 0xFFF0 && cp <= 0xFFFF) || (cp >= 0xE0000 && cp <= 0xE007F);
}

// A character for a message: U+XXXX, and the character itself where it shows as one.
std::string Describe(char32_t cp, std::string_view utf8) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  if (IsSteering(cp)) return code;
  return std::string(code) + " '" + std::string(utf8) + "'";
}

// A byte that starts no UTF-8 sequence, or one cut short, for a message.
std::string NotUtf8(uint8_t byte) {
  char text[48];
  std::snprintf(text, sizeof text, "a byte that is not UTF-8 (0x%02X)",
                static_cast<unsigned>(byte));
  return text;
}

// A control byte for a message.
std::string DescribeControl(unsigned byte) {
  return "control character " + std::to_string(byte);
}

// Adds one code point, in CP437, to out; false (reason set) when it has no form there.
bool AddCharacter(char32_t cp, std::string_view utf8, std::string& out, std::string& reason) {
  if (cp < 0x80) {
    if (IsBlank(static_cast<char>(cp))) {
      out += ' ';
      return true;
    }
    if (cp < 0x20 || cp == 0x7F) {
      reason = DescribeControl(cp);
      return false;
    }
    out += static_cast<char>(cp);
    return true;
  }
  if (const char* plain = PlainFormOf(cp)) {
    out += plain;
    return true;
  }
  // The glyphs of bytes 1-31 and 127 are not taken: those bytes would be controls in a file.
  const std::optional<uint8_t> byte = UnicodeToCp437(cp);
  if (!byte || *byte < 0x20 || *byte == 0x7F) {
    reason = Describe(cp, utf8) + " has no code page 437 form";
    return false;
  }
  out += static_cast<char>(*byte);
  return true;
}

Converted FromUtf8(std::string_view text) {
  Converted result;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    const int32_t cp = DecodeUtf8(text, at);
    if (cp < 0) {
      result.reason = NotUtf8(static_cast<uint8_t>(text[start]));
      result.text.clear();
      return result;
    }
    if (!AddCharacter(static_cast<char32_t>(cp), text.substr(start, at - start), result.text,
                      result.reason)) {
      result.text.clear();
      return result;
    }
  }
  result.ok = true;
  return result;
}

Converted FromCp437(std::string_view text) {
  Converted result;
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      if (!IsBlank(c)) {
        result.reason = DescribeControl(byte);
        result.text.clear();
        return result;
      }
      result.text += ' ';
    } else {
      result.text += c;
    }
  }
  result.ok = true;
  return result;
}

// The code points of Windows-1252's bytes 128 to 159, where it differs from Latin-1; 0 for
// the five bytes it leaves undefined.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The UTF-8 form of a code point below U+10000 (all a single-byte encoding holds), for
// messages.
std::string Utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Text of one byte per character, Latin-1 or Windows-1252, in code page 437.
Converted FromSingleByte(std::string_view text, bool windows1252) {
  Converted result;
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    char32_t cp = byte;
    if (windows1252 && byte >= 0x80 && byte < 0xA0) cp = Windows1252High[byte - 0x80];
    if (cp == 0) {
      result.reason = "byte " + std::to_string(byte) + " has no Windows-1252 character";
      result.text.clear();
      return result;
    }
    if (!AddCharacter(cp, Utf8Of(cp), result.text, result.reason)) {
      result.text.clear();
      return result;
    }
  }
  result.ok = true;
  return result;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

}  // namespace

bool TextEncodingNamed(std::string_view name, TextEncoding& encoding) {
  static const struct {
    const char* name;
    TextEncoding encoding;
  } names[] = {
      {"utf-8", TextEncoding::Utf8},         {"utf8", TextEncoding::Utf8},
      {"cp437", TextEncoding::Cp437},        {"ibm437", TextEncoding::Cp437},
      {"latin1", TextEncoding::Latin1},      {"latin-1", TextEncoding::Latin1},
      {"iso-8859-1", TextEncoding::Latin1},  {"iso8859-1", TextEncoding::Latin1},
      {"cp1252", TextEncoding::Windows1252}, {"windows-1252", TextEncoding::Windows1252},
  };
  const std::string lower = LowerCase(name);
  for (const auto& known : names) {
    if (lower != known.name) continue;
    encoding = known.encoding;
    return true;
  }
  return false;
}

Converted ToCp437From(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Unnamed:
    case TextEncoding::Utf8:
      if (!IsValidUtf8(text)) {
        Converted invalid;
        invalid.reason = "not valid UTF-8 (name its encoding with --encoding)";
        return invalid;
      }
      return FromUtf8(text);
    case TextEncoding::Cp437:
      return FromCp437(text);
    case TextEncoding::Latin1:
      return FromSingleByte(text, false);
    case TextEncoding::Windows1252:
      return FromSingleByte(text, true);
  }
  return ToCp437(text);
}

size_t NotUtf8At(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    if (DecodeUtf8(text, at) < 0) return start;
  }
  return std::string_view::npos;
}

bool IsValidUtf8(std::string_view text) {
  return NotUtf8At(text) == std::string_view::npos;
}

bool HasNonAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<uint8_t>(c) >= 0x80) return true;
  return false;
}

bool ReadsAsUtf8(std::string_view text) {
  return HasNonAscii(text) && IsValidUtf8(text);
}

Converted ToCp437(std::string_view text) {
  return ToCp437As(text, ReadsAsUtf8(text));
}

Converted ToCp437As(std::string_view text, bool utf8) {
  return utf8 ? FromUtf8(text) : FromCp437(text);
}

std::string CollapseBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingBlank = false;
  for (const char c : text) {
    if (IsBlank(c)) {
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    out += c;
  }
  return out;
}

std::string Cp437WithoutControls(std::string_view text) {
  std::string bytes(text);
  for (char& c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return bytes;
}

std::string ShownCp437(std::string_view text) {
  static const bool utf8 = SysTextIsUtf8();
  const std::string bytes = Cp437WithoutControls(text);
  return Shown(utf8 ? Cp437ToUtf8(bytes) : bytes);
}
