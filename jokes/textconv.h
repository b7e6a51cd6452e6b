// Text from outside (the command line, fortune files) turned into database text: code page
// 437, one line, single blanks; and database text shown in messages.
#pragma once

#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);
// True when some byte is 128 or above.
bool HasNonAscii(std::string_view text);
// The offset of the first byte that is not part of well-formed UTF-8; npos when there is
// none.
size_t NotUtf8At(std::string_view text);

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

// The encoding a text from outside is read in. Unnamed, when the sysop named none, is read as
// UTF-8 (plain ASCII included); the others are what the sysop names for a collection that
// is not UTF-8 (old ones are often Latin-1 or code page 437, which read as UTF-8 are not
// valid, and which cannot be told apart by their bytes).
enum class TextEncoding { Unnamed, Utf8, Cp437, Latin1, Windows1252 };
// The encoding of a name, in any case: "utf-8" or "utf8", "cp437" or "ibm437", "latin1",
// "latin-1", "iso-8859-1" or "iso8859-1", "cp1252" or "windows-1252". False for another.
bool TextEncodingNamed(std::string_view name, TextEncoding& encoding);
// Converts text read in that encoding to code page 437 as ToCp437 does. Text that is not
// valid UTF-8 gives no text when UTF-8 is named or none is.
Converted ToCp437From(std::string_view text, TextEncoding encoding);

// Runs of blanks (tabs and line breaks included) become one blank; none at either end.
std::string CollapseBlanks(std::string_view text);

// Database text (code page 437) with its control bytes (0-31, 127) as '?': the bytes for a
// reader of code page 437, where every byte from 128 on is a letter or a sign.
std::string Cp437WithoutControls(std::string_view text);
// Database text (code page 437) in a message: its characters in the terminal's character
// set, as Shown writes text there: glyphs on a UTF-8 terminal, the bytes on a single-byte
// one (128-159 as '?'), every control as '?'.
std::string ShownCp437(std::string_view text);
