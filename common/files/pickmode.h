// The board's pick mode and its small state, kept in GRINPICK.DAT beside GRINV101.CFG:
// random (the door's own pick, also when the file is missing), cycle (every joke once in
// a shuffled order before any comes back) and daily (one joke per calendar day, taken from
// such an order). The state is constant in size: the order is a keyed bijection on the
// joke numbers, so only its key and a position are stored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "replacement.h"

constexpr const char* PickFileName = "GRINPICK.DAT";

enum class PickMode { Random, Cycle, Daily };

// The mode's name as typed and stored ("random", "cycle", "daily").
const char* PickModeName(PickMode mode);
// The mode a name stands for; false for any other word.
bool PickModeFromName(std::string_view name, PickMode& mode);

// Day number for a state that has shown no joke on any day.
constexpr int64_t NoDay = INT64_MIN;

struct PickState {
  PickMode mode = PickMode::Random;
  uint64_t seed = 0;      // the key of the current order
  uint64_t position = 0;  // steps of the current order already taken, below total
  uint64_t total = 0;     // the number of jokes the order runs over
  int64_t day = NoDay;    // daily: the local day whose joke is last
  uint64_t last = 0;      // the joke shown last, 1-based; 0 when none is known
};

// The file's one line, always of the same length, with a check sum at its end.
std::string PickFileText(const PickState& state);
// Reads the line back; false for anything PickFileText does not write (a damaged file).
bool ParsePickFile(std::string_view text, PickState& state);

// The number of jokes a stored total lets the modes pick from: its whole part, at most
// 2^62 (the total is trusted as the door trusts it; a fraction never adds a joke).
uint64_t PickRange(float totalJokes);

// Step index of an order over [0, total): a bijection on [0, total) for every seed.
uint64_t OrderAt(uint64_t seed, uint64_t total, uint64_t index);

// The joke (1-based) the next run shows on the given day, and the state afterwards. A
// state made for another total starts a new order over this one; an order used up starts
// a new one keyed by freshSeed. A new order never begins with the joke just shown (when
// there are two jokes or more). Daily: a day already shown gives its joke again unchanged.
uint64_t TakePick(PickState& state, uint64_t total, int64_t day, uint64_t freshSeed);
// True when TakePick would change nothing (daily, the day's joke already taken).
bool PickAlreadyTaken(const PickState& state, uint64_t total, int64_t day);

// The state of a freshly chosen mode over total jokes: a new order keyed by freshSeed.
// A state of the same order kind (cycle or daily) keeps its order and position.
PickState ChosenPickState(const PickState& old, bool oldValid, PickMode mode, uint64_t total,
                          uint64_t freshSeed);

// What reading the mode file found.
enum class PickFileStatus {
  Missing,  // no such file: the board never chose a mode
  Read,     // state holds it
  Damaged,  // there, but unreadable or not a mode file; reason says which
};
PickFileStatus ReadPickFile(std::string_view name, PickState& state, std::string& reason);

// Changes the state under the mode file's writers' lock: change is given the state read
// under the lock and whether it was readable, and returns true when the changed state is to
// be written (whole, through a temporary file and a rename). A missing file is read as no
// mode chosen, so a new mode file is made under the lock too (where the lock is the file's
// own, the file is made empty to be locked). 0 or a DosError; reason tells a failure in a
// few words.
int UpdatePickFile(std::string_view name, Durability durability,
                   const std::function<bool(PickState&, bool valid)>& change, std::string& reason);
