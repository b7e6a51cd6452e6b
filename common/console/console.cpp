#include "console.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "calendar.h"
#include "splitmix.h"
#include "video.h"

namespace {

// Input is taken from the device at most this often during drawing and printing, so a
// screen full of output costs a handful of polls, while F10 still acts at once.
constexpr int64_t PumpIntervalMicros = 5000;
// Busy work presents at most about 30 times a second.
constexpr int64_t TickPresentMicros = 33000;

struct ConsoleState {
  ConsoleDevice* device = nullptr;
  std::deque<Key> keys;
  bool helpTrap = false;
  bool exitTrap = false;
  bool trapsEnded = false;
  bool helpTaken = false;
  bool exitTaken = false;
  bool inputEnded = false;
  bool pumped = false;
  int64_t lastPump = 0;
  int64_t lastPresent = 0;
  uint64_t rng = 0x9E3779B97F4A7C15ull;
};

// The console's one state, reset by ConsoleAttach.
ConsoleState& State() {
  static ConsoleState state;
  return state;
}

// The attached device; using the console before attaching one is a programming error.
ConsoleDevice& Dev() {
  if (State().device == nullptr) throw std::logic_error("no console device attached");
  return *State().device;
}

// Takes a hot key while its trap is on; true when the key was taken.
bool TakeTrapKey(const Key& key) {
  ConsoleState& s = State();
  if (s.trapsEnded) return false;
  if (key == KeyF10 && s.exitTrap) {
    s.exitTaken = true;
    return true;
  }
  if (key == KeyF1 && s.helpTrap) {
    s.helpTaken = true;
    return true;
  }
  return false;
}

// Moves the keys that have arrived (waiting at most timeoutMicros) into the queue.
void Pump(int64_t timeoutMicros) {
  ConsoleState& s = State();
  std::deque<Key> arrived;
  if (!Dev().ReadKeys(arrived, timeoutMicros)) s.inputEnded = true;
  for (const Key& key : arrived) {
    if (!TakeTrapKey(key)) s.keys.push_back(key);
  }
  s.pumped = true;
  s.lastPump = Dev().NowMicros();
}

// Surfaces a signal, a taken trap, or (for a caller that wants a key) the end of input.
void ThrowIfDue(bool wantKey) {
  ConsoleState& s = State();
  if (s.trapsEnded) return;
  if (const int sig = Dev().PendingSignal(); sig != 0) {
    throw ConsoleEnded{128 + sig, "signal " + std::to_string(sig)};
  }
  if (s.exitTaken) {
    // Quitting supersedes a help request taken at the same moment.
    s.exitTaken = false;
    s.helpTaken = false;
    throw TrapTaken{Trap::Exit};
  }
  if (s.helpTaken) {
    s.helpTaken = false;
    throw TrapTaken{Trap::Help};
  }
  if (wantKey && s.inputEnded && s.keys.empty()) throw ConsoleEnded{1, "end of input"};
}

// The check every console call makes first: take input now and then, then throw if due.
void Check(bool wantKey = false) {
  ConsoleState& s = State();
  if (!s.pumped || Dev().NowMicros() - s.lastPump >= PumpIntervalMicros) Pump(0);
  ThrowIfDue(wantKey);
}

// Drops hot keys from the front of the queue (a trap switched on after they were queued),
// throwing for them; true when an ordinary key is pending.
bool OrdinaryKeyPending() {
  ConsoleState& s = State();
  while (!s.keys.empty() && TakeTrapKey(s.keys.front())) {
    s.keys.pop_front();
    ThrowIfDue(false);
  }
  return !s.keys.empty();
}

// True when the device returns from a wait at once (input ended, or a signal is pending),
// so a timed wait that did not throw would only spin: it ends instead.
bool DeviceWillNotWait() {
  return State().inputEnded || Dev().PendingSignal() != 0;
}

// Takes the next ordinary key from the queue, if there is one.
std::optional<Key> TakeQueuedKey() {
  ConsoleState& s = State();
  if (!OrdinaryKeyPending()) return std::nullopt;
  const Key key = s.keys.front();
  s.keys.pop_front();
  return key;
}

// Shows the grid, without the check (for callers that have just checked).
void PresentNow() {
  ConsoleState& s = State();
  Dev().Present(TheScreen());
  s.lastPresent = Dev().NowMicros();
}

// Scrolls the screen up one row; the new bottom row blank in the text colour.
void ScrollUp(Screen& screen) {
  std::copy(screen.cells.begin() + ScreenCols, screen.cells.end(), screen.cells.begin());
  std::fill(screen.cells.end() - ScreenCols, screen.cells.end(), Cell{' ', screen.textAttr});
}

// Moves the cursor to column 1 of the next row, scrolling past the bottom row.
void NewLine(Screen& screen) {
  screen.cursorCol = 1;
  if (++screen.cursorRow > ScreenRows) {
    ScrollUp(screen);
    screen.cursorRow = ScreenRows;
  }
}

}  // namespace

