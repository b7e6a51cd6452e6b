// A console device for tests: keys fed in by the test, a virtual clock that makes every
// wait instant, and the grid read back from TheScreen().
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "console.h"

// Thrown when the program waits for a key with no limit and the script has none left: the
// flow under test has reached a screen that waits for the user.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the script has no more keys") {}
};

class ScriptedConsole : public ConsoleDevice {
 public:
  // Attaches itself as the console device, clears TheScreen() to 7 on 0 with the cursor at
  // 1,1, and resets the clock to 0.
  ScriptedConsole();
  ~ScriptedConsole() override;

  // Keys available at once (after those queued before).
  void Keys(std::initializer_list<Key> keys);
  // Each byte of the text as a one-character key.
  void Type(std::string_view text);
  // A key that arrives when the virtual clock reaches atMicros.
  void KeyAt(int64_t atMicros, Key key);
  // Input ends once the queued keys are used up (a hang-up).
  void CloseInput() { closed_ = true; }
  void Signal(int number) { signal_ = number; }
  // An ending signal that comes when the virtual clock reaches atMicros; a wait ends there.
  void SignalAt(int64_t atMicros, int number) {
    signalAt_ = atMicros;
    signalLater_ = number;
  }

  void Present(const Screen& screen) override;
  bool ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) override;
  int64_t NowMicros() override { return now_; }
  double SecondsSinceMidnight() override { return 12 * 3600.0 + static_cast<double>(now_) / 1e6; }
  int PendingSignal() override { return signal_ != 0 || now_ < signalAt_ ? signal_ : signalLater_; }
  void BeginFinalScreen() override { finalAt_ = presents_; }
  // The wall clock the device shows; a test sets it, or sets noon of a day (universal time).
  int64_t ClockSeconds() override { return clock_; }
  void SetClock(int64_t seconds) { clock_ = seconds; }
  void SetDay(int64_t day) { clock_ = day * 86400 + 12 * 3600; }

  int64_t now() const { return now_; }
  int presents() const { return presents_; }
  size_t keysLeft() const { return script_.size(); }
  // The number of presents before the program's final screen began; -1 while it has not.
  int finalScreenAt() const { return finalAt_; }

 private:
  std::deque<std::pair<int64_t, Key>> script_;  // (arrival time, key), in arrival order
  int64_t now_ = 0;
  int presents_ = 0;
  bool closed_ = false;
  int signal_ = 0;
  int64_t signalAt_ = INT64_MAX;
  int signalLater_ = 0;
  int finalAt_ = -1;
  int64_t clock_ = int64_t{20000} * 86400 + 12 * 3600;
};
