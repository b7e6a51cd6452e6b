// The board's pick mode and its small state, kept in GRINPICK.DAT beside GRINV101.CFG:
// random (the door's own pick, also when the file is missing), cycle (every joke once in
// a shuffled order before any comes back) and daily (one joke per day of the board, taken
// from such orders). The state is constant in size: an order is a keyed bijection on the
// joke numbers, so only its key and a position are stored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "replacement.h"
#include "writerlock.h"

constexpr const char* PickFileName = "GRINPICK.DAT";

enum class PickMode { Random, Cycle, Daily };

// The mode's name as typed and stored ("random", "cycle", "daily").
const char* PickModeName(PickMode mode);
// The mode a name stands for; false for any other word.
bool PickModeFromName(std::string_view name, PickMode& mode);

// Day number for a state that has shown no joke on any day.
constexpr int64_t NoDay = INT64_MIN;

// Daily's joke is a function of the board's day alone: day d shows joke d - day of an endless
// run of orders (the first keyed by seed), so every node shows one joke all day, whatever its
// own time zone, and a clock set back shows that day's joke again. The board's day is the
// calendar day at the offset from universal time that the sysop's clock had when daily was
// chosen; the day turns at the board's midnight, the same moment on every node.
struct PickState {
  PickMode mode = PickMode::Random;
  uint64_t seed = 0;      // the key of the current order
  uint64_t position = 0;  // cycle: steps of the current order already taken, below total
  uint64_t total = 0;     // the number of jokes the order runs over
  // Daily: the board's day that shows the first joke of the order seed keys.
  int64_t day = NoDay;
  uint64_t last = 0;   // cycle: the joke shown last, 1-based; 0 when none is known
  int64_t offset = 0;  // daily: seconds the board's day runs ahead of universal time
  // Daily as older programs keep it, stepped as cycle is on every change of a node's local
  // day (backwards too), day then being the local day of the last step: read, and turned
  // into the board's days by the first writer that uses it.
  bool daySteps = false;
};

// The file's one line, always of the same length, with a check sum at its end. Random and
// cycle keep the line older programs read; daily the line of the board's days, which they
// take for a damaged file (and pick at random, as for any damaged file).
std::string PickFileText(const PickState& state);
// Reads the line back; false for anything PickFileText does not write (a damaged file).
bool ParsePickFile(std::string_view text, PickState& state);

// The number of jokes a stored total lets the modes pick from: its whole part, at most
// 2^62 (the total is trusted as the door trusts it; a fraction never adds a joke).
uint64_t PickRange(float totalJokes);

// Step index of an order over [0, total): a bijection on [0, total) for every seed.
uint64_t OrderAt(uint64_t seed, uint64_t total, uint64_t index);

// The moment of a pick: the wall clock (seconds since 1970, universal time) and this
// machine's offset from universal time, which a newly chosen daily mode takes for the board.
struct PickClock {
  int64_t seconds = 0;
  int64_t localOffset = 0;
};
// The board's day at that moment for a daily state of that offset.
int64_t BoardDay(int64_t clockSeconds, int64_t offset);
// The joke (1-based) a daily state shows over total jokes on the board's day: each run of
// total days shows every joke once, and a new run never begins with the joke just shown.
uint64_t DayJoke(const PickState& state, uint64_t total, int64_t day);

// The joke (1-based) the next run shows, and the state afterwards; changed tells whether the
// state is to be stored. Cycle takes the next step: a state made for another total starts a
// new order over this one, an order used up starts a new one keyed by freshSeed, and a new
// order never begins with the joke just shown (when there are two jokes or more). Daily
// changes nothing; a daily state of the older kind is turned into the board's days, unless
// it has already taken this machine's local day, whose joke it then shows.
uint64_t TakePick(PickState& state, uint64_t total, const PickClock& clock, uint64_t freshSeed,
                  bool& changed);

// The state of a freshly chosen mode over total jokes: a new order keyed by freshSeed. A
// state of an order kind (cycle or daily) keeps its order and place: daily shows the
// order's next joke on the day it is chosen. Choosing daily takes the chooser's offset for
// the board's day.
PickState ChosenPickState(const PickState& old, bool oldValid, PickMode mode, uint64_t total,
                          uint64_t freshSeed, const PickClock& clock);

// What reading the mode file found.
enum class PickFileStatus {
  Missing,    // no such file: the board never chose a mode
  Read,       // state holds it
  Damaged,    // there, but unreadable or not a mode file; reason says which
  Elsewhere,  // a link to a file that is no mode file, which no writer touches; reason says so
};
PickFileStatus ReadPickFile(std::string_view name, PickState& state, std::string& reason);

// A change of the mode file under its writers' lock, put in place only by Commit: the door
// takes its step when it picks and stores it once its outputs are written, so a run that
// fails takes none. A symbolic link at the name is written through only when it leads to a
// pick mode file (one that begins as every version of the file does, damaged or not), or to
// no file at all inside the board folder (the current folder): a link made for node folders
// sharing one mode file, never one that makes a writer (root) replace or create some other
// file. Whatever is not committed leaves the file as it was.
class PickFileUpdate {
 public:
  // Takes the lock of the file the name leads to, reads the state and lets change alter it:
  // change is given the state read under the lock and whether it was readable, and returns
  // true when the changed state is to be written. A missing file reads as no mode chosen (a
  // new mode file is made under the lock too). The new line goes into a temporary file
  // beside the mode file. 0 or a DosError; reason tells a failure in a few words.
  int Begin(std::string_view name, const std::function<bool(PickState&, bool valid)>& change,
            std::string& reason);
  // Renames the new line over the mode file, when there is one, and gives the lock back.
  // 0 or a DosError, with the reason.
  int Commit(Durability durability, std::string& reason);

 private:
  WriterLock lock_;
  ReplacementFile replacement_;
  bool pending_ = false;
};

// Begin and Commit at once. 0 or a DosError, with the reason.
int UpdatePickFile(std::string_view name, Durability durability,
                   const std::function<bool(PickState&, bool valid)>& change, std::string& reason);
