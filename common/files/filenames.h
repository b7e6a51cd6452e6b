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

// A name or text from a file or the command line, safe in a message: control bytes (0-31
// and 127) become '?', so a name can never act on the terminal.
std::string Shown(std::string_view text);
