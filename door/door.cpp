#include "door.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

#include "console.h"
#include "doserror.h"
#include "fileidentity.h"
#include "filenames.h"
#include "fileutil.h"
#include "jokedb.h"
#include "linereader.h"
#include "pick.h"
#include "replacement.h"
#include "splitmix.h"
#include "status.h"

namespace {

// Thrown by any step that fails after the seeding; RunDoor turns it into the general error
// exit, the one place every such failure ends. It carries what failed, for the reason line.
struct DoorFailure {
  const char* step;  // "template", "joke database", ...
  std::string file;
  std::string reason;
};

constexpr const char* Error1[] = {
    "Error code #1:",
    "GRINV101.CFG WAS NOT FOUND!  Run GRINCONF.EXE to create this",
    "important configuration file.",
};
constexpr const char* Error2[] = {
    "Error code #2:",
    "You did not correctly setup your configuration...",
    "please run GRINCONF.EXE again, to reconfigure!",
};
constexpr const char* Error3[] = {
    "Error code #3:",
    "There are no jokes in your selected database, or you",
    "have not updated the joke count!",
};
constexpr const char* GeneralError[] = {
    "Uknown Error!",
    "An unknow errror has occuried. Check your setup and make",
    "sure all .RBO's, joke database etc. all exist.",
};

constexpr const char* CompanionBanner = "GRINBOX VER. 1.01";
// The short pause after error 1, in place of an idle count to 2000.
constexpr int64_t ErrorOnePauseMicros = 5000;
constexpr double FinalWaitSeconds = 2;

// Prints a message's three lines from the cursor, one per row: the screen the door ends on.
void PrintMessage(const char* const (&lines)[3]) {
  BeginFinalScreen();
  for (const char* line : lines) PrintLine(line);
}

// The screen of a run that ended well: cleared in grey on black.
void ClearForTheShell() {
  BeginFinalScreen();
  SetColour(7, 0);
  ClearScreen();
}

// The screen every run starts from: bright white on black, cleared, cursor at 1,1.
void SetUpScreen() {
  SetColour(15, 0);
  ClearScreen();
}

// The files the door reads, each looked at once: the settings file and the template are
// held open from their reading on and the new output screen from its writing on, so every
// file the door writes is compared with them in the look-up its replacement makes anyway.
// While a file is held, no file replaced meanwhile (the doors of a board replace these all
// the time) passes its inode number on to another name.
struct DoorFiles {
  HeldIdentity settings;
  FileIdentity database;  // looked up before the copy; read later by name
  ReplaceCheck copy;      // holds the template and the new output screen
};

// What writing each of the door's other files would destroy, in the order they are compared.
constexpr const char* OverwrittenInputs[] = {
    "is the settings file",
    "is the joke database",
    "is the template",
    "is the output screen",
};

// Copies the template to the output screen, unless the output screen is the settings file or
// the joke database, which the copy would destroy.
void CopyTemplate(const Settings& settings, DoorFiles& files) {
  files.database = IdentifyFile(settings.JokeDatabase);
  const FileIdentity inputs[] = {files.settings.identity(), files.database};
  files.copy.inputs = inputs;
  const int error =
      CopyFile(settings.TemplateScreen, settings.OutputScreen, Durability::RenameOnly, &files.copy);
  files.copy.inputs = {};
  if (files.copy.hit >= 0)
    throw DoorFailure{"output screen", settings.OutputScreen, OverwrittenInputs[files.copy.hit]};
  if (error == 0) return;
  // The copy gives one code for both files; a template that cannot be read is the cause
  // whenever there is one, else the output screen could not be written.
  if (ProbeFile(settings.TemplateScreen) != FileState::Readable)
    throw DoorFailure{"template", settings.TemplateScreen,
                      OpenFailureText(settings.TemplateScreen, error)};
  throw DoorFailure{"output screen", settings.OutputScreen,
                    OpenFailureText(settings.OutputScreen, error)};
}

// Reads the settings file, held in held; false when there is none. A file that is there but
// cannot be read whole is a failure.
bool ReadDoorSettings(Settings& settings, HeldIdentity& held) {
  const SettingsRead read = ReadSettingsFile(SettingsFileName, settings, held);
  if (read.state == SettingsFileState::Missing) return false;
  if (!read.ok()) throw DoorFailure{"settings", SettingsFileName, read.reason};
  return true;
}

// True when one of the three text settings still holds its placeholder.
bool HoldsPlaceholder(const Settings& settings) {
  return IsPlaceholder(settings.BbsName, BbsNamePlaceholderLength) ||
         IsPlaceholder(settings.JokeDatabase, JokeDatabasePlaceholderLength) ||
         IsPlaceholder(settings.SysopName, SysopNamePlaceholderLength);
}

// The joke number as the picker counts: below 1 reads no joke; a number past any file's
// length stays past it instead of overflowing.
int64_t JokeIndex(double n) {
  if (n < 1) return 0;
  if (n >= 9.0e18) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(n);
}

// Why joke n could not be read: the database does not open, or it ends before the joke.
std::string PickFailure(const std::string& database, double n) {
  LineReader reader;
  if (!reader.Open(database)) return OpenFailureText(database, reader.error());
  if (std::isnan(n)) return "the joke total is no number";
  return "ends before joke " + std::to_string(JokeIndex(n)) +
         ": the stored total is more than it holds; count the jokes again";
}

// Reads joke n into question and answer. The database is opened even when n reads no
// joke, so a missing database fails whatever was picked.
void ReadJoke(const std::string& database, double n, std::string& question, std::string& answer) {
  if (std::isnan(n) || !PickJoke(database, JokeIndex(n), question, answer))
    throw DoorFailure{"joke database", database, PickFailure(database, n)};
}

// Writes the companion text file beside the output screen, whole or not at all, unless it
// is one of the door's other files (a database called JOKES.TXT beside JOKES.RBO, an output
// screen ending in .TXT), which it would replace.
void WriteCompanionFile(const Settings& settings, const DoorFiles& files, std::string_view question,
                        std::string_view answer) {
  std::string name;
  if (!CompanionFileName(settings.OutputScreen, name)) {
    throw DoorFailure{"output screen", settings.OutputScreen,
                      "a name of fewer than four characters leaves no companion file name"};
  }
  const FileIdentity inputs[] = {files.settings.identity(), files.database,
                                 files.copy.source.identity(), files.copy.written.identity()};
  ReplaceCheck check;
  check.inputs = inputs;
  check.holdWritten = false;
  const int error = WriteFileAtomically(name, CompanionFileText(settings, question, answer),
                                        Durability::RenameOnly, &check);
  if (check.hit >= 0) throw DoorFailure{"companion file", name, OverwrittenInputs[check.hit]};
  if (error != 0) throw DoorFailure{"companion file", name, OpenFailureText(name, error)};
}

// Steps from the settings check to the companion file; the number of a numbered error that
// ended the run, else DoorDone. The door's files are held only while these steps compare
// them. The status screen is drawn only where someone can see it.
int WriteJokeFiles(bool onScreen) {
  DoorFiles files;
  Settings settings;
  // A settings file that is there but cannot be read is no missing one: the general error.
  if (!ReadDoorSettings(settings, files.settings)) {
    PrintMessage(Error1);
    Delay(ErrorOnePauseMicros);
    return DoorNoSettings;
  }
  if (HoldsPlaceholder(settings)) {
    PrintMessage(Error2);
    return DoorNotSetUp;
  }
  // A total below 1 (0, negative or a fraction) holds no joke to pick.
  if (settings.TotalJokes < 1) {
    PrintMessage(Error3);
    return DoorNoJokes;
  }
  // The copy comes first, so from here on the output screen is fresh whatever happens.
  CopyTemplate(settings, files);
  if (onScreen) ShowDoorStatus(settings);
  DoorPick pick;
  const double n = pick.Take(settings.TotalJokes);
  if (onScreen) ShowPickedNumber(n);
  std::string question, answer;
  ReadJoke(settings.JokeDatabase, n, question, answer);
  if (onScreen) ShowJoke(question, answer);
  WriteCompanionFile(settings, files, question, answer);
  // Only a run that wrote its joke takes its step of the order.
  pick.Commit();
  return DoorDone;
}

// Steps from the settings check on; returns at every ending except a failure. Once the
// files are written the run is done: a signal or a hang-up during the final wait ends the
// wait as a key does, and the door ends as it always does.
int RunSteps(bool onScreen) {
  if (const int error = WriteJokeFiles(onScreen); error != DoorDone) return error;
  EndTraps();
  if (onScreen) WaitSecondsOrKey(FinalWaitSeconds);
  ClearForTheShell();
  return DoorDone;
}

// The general error exit, with its reason.
DoorOutcome GeneralErrorEnd(std::string_view step, std::string_view file, std::string_view reason) {
  GeneralErrorExit();
  return {DoorGeneralError, GeneralErrorReason(step, file, reason)};
}

}  // namespace