// Attaches the device and starts the console afresh.
void ConsoleAttach(ConsoleDevice& device) {
  const uint64_t rng = State().rng;
  State() = ConsoleState{};
  State().device = &device;
  State().rng = rng;
  State().lastPresent = device.NowMicros();
}

// The attached device.
ConsoleDevice& TheConsoleDevice() {
  return Dev();
}

// Sets the colour of ordinary text output.
void SetColour(int fg, int bg) {
  Check();
  TheScreen().textAttr = static_cast<uint8_t>(MakeAttr(fg, bg) & 0xFF);
}

// Blanks the screen in the text colour and homes the cursor.
void ClearScreen() {
  Check();
  Screen& screen = TheScreen();
  std::fill(screen.cells.begin(), screen.cells.end(), Cell{' ', screen.textAttr});
  screen.cursorRow = 1;
  screen.cursorCol = 1;
}

// Moves the cursor, kept on the page.
void Locate(int row, int col) {
  Check();
  TheScreen().cursorRow = std::clamp(row, 1, ScreenRows);
  TheScreen().cursorCol = std::clamp(col, 1, ScreenCols);
}

// Shows or hides the cursor.
void ShowCursor(bool visible) {
  Check();
  TheScreen().cursorVisible = visible;
}

// Writes text at the cursor in the text colour, wrapping and scrolling.
void Print(std::string_view text) {
  Check();
  Screen& screen = TheScreen();
  for (const char c : text) {
    SetCell(screen, CellIndex(screen.cursorRow, screen.cursorCol), static_cast<uint8_t>(c),
            screen.textAttr);
    if (++screen.cursorCol > ScreenCols) NewLine(screen);
  }
}

// Writes text, then ends the line.
void PrintLine(std::string_view text) {
  Print(text);
  NewLine(TheScreen());
}

int CursorRow() {
  return TheScreen().cursorRow;
}
int CursorCol() {
  return TheScreen().cursorCol;
}

// The next pending key, without waiting.
std::optional<Key> PollKey() {
  PresentNow();
  Pump(0);
  ThrowIfDue(false);
  if (auto key = TakeQueuedKey()) return key;
  ThrowIfDue(true);  // a loop polling a closed input would never end
  return std::nullopt;
}

// Waits for a key, blocking in the device.
Key WaitKey() {
  Present();
  Pump(0);
  for (;;) {
    ThrowIfDue(true);
    if (auto key = TakeQueuedKey()) return *key;
    // Only after EndTraps, when nothing may throw: no key will ever come.
    if (DeviceWillNotWait()) return Key{};
    Pump(-1);
  }
}

// Waits the seconds out or until a key arrives; the key stays pending.
bool WaitSecondsOrKey(double seconds) {
  Present();
  const double micros = seconds > 0 ? std::min(seconds * 1e6, 1e15) : 0.0;  // NaN: no wait
  const int64_t deadline = Dev().NowMicros() + static_cast<int64_t>(micros);
  Pump(0);
  for (;;) {
    ThrowIfDue(false);
    if (OrdinaryKeyPending()) return true;
    ThrowIfDue(true);
    if (DeviceWillNotWait()) return false;
    const int64_t left = deadline - Dev().NowMicros();
    if (left <= 0) return false;
    Pump(left);
  }
}

// Throws away every pending key.
void DiscardKeys() {
  Pump(0);
  ThrowIfDue(false);
  State().keys.clear();
}

// Presents, then waits the time out, taking keys for the traps meanwhile.
void Delay(int64_t micros) {
  Present();
  const int64_t deadline = Dev().NowMicros() + std::max<int64_t>(micros, 0);
  for (;;) {
    const int64_t left = deadline - Dev().NowMicros();
    if (left <= 0) return;
    Pump(left);
    ThrowIfDue(false);
    if (DeviceWillNotWait()) return;
  }
}

// Presents the grid now.
void Present() {
  Check();
  PresentNow();
}

void BeginFinalScreen() {
  Dev().BeginFinalScreen();
}

// Takes keys for the traps now and then, and presents about 30 times a second.
void ConsoleTick() {
  Check();
  if (Dev().NowMicros() - State().lastPresent >= TickPresentMicros) PresentNow();
}

void SetHelpTrap(bool on) {
  State().helpTrap = on;
}
void SetExitTrap(bool on) {
  State().exitTrap = on;
}
bool HelpTrapOn() {
  return State().helpTrap;
}
bool ExitTrapOn() {
  return State().exitTrap;
}
void EndTraps() {
  State().trapsEnded = true;
}

// Seconds since midnight of universal time, from the device's clock.
double Timer() {
  return TheConsoleDevice().SecondsSinceMidnight();
}

// The wall clock, from the device.
int64_t ClockSeconds() {
  return TheConsoleDevice().ClockSeconds();
}

int64_t ConsoleDevice::ClockSeconds() {
  return SystemClockSeconds();
}

// Seeds the random generator.
void Randomize(uint64_t seed) {
  State().rng = seed;
}

// A uniform random number in [0, 1): the top 53 bits of the next splitmix64 number.
double Rnd() {
  return static_cast<double>(SplitMix64(State().rng) >> 11) * 0x1.0p-53;
}
