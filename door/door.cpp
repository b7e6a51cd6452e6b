#include "door.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "console.h"
#include "fileutil.h"
#include "jokedb.h"
#include "pick.h"
#include "status.h"

namespace {

// Thrown by any step that fails after the seeding; RunDoor turns it into the general error
// exit, the one place every such failure ends.
struct DoorFailure {};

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

// Prints a message's three lines from the cursor, one per row.
void PrintMessage(const char* const (&lines)[3]) {
  for (const char* line : lines) PrintLine(line);
}

// The screen every run starts from: bright white on black, cleared, cursor at 1,1.
void SetUpScreen() {
  SetColour(15, 0);
  ClearScreen();
}

// The files the door reads and never changes, each looked up once for every comparison.
struct Inputs {
  FileIdentity settings;
  FileIdentity database;
};

// True when writing the file would overwrite the settings file or the joke database (an
// output screen named like either would destroy them).
bool WouldOverwriteInputs(const Inputs& inputs, const FileIdentity& target) {
  return SameFile(target, inputs.settings) || SameFile(target, inputs.database);
}

// Copies the template to the output screen.
void CopyTemplate(const Settings& settings, const Inputs& inputs) {
  const FileIdentity output = IdentifyFile(settings.OutputScreen);
  if (output.known && WouldOverwriteInputs(inputs, output)) throw DoorFailure{};
  if (CopyFile(settings.TemplateScreen, settings.OutputScreen, Durability::RenameOnly) != 0)
    throw DoorFailure{};
}

// Reads the settings file; a file that cannot be read whole is a failure.
Settings ReadDoorSettings() {
  Settings settings;
  std::string reason;
  if (!ReadSettings(SettingsFileName, settings, reason)) throw DoorFailure{};
  return settings;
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

// Reads joke n into question and answer. The database is opened even when n reads no
// joke, so a missing database fails whatever was picked.
void ReadJoke(const std::string& database, double n, std::string& question, std::string& answer) {
  if (std::isnan(n) || !PickJoke(database, JokeIndex(n), question, answer)) throw DoorFailure{};
}

// Writes the companion text file beside the output screen, whole or not at all.
void WriteCompanionFile(const Settings& settings, const Inputs& inputs, std::string_view question,
                        std::string_view answer) {
  std::string name;
  if (!CompanionFileName(settings.OutputScreen, name)) throw DoorFailure{};
  // A companion named like one of the door's other files (a database called JOKES.TXT
  // beside JOKES.RBO, an output screen ending in .TXT) would replace that file. The output
  // screen is looked up again: the copy has just replaced it.
  const FileIdentity companion = IdentifyFile(name);
  if (companion.known && (WouldOverwriteInputs(inputs, companion) ||
                          SameFile(companion, IdentifyFile(settings.TemplateScreen)) ||
                          SameFile(companion, IdentifyFile(settings.OutputScreen)))) {
    throw DoorFailure{};
  }
  if (WriteFileAtomically(name, CompanionFileText(settings, question, answer),
                          Durability::RenameOnly) != 0) {
    throw DoorFailure{};
  }
}

// Steps from the settings check on; returns at every ending except a failure.
void RunSteps(bool finalWait) {
  // A settings file that is there but cannot be read is no missing one: the general error.
  if (ProbeFile(SettingsFileName) == FileState::Missing) {
    PrintMessage(Error1);
    Delay(ErrorOnePauseMicros);
    return;
  }
  Settings settings = ReadDoorSettings();
  if (HoldsPlaceholder(settings)) {
    PrintMessage(Error2);
    return;
  }
  // A total below 1 (0, negative or a fraction) holds no joke to pick.
  if (settings.TotalJokes < 1) {
    PrintMessage(Error3);
    return;
  }
  const Inputs inputs{IdentifyFile(SettingsFileName), IdentifyFile(settings.JokeDatabase)};
  // The copy comes first, so from here on the output screen is fresh whatever happens.
  CopyTemplate(settings, inputs);
  ShowDoorStatus(settings);
  const double n = PickDoorNumber(settings.TotalJokes);
  ShowPickedNumber(n);
  std::string question, answer;
  ReadJoke(settings.JokeDatabase, n, question, answer);
  ShowJoke(question, answer);
  WriteCompanionFile(settings, inputs, question, answer);
  if (finalWait) WaitSecondsOrKey(FinalWaitSeconds);
  SetColour(7, 0);
  ClearScreen();
}

}  // namespace

void RunDoor(bool finalWait, std::optional<uint64_t> seed) {
  SetUpScreen();
  Randomize(seed ? *seed : DoorSeed(Timer(), static_cast<uint64_t>(getpid())));
  try {
    RunSteps(finalWait);
  } catch (const DoorFailure&) {
    GeneralErrorExit();
  } catch (const std::exception&) {
    // Running out of memory or any other library failure ends the same way.
    GeneralErrorExit();
  }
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

bool CompanionFileName(std::string_view outputScreen, std::string& name) {
  // Formed from the name the copy really used, so it always lies beside the output screen
  // (a cut 80-character name could otherwise come out as the output screen's own name).
  const std::string used = FileRoutineName(outputScreen);
  if (used.size() < 4) return false;
  name = used.substr(0, used.size() - 4) + ".TXT";
  return true;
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