DoorOutcome RunDoor(bool onScreen, std::optional<uint64_t> seed) {
  SetUpScreen();
  Randomize(seed ? *seed : DoorSeed(Timer(), static_cast<uint64_t>(getpid())));
  try {
    return {RunSteps(onScreen), {}};
  } catch (const DoorFailure& failure) {
    return GeneralErrorEnd(failure.step, failure.file, failure.reason);
  } catch (const std::bad_alloc&) {
    // Running out of memory or any other library failure ends the same way.
    return GeneralErrorEnd("run", "", "out of memory");
  } catch (const std::exception& failure) {
    return GeneralErrorEnd("run", "", failure.what());
  }
}

std::string GeneralErrorReason(std::string_view step, std::string_view file,
                               std::string_view reason) {
  std::string line(step);
  if (!file.empty()) (line += ' ') += Shown(FileRoutineName(file));
  return line + ": " + Shown(reason);
}

std::string DoorLogLine(std::string_view time, std::string_view folder, std::string_view text) {
  std::string line;
  if (!time.empty()) (line += time) += ' ';
  line += "GRINV101: ";
  if (!folder.empty()) (line += Shown(folder)) += ": ";
  return line += text;
}

std::string LogTime(std::time_t when) {
  const std::tm* found = std::localtime(&when);
  if (found == nullptr) return {};
  const std::tm local = *found;  // gmtime reuses the same storage
  found = std::gmtime(&when);
  if (found == nullptr) return {};
  const std::tm utc = *found;
  // The offset from the two calendars, as strftime's %z gives it on POSIX only.
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  const int minutes =
      days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return {};
  char offset[16];
  std::snprintf(offset, sizeof offset, " %c%02d%02d", minutes < 0 ? '-' : '+',
                std::abs(minutes) / 60 % 100, std::abs(minutes) % 60);
  return std::string(text) + offset;
}

