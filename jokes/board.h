// What every command shares: the database it works on (named by -d or by GRINV101.CFG),
// the settings beside it, the messages and the output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings.h"

// The board folder's settings and the database a command works on.
struct Board {
  bool haveSettings = false;
  std::string settingsProblem;  // why GRINV101.CFG, there, could not be read ("access denied")
  Settings settings;
  std::string database;
  std::string name;  // the database's name as messages show it (Shown)
};

// Prints "GRINJOKE: message" on standard error.
void Complain(std::string_view message);
// Writes data to standard output (buffered; see FinishOutput).
void Emit(std::string_view text);
// Flushes standard output; false (with a message) when it could not be written.
bool FinishOutput();

// Fills board: GRINV101.CFG when it exists, and the database given (empty: the one the
// settings name). 0, or the exit status after a message.
int FindBoard(const std::string& given, Board& board);
// True when GRINV101.CFG names the board's database, so its total belongs to it.
bool SettingsNameDatabase(const Board& board);
// Opens nothing but looks at the database: 0 when it is a regular file that can be read and
// does not look binary (no NUL byte in its first block; not looked at unless sniff: a
// writer judges the database under its lock); else the exit status after a message. A
// missing file is allowed when mayBeMissing.
int LookAtDatabase(const std::string& database, bool mayBeMissing, bool sniff = true);
// Counts the database's jokes as the editor's item 6 does; with index (a writer holding the
// database's lock) its index is written anew too. 0, or the exit status after a message
// (also when the file changed during the count).
int CountJokes(const std::string& database, uint64_t& jokes, bool index = false);

// True when the terminal's encoding (the locale's character set) is UTF-8.
bool LocaleIsUtf8();
// True when a character set's or a locale's name says UTF-8 ("UTF-8", "utf8", any case).
bool NamesUtf8(const char* name);
// A database line for the terminal: UTF-8 glyphs, or the CP437 bytes with control bytes
// shown as '?'. No control byte is ever written.
std::string ForTerminal(std::string_view line, bool utf8);
