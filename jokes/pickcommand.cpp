// GRINJOKE pick: reads and writes GRINPICK.DAT beside GRINV101.CFG, as the door does.
#include "pickcommand.h"

#include <cstdint>
#include <random>

#include "board.h"
#include "calendar.h"
#include "filenames.h"
#include "fileutil.h"
#include "grinjoke.h"
#include "jokedb.h"
#include "pickmode.h"
#include "replacement.h"

namespace {

// Builds 64 bits from two draws. The first is widened before the shift, because shifting a 32-bit
// value by 32 places would be undefined.
uint64_t FreshSeed() {
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

// Now, and this machine's offset from universal time: the board's day of a daily mode chosen
// now.
PickClock Now() {
  const int64_t now = SystemClockSeconds();
  return {now, LocalUtcOffset(now)};
}

// The board's stored total, which decides the range of every order. 0, or the exit status.
int StoredRange(Settings& settings, uint64_t& range) {
  if (!FileExists(SettingsFileName)) {
    Complain("no GRINV101.CFG in this folder: the pick mode belongs to a board folder");
    return ExitUsage;
  }
  if (const SettingsRead read = ReadSettings(SettingsFileName, settings); !read.ok()) {
    Complain(std::string(SettingsFileName) + ": " + read.reason);
    return ExitUsage;
  }
  range = PickRange(settings.TotalJokes);
  return 0;
}

// The mode file's state; false after a message when it is damaged. Missing reads as random.
bool ReadState(PickState& state, bool& present) {
  std::string reason;
  const PickFileStatus status = ReadPickFile(PickFileName, state, reason);
  present = status != PickFileStatus::Missing;
  if (status == PickFileStatus::Missing || status == PickFileStatus::Read) return true;
  const char* mend = status == PickFileStatus::Elsewhere
                         ? " (remove the link, or make it lead to the board's GRINPICK.DAT)"
                         : " (GRINJOKE pick MODE writes it anew)";
  Complain(std::string(PickFileName) + ": " + reason + "; the door picks at random" + mend);
  return false;
}

int ShowMode() {
  PickState state;
  bool present = false;
  if (!ReadState(state, present)) return ExitProblems;
  Emit(std::string(PickModeName(state.mode)) + "\n");
  return ExitSuccess;
}

int SetMode(const std::string& name) {
  PickMode mode;
  if (!PickModeFromName(name, mode)) {
    Complain("pick: unknown mode " + Shown(name) + ": cycle, daily or random");
    return ExitUsage;
  }
  Settings settings;
  uint64_t range = 0;
  if (const int status = StoredRange(settings, range); status != 0) return status;
  const uint64_t seed = FreshSeed();
  const PickClock clock = Now();
  std::string reason;
  // Under the mode file's lock, a new mode file too: a door run or another pick command
  // writing meanwhile is never overwritten.
  const int error = UpdatePickFile(
      PickFileName, Durability::Synced,
      [&](PickState& state, bool valid) {
        state = ChosenPickState(state, valid, mode, range, seed, clock);
        return true;
      },
      reason);
  if (error != 0) {
    Complain(std::string(PickFileName) + ": mode not saved: " + reason);
    return ExitProblems;
  }
  Emit(std::string(PickFileName) + ": " + PickModeName(mode) + "\n");
  return ExitSuccess;
}

int ShowNext() {
  Settings settings;
  uint64_t range = 0;
  if (const int status = StoredRange(settings, range); status != 0) return status;
  PickState state;
  bool present = false;
  if (!ReadState(state, present)) return ExitProblems;
  if (state.mode == PickMode::Random) {
    Complain("random mode: the door draws its joke when it runs");
    return ExitProblems;
  }
  if (range == 0) {
    Complain("GRINV101.CFG: the stored total holds no joke (GRINJOKE count --save)");
    return ExitProblems;
  }
  PickState preview = state;
  bool changed = false;
  const uint64_t n = TakePick(preview, range, Now(), 0, changed);
  std::string question, answer;
  if (!PickJoke(settings.JokeDatabase, static_cast<int64_t>(n), question, answer)) {
    Complain(Shown(settings.JokeDatabase) + ": joke " + std::to_string(n) + " cannot be read");
    return ExitUsage;
  }
  const bool utf8 = LocaleIsUtf8();
  Emit("joke " + std::to_string(n) + "\n" + ForTerminal(question, utf8) + "\n" +
       ForTerminal(answer, utf8) + "\n");
  return ExitSuccess;
}

}  // namespace

// Refuses two or more arguments, and a MODE together with --next. Past that check at most one
// argument is left, so an empty list means show and arguments[0] exists otherwise.
int PickCommand(const std::vector<std::string>& arguments, bool next) {
  if (arguments.size() > 1 || (next && !arguments.empty())) {
    Complain("pick takes one MODE, or --next (GRINJOKE pick --help)");
    return ExitUsage;
  }
  if (next) return ShowNext();
  return arguments.empty() ? ShowMode() : SetMode(arguments[0]);
}