void EndCutShort() {
  EndTraps();
  ClearForTheShell();
}

void GeneralErrorExit() {
  SetColour(15, 0);
  ClearScreen();
  PrintMessage(GeneralError);
}

std::string GeneralErrorText() {
  std::string text;
  for (const char* line : GeneralError) (text += line) += '\n';
  return text;
}

uint64_t DoorSeed(double secondsSinceMidnight, uint64_t processId) {
  const bool sane = secondsSinceMidnight >= 0 && secondsSinceMidnight < 1e12;
  const uint64_t micros = sane ? static_cast<uint64_t>(secondsSinceMidnight * 1e6) : 0;
  uint64_t process = processId;
  uint64_t mixed = micros ^ SplitMix64(process);
  return SplitMix64(mixed);
}

double PickNumber(double r, float totalJokes) {
  const double total = totalJokes;
  return std::floor(r * total) + 1;
}

std::string CompanionFileText(const Settings& settings, std::string_view question,
                              std::string_view answer) {
  std::string text;
  auto line = [&text](std::string_view s) {
    text += s;
    text += "\r\n";
  };
  for (int i = 0; i < 3; ++i) line(CompanionBanner);
  line("");  // the maker line is left empty
  line(question);
  line(answer);
  line(settings.BbsName);
  line(settings.SysopName);
  return text;
}
