// Names: the name as the file routines use it, and any name or text made safe to show.
#pragma once

#include <string>
#include <string_view>

// The name as the file routines use it: the first 79 bytes, cut at a NUL byte, without the
// blanks at its end (as DOS and Windows read a name).
std::string FileRoutineName(std::string_view name);
// True when the file routines would use less than the whole name: it is longer than 79
// bytes or holds a NUL byte (blanks at its end aside).
bool FileRoutineCutsName(std::string_view name);

// A name or text from a file or the command line, safe in a message on a terminal or in a
// log, whose bytes are read in the locale's character set: every control becomes '?', so a
// name can never act on the terminal nor read in another order than it is. Controls are
// the bytes 0-31 and 127; on a UTF-8 terminal also the C1 characters U+0080-U+009F, the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and every
// byte that is not UTF-8; on a single-byte terminal the bytes 128-159, wherever they stand.
// Other characters stay as they are: UTF-8 letters for a UTF-8 terminal, Latin-1 letters
// for a Latin-1 one.
std::string Shown(std::string_view text);
// The same for a terminal whose character set is UTF-8 (utf8Output) or a single-byte one.
std::string ShownFor(std::string_view text, bool utf8Output);
