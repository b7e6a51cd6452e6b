// The door's pick: the random pick of old, or a step of the mode file's shared order.
#include "pick.h"

#include <cstdint>

#include "console.h"
#include "door.h"
#include "pickmode.h"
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

double PickDoorNumber(float totalJokes) {
  Notice().clear();
  PickState state;
  std::string reason;
  const PickFileStatus status = ReadPickFile(PickFileName, state, reason);
  const uint64_t range = PickRange(totalJokes);
  if (status == PickFileStatus::Missing || range == 0) return RandomPick(totalJokes);
  if (status == PickFileStatus::Damaged) return FallBack(totalJokes, reason);
  if (state.mode == PickMode::Random) return RandomPick(totalJokes);
  // Only daily needs the calendar (and the time zone it reads).
  const int64_t day = state.mode == PickMode::Daily ? Today() : NoDay;
  // The day's joke is taken once; every later run of the day only reads it.
  if (PickAlreadyTaken(state, range, day)) return static_cast<double>(state.last);
  uint64_t joke = 0;
  bool damaged = false;
  const int error = UpdatePickFile(
      PickFileName, Durability::RenameOnly,
      [&](PickState& locked, bool valid) {
        damaged = !valid;
        if (!valid || locked.mode == PickMode::Random) return false;
        // The mode may have been changed meanwhile.
        const int64_t lockedDay = locked.mode != PickMode::Daily ? NoDay
                                  : day == NoDay                 ? Today()
                                                                 : day;
        const bool taken = PickAlreadyTaken(locked, range, lockedDay);
        joke = TakePick(locked, range, lockedDay, FreshSeed());
        return !taken;
      },
      reason);
  // A step that could not be stored is not shown: the next run would show it again.
  if (error != 0) return FallBack(totalJokes, reason);
  if (damaged) return FallBack(totalJokes, "not a pick mode file");
  return joke == 0 ? RandomPick(totalJokes) : static_cast<double>(joke);
}

const std::string& PickNotice() {
  return Notice();
}
