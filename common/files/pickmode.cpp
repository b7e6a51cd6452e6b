// The pick modes: the stored line, the keyed order and its steps, and the locked update.
#include "pickmode.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "doserror.h"
#include "filenames.h"
#include "replacement.h"
#include "splitmix.h"
#include "sysfile.h"
#include "writerlock.h"

namespace {

// "GRINPICK 1 " + mode (6) + five fields of 16 hex digits + the check sum, CR LF.
constexpr const char* Magic = "GRINPICK 1 ";
constexpr size_t MagicLength = 11;
constexpr size_t ModeWidth = 6;
constexpr size_t FieldWidth = 16;
constexpr size_t Fields = 6;  // seed, position, total, day, last, check sum
constexpr size_t LineLength = MagicLength + ModeWidth + Fields * (1 + FieldWidth) + 2;
constexpr uint64_t LargestRange = uint64_t{1} << 62;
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

// Reads the state from an open mode file; false with the reason when it holds none.
bool ReadPickState(int file, PickState& state, std::string& reason) {
  bool regular = false;
  int64_t size = 0;
  if (!SysFileInfo(file, regular, size) || !regular) {
    reason = "not a regular file";
    return false;
  }
  // Empty is what a board that chose no mode may hold (a file made by hand, or one a run
  // opened as it was removed): the random pick, as without the file.
  if (size == 0) {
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
  std::string text = Magic;
  text += PickModeName(state.mode);
  text.resize(MagicLength + ModeWidth, ' ');
  AppendField(text, state.seed);
  AppendField(text, state.position);
  AppendField(text, state.total);
  AppendField(text, static_cast<uint64_t>(state.day));
  AppendField(text, state.last);
  AppendField(text, CheckSum(text));
  return text + "\r\n";
}

bool ParsePickFile(std::string_view text, PickState& state) {
  if (text.size() != LineLength || text.substr(0, MagicLength) != Magic ||
      text.substr(LineLength - 2) != "\r\n") {
    return false;
  }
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
  read.position = values[1];
  read.total = values[2];
  read.day = static_cast<int64_t>(values[3]);
  read.last = values[4];
  // What the modes never write: a position or a last joke outside the order's range.
  if (read.total > LargestRange || (read.total > 0 && read.position >= read.total) ||
      read.last > read.total) {
    return false;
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

bool PickAlreadyTaken(const PickState& state, uint64_t total, int64_t day) {
  return state.mode == PickMode::Daily && state.day == day && state.total == total &&
         state.last >= 1 && state.last <= total;
}

uint64_t TakePick(PickState& state, uint64_t total, int64_t day, uint64_t freshSeed) {
  if (PickAlreadyTaken(state, total, day)) return state.last;
  // A recount: a new order over the new range, keyed from the old key so that the joke a
  // preview promised is the one shown.
  if (!FitsTotal(state, total)) {
    if (state.last > total) state.last = 0;
    StartOrder(state, total, SplitMix64Of(state.seed ^ total));
  }
  const uint64_t joke = OrderAt(state.seed, total, state.position) + 1;
  state.last = joke;
  state.day = day;
  if (++state.position == total) StartOrder(state, total, freshSeed);
  return joke;
}

PickState ChosenPickState(const PickState& old, bool oldValid, PickMode mode, uint64_t total,
                          uint64_t freshSeed) {
  PickState state = oldValid ? old : PickState{};
  const bool keepsOrder = oldValid && old.mode != PickMode::Random && FitsTotal(old, total);
  state.mode = mode;
  if (!keepsOrder) StartOrder(state, total, freshSeed);
  // Daily starts with the next joke of the order today, not with the last one shown.
  if (mode == PickMode::Daily && old.mode != PickMode::Daily) state.day = NoDay;
  return state;
}

PickFileStatus ReadPickFile(std::string_view name, PickState& state, std::string& reason) {
  const std::string used = FileRoutineName(name);
  const int file = SysOpenRead(used);
  if (file < 0) {
    if (errno == ENOENT) return PickFileStatus::Missing;
    reason = DosErrorText(OpenError(used, errno));
    return PickFileStatus::Damaged;
  }
  const bool read = ReadPickState(file, state, reason);
  SysClose(file);
  return read ? PickFileStatus::Read : PickFileStatus::Damaged;
}

int UpdatePickFile(std::string_view name, Durability durability,
                   const std::function<bool(PickState&, bool valid)>& change, std::string& reason) {
  const std::string used = FileRoutineName(name);
  if (used.empty()) return DosFileNotFound;
  // Where a file held open may be renamed over, the lock is the mode file's own: each run
  // that took its step renames a new file over the one the others wait on, and the lock
  // moves on with the name. Elsewhere (Windows) it is held on a lock file beside it, which
  // is never replaced.
  const bool ownLock = SysReplacesOpenFiles;
  WriterLock lock;
  if (const int error = lock.Hold(ownLock ? used : LockFileBeside(used), LockOpen::CreateMissing);
      error != DosOk) {
    reason = DosErrorText(error);
    return error;
  }
  PickState state;
  std::string damage;
  // A missing mode file reads as none chosen; one read by name is closed again at once, so
  // that it can be replaced.
  const bool valid = ownLock ? ReadPickState(lock.file(), state, damage)
                             : ReadPickFile(used, state, damage) != PickFileStatus::Damaged;
  if (!change(state, valid)) return 0;
  const int error = WriteFileAtomically(used, PickFileText(state), durability);
  if (error != 0) reason = DosErrorText(error);
  return error;
}
