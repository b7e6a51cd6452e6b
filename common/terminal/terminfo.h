// The terminal's own description in the compiled terminfo database, read without ncurses
// (which refuses an unknown TERM): only what the presenter needs of it, back-colour erase.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The environment that says where descriptions are kept: $TERMINFO, $HOME and
// $TERMINFO_DIRS (a colon-separated list; an empty entry stands for the system's folders);
// nullptr where unset.
struct TerminfoPlaces {
  const char* terminfo = nullptr;
  const char* home = nullptr;
  const char* dirs = nullptr;
};

// The files that may hold the description of term, in the order they are searched:
// $TERMINFO, ~/.terminfo, each folder of $TERMINFO_DIRS, then /etc/terminfo, /lib/terminfo
// and /usr/share/terminfo; in each folder under the name's first letter (x/xterm) and under
// its two hex digits (78/xterm), as systems whose file names ignore case keep them. None for
// a name that could lead out of those folders.
std::vector<std::string> TerminfoFiles(std::string_view term, const TerminfoPlaces& places);

// What a compiled description says of back-colour erase (the boolean bce); nullopt when the
// bytes are no compiled description, in the legacy or the extended-number format.
std::optional<bool> TerminfoBackColourErase(std::string_view entry);

// Back-colour erase as the first description of term found says; nullopt when none is found.
std::optional<bool> LookUpBackColourErase(std::string_view term, const TerminfoPlaces& places);
