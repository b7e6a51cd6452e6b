// Items 5 and 6 of the main menu: adding one joke to the joke database, and counting the
// database's lines into the joke total.
#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "doserror.h"
#include "fileidentity.h"
#include "filenames.h"
#include "fileutil.h"
#include "jokeappend.h"
#include "jokedb.h"
#include "layout.h"
#include "lineedit.h"
#include "settings.h"
#include "steps.h"
#include "sysfile.h"
#include "video.h"

namespace {

// Said when the database cannot be created or appended to; the sysop must learn that the
// joke was not stored.
constexpr std::string_view WriteFailedText = " Cannot write database!";
// Said when reading stopped before the end: the total then holds the jokes counted so far.
// Said when another writer (a node's GRINJOKE, the editor on another node) kept the
// database locked: nothing was written, and the sysop may simply try again.
constexpr std::string_view LockedText = " Database is locked!";
constexpr std::string_view ReadFailedText = " Cannot read database!";
constexpr double ErrorNoticeSeconds = 4;

// Shows a transient notice at row 15 for the given seconds (a key shortens it), then
// blanks it and discards the keys pressed meanwhile.
void ShowNotice(std::string_view title, std::string_view message, double seconds) {
  SetColour(28, 1);
  Locate(1, 1);
  ShowCursor(false);
  OpenWindow(NoticePlace, NoticeLook, title);
  Locate(NoticePlace.top, NoticePlace.left);
  PrintLine(message);
  WaitSecondsOrKey(seconds);
  SetColour(15, 1);
  OpenWindow(NoticePlace, NoticeEraserLook, title);
  FlushKeys();
}

// Opens a joke line's window over row 10 and lets the sysop type the line; false for ESC
// or an empty line.
bool ReadJokeLine(std::string_view title, std::string& text) {
  SetColour(15, 1);
  const WindowPlace& place = JokeLinePlace;
  OpenWindow(place, OpeningGreyShadowLook, title);
  Locate(place.top, place.left);
  ShowCursor(true);
  text.clear();
  return EditLine(place.top, place.left, place.right, text) == LineEnd::Enter && !text.empty();
}

// The running line count in the number form of the screens, exact at any size (the total's
// single precision would round it).
std::string CountText(uint64_t lines) {
  return " " + std::to_string(lines) + " ";
}

// How the database looks now.
FileLook LookOf(const std::string& database) {
  SysNameInfo info;
  if (!SysLookUp(FileRoutineName(database), info)) return {};
  return {true, info.size, info.modifiedSeconds, info.modifiedNanoseconds, info.device, info.inode};
}

// Writes the running line count over the joke total; nothing while no line has been read.
void ShowLineCount(uint64_t lines) {
  if (lines == 0) return;
  SetColour(12, 1);
  Locate(TotalRow, TotalCol);
  Print(CountText(lines));
}

}  // namespace

// Lets the sysop type a question and its answer and appends them to the joke database,
// creating the database first when it is missing.
Step AddJokes(EditorState& state) {
  SetHelpTrap(false);
  const std::string& database = state.settings.JokeDatabase;
  // The settings file is never appended to, whatever the database is called.
  if (SameFileOrName(database, SettingsFileName)) {
    ShowNotice("Error!", WriteFailedText, ErrorNoticeSeconds);
    return Step::ShowMainScreen;
  }
  // Only a database that is not there at all is created; one that cannot be read (a
  // write-only file, a pipe) is left to the append, which refuses what it cannot keep.
  if (ProbeFile(database) == FileState::Missing) {
    ShowNotice("Creating!", " Creating new database!", 2);
    if (CreateJokeDatabase(database) != DosOk) {
      ShowNotice("Error!", WriteFailedText, ErrorNoticeSeconds);
      return Step::ShowMainScreen;
    }
  }
  std::string question;
  std::string answer;
  if (!ReadJokeLine("Question...?", question)) return Step::ShowMainScreen;
  if (!ReadJokeLine("Answer....?", answer)) return Step::ShowMainScreen;
  // One write of both lines, finished before any trap can act.
  if (const int error = AppendJoke(database, question, answer); error != DosOk) {
    ShowNotice("Error!", error == DosLockViolation ? LockedText : WriteFailedText,
               ErrorNoticeSeconds);
  }
  return Step::ShowMainScreen;
}

// Counts the joke database's lines, showing the running count over the total, and sets the
// total to the whole jokes counted.
Step UpdateJokeCount(EditorState& state) {
  SetHelpTrap(false);
  const std::string& database = state.settings.JokeDatabase;
  // A database that is there but cannot be read gets the read failure's notice below.
  const bool found = ProbeFile(database) != FileState::Missing;
  state.settings.TotalJokes = 0;
  if (!found) {
    ShowNotice("Error!", "Joke Database not found!", 4);
    SetHelpTrap(true);
    return Step::RefreshMainScreen;
  }
  SetColour(15, 1);
  Locate(TotalRow, TotalCol);
  PrintLine(std::string(15, ' '));
  // Looked at before the count: a change during it is a change since.
  state.counted = database;
  state.countedLook = LookOf(database);
  uint64_t lines = 0;
  // F10 taken during the count unwinds from here; the database is only read.
  const bool complete = CountJokeLines(database, lines, [](uint64_t linesSoFar) {
    ShowLineCount(linesSoFar);
    ConsoleTick();
  });
  // The count of the last line is on the terminal before the main screen is refreshed.
  ShowLineCount(lines);
  Present();
  SetColour(15, 1);
  state.settings.TotalJokes = TotalJokesFor(JokesForLines(lines));
  if (!complete) ShowNotice("Error!", ReadFailedText, ErrorNoticeSeconds);
  // The door's index of a large database, made again once it no longer fits.
  if (complete) RefreshJokeIndex(database);
  SetHelpTrap(true);
  return Step::RefreshMainScreen;
}

int SaveEditorSettings(const EditorState& state) {
  const auto recount = [&state](Settings& current) {
    // Only the total the sysop counted, of the database counted, and only when the database
    // changed since (another node's GRINJOKE added jokes and stored a larger total).
    if (state.counted.empty() || current.TotalJokes != state.settings.TotalJokes ||
        current.JokeDatabase != state.counted || LookOf(state.counted) == state.countedLook) {
      return;
    }
    // The settings lock is held: the database's comes after it, as for every writer.
    uint64_t lines = 0;
    const int error = WhileDatabaseLocked(state.counted, [&] {
      return CountJokeLines(state.counted, lines, {}) ? DosOk : DosGeneralFailure;
    });
    if (error == DosOk) current.TotalJokes = TotalJokesFor(JokesForLines(lines));
  };
  return SaveEditedSettings(SettingsFileName, state.loaded, state.settings, recount);
}
