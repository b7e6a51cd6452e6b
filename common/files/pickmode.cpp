// The pick modes: the stored line, the keyed order and its steps, and the locked update.
#include "pickmode.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "doserror.h"
#include "fileidentity.h"
#include "filenames.h"
#include "fileutil.h"
#include "replacement.h"
#include "splitmix.h"
#include "sysfile.h"
#include "writerlock.h"

namespace {

// "GRINPICK V " + mode (6) + five fields of 16 hex digits + the check sum, CR LF. Version 1
// (random, cycle, and daily as older programs step it): seed, position, total, day, last.
// Version 2 (daily over the board's days): seed, offset, total, day, last (0).
constexpr const char* Magic = "GRINPICK ";
constexpr size_t MagicLength = 11;  // with the version digit and its blank
constexpr size_t ModeWidth = 6;
constexpr size_t FieldWidth = 16;
constexpr size_t Fields = 6;  // five values and the check sum
constexpr size_t LineLength = MagicLength + ModeWidth + Fields * (1 + FieldWidth) + 2;
constexpr uint64_t LargestRange = uint64_t{1} << 62;
// What a board's day and offset can be: days within some thirty billion years, offsets
// within a day (time zones reach from UTC-12 to UTC+14).
constexpr int64_t LargestDay = int64_t{1} << 43;
constexpr int64_t LargestOffset = 86400;
constexpr int64_t SecondsPerDay = 86400;
// Tries of a derived key before a new order is taken even though it begins with the joke
// just shown; each try fails with a chance of at most a half, so this never happens.
constexpr int FirstJokeTries = 200;

// FNV-1a over the bytes: catches a changed digit or a cut line.
uint64_t CheckSum(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return hash;
}

void AppendField(std::string& text, uint64_t value) {
  char field[FieldWidth + 2];
  std::snprintf(field, sizeof field, " %016" PRIx64, value);
  text += field;
}

// A field of exactly 16 lower-case hex digits.
bool ReadField(std::string_view text, size_t at, uint64_t& value) {
  if (text[at] != ' ') return false;
  value = 0;
  for (size_t i = at + 1; i <= at + FieldWidth; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

// The bits of the order's domain: the next power of two at or above total, at least 4.
int DomainBits(uint64_t total) {
  int bits = 2;
  while (bits < 63 && (uint64_t{1} << bits) < total) ++bits;
  return bits;
}

// One pass of an unbalanced Feistel network over bits bits: the two halves take turns, each
// XORed with a keyed function of the other, so every pass is a bijection of the domain.
uint64_t Encrypt(uint64_t seed, int bits, uint64_t x) {
  const int lowBits = bits / 2;
  const int highBits = bits - lowBits;
  const uint64_t lowMask = (uint64_t{1} << lowBits) - 1;
  const uint64_t highMask = (uint64_t{1} << highBits) - 1;
  uint64_t low = x & lowMask;
  uint64_t high = x >> lowBits;
  for (uint64_t round = 0; round < 8; ++round) {
    const uint64_t key = seed + round * 0x632be59bd9b4e019ULL;
    if (round % 2 == 0) {
      high ^= SplitMix64Of(key ^ low) & highMask;
    } else {
      low ^= SplitMix64Of(key ^ (high << 1 | 1)) & lowMask;
    }
  }
  return high << lowBits | low;
}

// Starts a new order over total keyed by seed; a key whose order would begin with last is
// passed over for the next one derived from it.
void StartOrder(PickState& state, uint64_t total, uint64_t seed) {
  state.total = total;
  state.position = 0;
  state.seed = seed;
  for (int i = 0;
       i < FirstJokeTries && total > 1 && OrderAt(state.seed, total, 0) + 1 == state.last; ++i) {
    state.seed = SplitMix64Of(state.seed);
  }
}

// True when the state was made for total and its position lies inside it.
bool FitsTotal(const PickState& state, uint64_t total) {
  return state.total == total && state.position < total;
}

// Whole days and the rest of them, rounded down (so that a day before the first has its own
// number, as every other day).
int64_t FloorDivide(int64_t a, int64_t b) {
  const int64_t quotient = a / b;
  return quotient * b > a ? quotient - 1 : quotient;
}

// The key of run number round of a daily state's endless run of orders: the state's own for
// the run its day begins, one derived from it for every other.
uint64_t RunKey(uint64_t seed, int64_t round) {
  if (round == 0) return seed;
  return SplitMix64Of(seed ^ static_cast<uint64_t>(round) * 0x9e3779b97f4a7c15ULL);
}

// Where a daily state's day falls: the key of its run of total days and the step of that
// run's order it shows. A run other than the first whose order would begin with the joke
// the run before it ended on shows its first two steps the other way round; the last step of
// a run is never moved, so each run is judged by its neighbour alone. Two jokes alternate.
struct DayPlace {
  uint64_t key;
  uint64_t step;
  bool swapped;
};
DayPlace PlaceOfDay(const PickState& state, uint64_t total, int64_t day) {
  const int64_t index = day - state.day;
  const int64_t length = static_cast<int64_t>(total);
  const int64_t round = FloorDivide(index, length);
  uint64_t step = static_cast<uint64_t>(index - round * length);
  if (total < 3) return {state.seed, step, false};
  const uint64_t key = RunKey(state.seed, round);
  const bool swapped =
      round != 0 && step < 2 &&
      OrderAt(key, total, 0) == OrderAt(RunKey(state.seed, round - 1), total, total - 1);
  if (swapped) step = 1 - step;
  return {key, step, swapped};
}

// A daily state over total jokes whose run of orders goes on from the cycle's place today:
// today shows the cycle's next joke.
PickState DailyFrom(const PickState& cycle, uint64_t total, const PickClock& clock) {
  PickState daily;
  daily.mode = PickMode::Daily;
  daily.seed = cycle.seed;
  daily.total = total;
  daily.offset = clock.localOffset;
  daily.day = BoardDay(clock.seconds, daily.offset) - static_cast<int64_t>(cycle.position);
  return daily;
}

// A daily state of the older kind in the board's days, at this machine's offset: the days it
// stepped through keep the jokes they showed, as far as its state tells them (the last one
// shown lies on the day of its last step), and the next day shows its next step.
PickState DailyFromSteps(const PickState& stepped, uint64_t total, const PickClock& clock) {
  PickState daily = DailyFrom(stepped, total, clock);
  if (stepped.day == NoDay || stepped.last == 0 || stepped.total != total) return daily;
  // The last step showed the joke before position, or, when it ended an order, the last
  // joke of one that is gone: the new order then begins the day after.
  daily.day = stepped.position > 0 ? stepped.day - static_cast<int64_t>(stepped.position - 1)
                                   : stepped.day + 1;
  return daily;
}

// The cycle's place that follows a daily state's day: the order of that day's run, at the
// step after it; a fresh order keyed by freshSeed when that run ends there, or when its
// first steps were shown the other way round (the next step would show the day's joke).
PickState CycleFromDaily(const PickState& daily, uint64_t total, const PickClock& clock,
                         uint64_t freshSeed) {
  const int64_t today = BoardDay(clock.seconds, daily.offset);
  const DayPlace place = PlaceOfDay(daily, total, today);
  PickState cycle;
  cycle.mode = PickMode::Cycle;
  cycle.last = DayJoke(daily, total, today);
  cycle.seed = place.key;
  cycle.total = total;
  cycle.position = place.step + 1;
  if (place.swapped || cycle.position == total) StartOrder(cycle, total, freshSeed);
  return cycle;
}

// Reads the state from an open mode file; false with the reason when it holds none. empty
// tells a file of no bytes, which reads as no mode chosen.
bool ReadPickState(int file, PickState& state, bool& empty, std::string& reason) {
  bool regular = false;
  int64_t size = 0;
  if (!SysFileInfo(file, regular, size)) {
    reason = DosErrorText(DosErrorFromErrno(errno));
    return false;
  }
  if (!regular) {
    reason = "not a regular file";
    return false;
  }
  // Empty is what a board that chose no mode may hold (a file made by hand, or one a run
  // opened as it was removed): the random pick, as without the file.
  empty = size == 0;
  if (empty) {
    state = PickState{};
    return true;
  }
  char bytes[LineLength + 1];
  const int64_t got = SysReadAt(file, bytes, sizeof bytes, 0);
  if (got < 0) {
    reason = DosErrorText(DosErrorFromErrno(errno));
    return false;
  }
  if (!ParsePickFile(std::string_view(bytes, static_cast<size_t>(got)), state)) {
    reason = "not a pick mode file";
    return false;
  }
  return true;
}

// True when the open file begins as every version of the mode file does, whatever follows:
// a damaged mode file is still one, which a writer may write anew.
bool BeginsAsPickFile(int file) {
  char bytes[sizeof "GRINPICK " - 1];
  return SysReadAt(file, bytes, sizeof bytes, 0) == sizeof bytes &&
         std::string_view(bytes, sizeof bytes) == Magic;
}

// True when the file of that name begins as a mode file.
bool NamedPickFile(const std::string& name) {
  const int file = SysOpenRead(name);
  if (file < 0) return false;
  const bool pickFile = BeginsAsPickFile(file);
  SysClose(file);
  return pickFile;
}

// The reason a link at the mode file's name is left alone.
std::string LeadsElsewhere(const std::string& target) {
  return "a link to " + Shown(target) + ", which is not a pick mode file";
}

}  // namespace

const char* PickModeName(PickMode mode) {
  switch (mode) {
    case PickMode::Cycle:
      return "cycle";
    case PickMode::Daily:
      return "daily";
    case PickMode::Random:
      break;
  }
  return "random";
}

bool PickModeFromName(std::string_view name, PickMode& mode) {
  for (const PickMode candidate : {PickMode::Random, PickMode::Cycle, PickMode::Daily}) {
    if (name == PickModeName(candidate)) {
      mode = candidate;
      return true;
    }
  }
  return false;
}

std::string PickFileText(const PickState& state) {
  const bool boardDays = state.mode == PickMode::Daily && !state.daySteps;
  std::string text = std::string(Magic) + (boardDays ? "2 " : "1 ");
  text += PickModeName(state.mode);
  text.resize(MagicLength + ModeWidth, ' ');
  AppendField(text, state.seed);
  AppendField(text, boardDays ? static_cast<uint64_t>(state.offset) : state.position);
  AppendField(text, state.total);
  AppendField(text, static_cast<uint64_t>(state.day));
  AppendField(text, boardDays ? 0 : state.last);
  AppendField(text, CheckSum(text));
  return text + "\r\n";
}

bool ParsePickFile(std::string_view text, PickState& state) {
  if (text.size() != LineLength || !text.starts_with(Magic) ||
      text.substr(LineLength - 2) != "\r\n") {
    return false;
  }
  const std::string_view version = text.substr(MagicLength - 2, 2);
  if (version != "1 " && version != "2 ") return false;
  std::string_view mode = text.substr(MagicLength, ModeWidth);
  while (!mode.empty() && mode.back() == ' ') mode.remove_suffix(1);
  PickState read;
  uint64_t values[Fields];
  for (size_t i = 0; i < Fields; ++i) {
    if (!ReadField(text, MagicLength + ModeWidth + i * (FieldWidth + 1), values[i])) return false;
  }
  const size_t summed = LineLength - 2 - (FieldWidth + 1);
  if (!PickModeFromName(mode, read.mode) || values[5] != CheckSum(text.substr(0, summed))) {
    return false;
  }
  read.seed = values[0];
  read.total = values[2];
  read.day = static_cast<int64_t>(values[3]);
  if (read.total > LargestRange) return false;
  if (version == "2 ") {
    read.offset = static_cast<int64_t>(values[1]);
    // What the board's days never hold: another mode, a day or an offset out of bounds.
    if (read.mode != PickMode::Daily || read.total == 0 || values[4] != 0 ||
        read.offset < -LargestOffset || read.offset > LargestOffset || read.day < -LargestDay ||
        read.day > LargestDay) {
      return false;
    }
  } else {
    read.position = values[1];
    read.last = values[4];
    read.daySteps = read.mode == PickMode::Daily;
    // What the modes never write: a position or a last joke outside the order's range.
    if ((read.total > 0 && read.position >= read.total) || read.last > read.total) return false;
  }
  state = read;
  return true;
}

uint64_t PickRange(float totalJokes) {
  if (!(totalJokes >= 1)) return 0;
  if (totalJokes >= static_cast<float>(LargestRange)) return LargestRange;
  return static_cast<uint64_t>(totalJokes);
}

uint64_t OrderAt(uint64_t seed, uint64_t total, uint64_t index) {
  const int bits = DomainBits(total);
  // Cycle walking: a value past the range is encrypted again until it falls inside it, which
  // keeps the map a bijection on [0, total).
  uint64_t x = Encrypt(seed, bits, index);
  while (x >= total) x = Encrypt(seed, bits, x);
  return x;
}

int64_t BoardDay(int64_t clockSeconds, int64_t offset) {
  return FloorDivide(clockSeconds + offset, SecondsPerDay);
}

uint64_t DayJoke(const PickState& state, uint64_t total, int64_t day) {
  const DayPlace place = PlaceOfDay(state, total, day);
  return OrderAt(place.key, total, place.step) + 1;
}

uint64_t TakePick(PickState& state, uint64_t total, const PickClock& clock, uint64_t freshSeed,
                  bool& changed) {
  changed = false;
  if (state.mode == PickMode::Daily && !state.daySteps) {
    return DayJoke(state, total, BoardDay(clock.seconds, state.offset));
  }
  if (state.mode == PickMode::Daily) {
    // The day this machine's clock shows already has its joke (steps are taken in local
    // days): it stays for the rest of the day; the next day is a day of the board's.
    const int64_t localDay = BoardDay(clock.seconds, clock.localOffset);
    if (state.day == localDay && state.total == total && state.last >= 1) return state.last;
    state = DailyFromSteps(state, total, clock);
    changed = true;
    return DayJoke(state, total, BoardDay(clock.seconds, state.offset));
  }
  changed = true;
  // A recount: a new order over the new range, keyed from the old key so that the joke a
  // preview promised is the one shown.
  if (!FitsTotal(state, total)) {
    if (state.last > total) state.last = 0;
    StartOrder(state, total, SplitMix64Of(state.seed ^ total));
  }
  const uint64_t joke = OrderAt(state.seed, total, state.position) + 1;
  state.last = joke;
  state.day = NoDay;
  if (++state.position == total) StartOrder(state, total, freshSeed);
  return joke;
}

PickState ChosenPickState(const PickState& old, bool oldValid, PickMode mode, uint64_t total,
                          uint64_t freshSeed, const PickClock& clock) {
  PickState state = oldValid ? old : PickState{};
  if (oldValid && old.mode == PickMode::Daily) {
    PickState daily = old.daySteps ? DailyFromSteps(old, total, clock) : old;
    if (mode == PickMode::Daily) {
      // Daily again: the chooser's offset, today keeping its place in the run of orders.
      const int64_t place = BoardDay(clock.seconds, daily.offset) - daily.day;
      daily.offset = clock.localOffset;
      daily.day = BoardDay(clock.seconds, daily.offset) - place;
      daily.total = total;
      return daily;
    }
    state = CycleFromDaily(daily, total, clock, freshSeed);
  } else if (!oldValid || old.mode == PickMode::Random || !FitsTotal(old, total)) {
    StartOrder(state, total, freshSeed);
  }
  state.mode = mode;
  state.day = NoDay;
  state.offset = 0;
  state.daySteps = false;
  return mode == PickMode::Daily ? DailyFrom(state, total, clock) : state;
}

namespace {

// How often the mode file is read again when the file it opened went stale or away: another
// machine renamed a new one over it, which the next look-up finds.
constexpr int ReplacedReadAttempts = 4;

// True when the last call failed because the open file was replaced on another machine.
bool Replaced(int error) {
  return error == SysStaleHandle || error == ENOENT;
}

}  // namespace

PickFileStatus ReadPickFile(std::string_view name, PickState& state, std::string& reason) {
  const std::string used = FileRoutineName(name);
  for (int attempt = 1;; ++attempt) {
    const int file = OpenAfterStaleHandles(used, [&] { return SysOpenRead(used); });
    if (file < 0) {
      if (errno == ENOENT) return PickFileStatus::Missing;
      reason = DosErrorText(OpenError(used, errno));
      return PickFileStatus::Damaged;
    }
    bool empty = false;
    const bool read = ReadPickState(file, state, empty, reason);
    const bool replaced = !read && Replaced(errno) && attempt < ReplacedReadAttempts;
    const bool pickFile = read || replaced || BeginsAsPickFile(file);
    SysClose(file);
    if (read) return PickFileStatus::Read;
    if (replaced) {
      RefreshFolderOf(used);
      continue;
    }
    std::string target = used;
    if (!pickFile && SysResolveLinks(target) && target != used) {
      reason = LeadsElsewhere(target);
      return PickFileStatus::Elsewhere;
    }
    return PickFileStatus::Damaged;
  }
}

int PickFileUpdate::Begin(std::string_view name,
                          const std::function<bool(PickState&, bool valid)>& change,
                          std::string& reason) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return DosFileNotFound;
  WriteTarget target;
  if (const int error = FindWriteTarget(used, target, reason); error != DosOk) return error;
  // Where a file held open may be renamed over, the lock is the mode file's own: each run
  // that took its step renames a new file over the one the others wait on, and the lock
  // moves on with the name. Elsewhere (Windows) it is held on a lock file beside it, which
  // is never replaced. Neither is opened through a link: the mode file's own has been
  // followed already, and a lock file is never one.
  const bool ownLock = SysReplacesOpenFiles;
  const std::string lockName = ownLock ? target.name : LockFileBeside(target.name);
  PickState state;
  std::string damage;
  bool empty = false;
  bool valid = false;
  for (int attempt = 1;; ++attempt) {
    if (const int error = lock_.Hold(lockName, LockOpen::CreateNoLink); error != DosOk) {
      reason = DosErrorText(error);
      return error;
    }
    // A missing mode file reads as none chosen; one read by name is closed again at once, so
    // that it can be replaced.
    valid = ownLock ? ReadPickState(lock_.file(), state, empty, damage)
                    : ReadPickFile(target.name, state, damage) != PickFileStatus::Damaged;
    // A locked file that another machine replaced meanwhile: the lock of the new one counts.
    if (valid || !ownLock || !Replaced(errno) || attempt == ReplacedReadAttempts) break;
    lock_.Release();
    RefreshFolderOf(target.name);
  }
  int error = DosOk;
  const auto pickFile = [&] {
    return ownLock ? BeginsAsPickFile(lock_.file()) : NamedPickFile(target.name);
  };
  if (target.linked && target.existed && !pickFile()) {
    reason = LeadsElsewhere(target.name);
    error = DosAccessDenied;
  } else if (change(state, valid)) {
    error = replacement_.Prepare(target.name);
    if (error == DosOk) error = replacement_.Create();
    if (error == DosOk) error = WriteAll(replacement_.file(), PickFileText(state));
    if (error != DosOk) reason = DosErrorText(error);
    pending_ = error == DosOk;
  }
  // Nothing to put in place: the lock is given back at once.
  if (!pending_) lock_.Release();
  return error;
}

int PickFileUpdate::Commit(Durability durability, std::string& reason) {
  const int error = pending_ ? replacement_.Commit(durability) : DosOk;
  pending_ = false;
  lock_.Release();
  if (error != DosOk) reason = DosErrorText(error);
  return error;
}

int UpdatePickFile(std::string_view name, Durability durability,
                   const std::function<bool(PickState&, bool valid)>& change, std::string& reason) {
  PickFileUpdate update;
  if (const int error = update.Begin(name, change, reason); error != DosOk) return error;
  return update.Commit(durability, reason);
}
