// The door's pick: the random pick of old, or a step of the mode file's shared order.
#include "pick.h"

#include <cstdint>

#include "calendar.h"
#include "console.h"
#include "door.h"
#include "replacement.h"
#include "splitmix.h"

namespace {

std::string& Notice() {
  static std::string notice;
  return notice;
}

double RandomPick(float totalJokes) {
  return PickNumber(Rnd(), totalJokes);
}

// The random pick, with the reason the mode file could not be used.
double FallBack(float totalJokes, const std::string& reason) {
  Notice() = std::string(PickFileName) + ": " + reason + "; the joke was picked at random";
  return RandomPick(totalJokes);
}

// A new key for an order, from the door's generator (so a replayed seed replays it too).
uint64_t FreshSeed() {
  uint64_t bits = static_cast<uint64_t>(Rnd() * 9007199254740992.0);
  return SplitMix64(bits);
}

}  // namespace

double DoorPick::Take(float totalJokes) {
  Notice().clear();
  PickState state;
  std::string reason;
  const PickFileStatus status = ReadPickFile(PickFileName, state, reason);
  const uint64_t range = PickRange(totalJokes);
  if (status == PickFileStatus::Missing || range == 0) return RandomPick(totalJokes);
  if (status != PickFileStatus::Read) return FallBack(totalJokes, reason);
  if (state.mode == PickMode::Random) return RandomPick(totalJokes);
  const int64_t now = ClockSeconds();
  const PickClock clock{now, LocalUtcOffset(now)};
  // A day's joke is read, never written: only a step, or the first use of a daily state of
  // the older kind, takes the lock.
  PickState preview = state;
  bool changes = false;
  const uint64_t shown = TakePick(preview, range, clock, 0, changes);
  if (!changes) return static_cast<double>(shown);
  uint64_t joke = 0;
  bool damaged = false;
  const int error = update_.Begin(
      PickFileName,
      [&](PickState& locked, bool valid) {
        damaged = !valid;
        // The mode may have been changed meanwhile.
        if (!valid || locked.mode == PickMode::Random) return false;
        bool changed = false;
        joke = TakePick(locked, range, clock, FreshSeed(), changed);
        return changed;
      },
      reason);
  // A step that could not be prepared is not shown: the next run would show it again.
  if (error != 0) return FallBack(totalJokes, reason);
  if (damaged) return FallBack(totalJokes, "not a pick mode file");
  return joke == 0 ? RandomPick(totalJokes) : static_cast<double>(joke);
}

void DoorPick::Commit() {
  std::string reason;
  if (update_.Commit(Durability::RenameOnly, reason) != 0) {
    Notice() = std::string(PickFileName) + ": the step was not stored: " + reason +
               "; the next run shows this joke again";
  }
}

const std::string& PickNotice() {
  return Notice();
}
