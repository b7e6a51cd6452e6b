// The shared steps of the commands.
#include "board.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "check.h"
#include "cp437.h"
#include "doserror.h"
#include "fileidentity.h"
#include "filenames.h"
#include "fileutil.h"
#include "grinjoke.h"
#include "jokeappend.h"
#include "jokedb.h"
#include "jokeindex.h"
#include "rangefile.h"
#include "settings.h"
#include "textconv.h"

namespace {

// How much of a database is looked at for NUL bytes before a command trusts it as text.

}  // namespace

// Standard output is flushed first, so text already given to Emit comes out ahead of the message
// when both streams lead to the same place. The precision in the format is needed because a
// string_view need not end in a NUL.
void Complain(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "GRINJOKE: %.*s\n", static_cast<int>(message.size()), message.data());
}

void Emit(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Emit ignores the result of its fwrite, so a failed write is noticed only here: ferror remembers
// an earlier failure even when the last flush has nothing left to write and succeeds.
bool FinishOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "GRINJOKE: cannot write the standard output\n");
  return false;
}

int FindBoard(const std::string& given, Board& board) {
  // A settings file that is there but cannot be read is no missing one: its reason is kept
  // for the messages.
  if (ProbeFile(SettingsFileName) != FileState::Missing) {
    const SettingsRead read = ReadSettings(SettingsFileName, board.settings);
    board.haveSettings = read.ok();
    if (!board.haveSettings) board.settingsProblem = read.reason;
    // An unreadable settings file ends the command only when the database name has to come from
    // it. With a given name the run goes on, and settingsProblem keeps the reason.
    if (!board.haveSettings && given.empty()) {
      Complain(std::string(SettingsFileName) + ": " + read.reason);
      return ExitUsage;
    }
  }
  if (given.empty()) {
    if (!board.haveSettings) {
      Complain("no GRINV101.CFG in this folder: name the database with -d FILE");
      return ExitUsage;
    }
    if (IsPlaceholder(board.settings.JokeDatabase, JokeDatabasePlaceholderLength)) {
      Complain("GRINV101.CFG names no joke database yet: set it with GRINCONF or use -d FILE");
      return ExitUsage;
    }
    // SettingsNameDatabase passes the settings' name through the same routine, so for a database
    // chosen here its plain string comparison already matches.
    board.database = FileRoutineName(board.settings.JokeDatabase);
  } else {
    // The file routines use the first 79 bytes of a name; a longer one would quietly name
    // another file.
    if (FileRoutineCutsName(given)) {
      Complain("-d " + Shown(given) + ": a name longer than 79 bytes cannot be used by the door");
      return ExitUsage;
    }
    board.database = given;
  }
  board.name = Shown(board.database);
  // Equal names are caught without looking at the disk; SameFile catches the settings file reached
  // under another spelling or path.
  if (board.database == SettingsFileName || SameFile(board.database, SettingsFileName)) {
    Complain(board.name + ": is the settings file GRINV101.CFG, not a joke database");
    return ExitUsage;
  }
  return 0;
}

bool SettingsNameDatabase(const Board& board) {
  if (!board.haveSettings) return false;
  const std::string named = FileRoutineName(board.settings.JokeDatabase);
  return named == board.database || SameFile(named, board.database);
}

int LookAtDatabase(const std::string& database, bool mayBeMissing, bool sniff) {
  RangeFile file;
  if (!file.Open(database)) {
    // Only "not found" is forgiven; a file that exists but cannot be opened still fails, even when
    // it may be missing.
    if (mayBeMissing && file.error() == DosFileNotFound) return 0;
    Complain(Shown(database) + ": " + OpenFailureText(database, file.error()));
    return ExitUsage;
  }
  if (!sniff) return 0;
  std::unique_ptr<char[]> block(new char[SniffBytes]);
  const int64_t got = file.ReadAt(0, block.get(), SniffBytes);
  if (got < 0) {
    Complain(Shown(database) + ": " + DosErrorText(DosGeneralFailure));
    return ExitUsage;
  }
  // Only the bytes really read are searched, so a file shorter than the block is judged whole and
  // an empty one passes.
  if (std::memchr(block.get(), '\0', static_cast<size_t>(got)) != nullptr) {
    Complain(Shown(database) + ": looks binary (a NUL byte), not a joke database");
    return ExitUsage;
  }
  return 0;
}

int CountJokes(const std::string& database, uint64_t& jokes, bool index) {
  // The stamps taken before and after enclose the count: if they differ, or either cannot be
  // taken, the count is refused and jokes keeps its old value.
  FileStamp before, after;
  const bool stamped = StampFile(database, before);
  uint64_t lines = 0;
  // The two calls report success differently, one with DosOk and the other with true, hence the
  // opposite tests.
  if (index ? IndexJokeDatabase(database, lines) != DosOk : !CountJokeLines(database, lines, {})) {
    Complain(Shown(database) + ": cannot be read to its end");
    return ExitUsage;
  }
  if (!stamped || !StampFile(database, after) || !(before == after)) {
    Complain(Shown(database) + ": changed while it was counted; count again");
    return ExitUsage;
  }
  jokes = JokesForLines(lines);
  return 0;
}

bool NamesUtf8(const char* name) {
  if (name == nullptr) return false;
  std::string lower(name);
  // Only A to Z are folded, by arithmetic, so the current locale has no say: "en_US.UTF-8" becomes
  // "en_us.utf-8" and the first search finds it.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::string ForTerminal(std::string_view line, bool utf8) {
  return utf8 ? Cp437ToUtf8(line) : Cp437WithoutControls(line);
}
