// Text from outside (the command line, fortune files) turned into database text: code page
// 437, one line, single blanks.
#pragma once

#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);
// True when some byte is 128 or above.
bool HasNonAscii(std::string_view text);

// The outcome of a conversion: the code page 437 text, or why there is none.
struct Converted {
  bool ok = false;
  std::string text;    // CP437 bytes when ok
  std::string reason;  // a few words when not ok ("U+0141 'Ł' has no code page 437 form")
};

// Which encoding a text is read in: UTF-8 when it is valid UTF-8 holding a byte of 128 or
// above, else code page 437 (plain ASCII reads the same either way).
bool ReadsAsUtf8(std::string_view text);

// Converts text to code page 437 by ReadsAsUtf8: typographic characters become their plain
// forms (curly quotes straight, dashes '-', the ellipsis "...", special blanks a blank),
// letters become their CP437 letters; tabs and line breaks count as blanks. A control
// character, or a character with neither a CP437 form nor a plain one, gives no text.
Converted ToCp437(std::string_view text);
// The same, with the encoding decided by the caller (for a text read as a whole elsewhere).
Converted ToCp437As(std::string_view text, bool utf8);

// Runs of blanks (tabs and line breaks included) become one blank; none at either end.
std::string CollapseBlanks(std::string_view text);
