// The console device of a program without a terminal: nothing shown, no keys, real time.
#include "headless.h"

#include <csignal>
#include <ctime>

#include "clock.h"

namespace {

// Waits until the deadline.
void SleepUntil(int64_t deadline) {
  for (;;) {
    int64_t left = deadline - MonotonicMicros();
    if (left <= 0) return;
    timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    nanosleep(&ts, nullptr);
  }
}

class HeadlessDevice : public ConsoleDevice {
 public:
  void Present(const Screen&) override {}
  bool ReadKeys(std::deque<Key>&, int64_t timeoutMicros) override {
    if (timeoutMicros < 0) return false;  // no keyboard: waiting for ever would hang
    SleepUntil(MonotonicMicros() + timeoutMicros);
    return true;
  }
  int64_t NowMicros() override { return MonotonicMicros(); }
  // Only the door's seed reads this clock here, and nobody sees the time: universal time
  // seeds as well and spares reading the time zone.
  double SecondsSinceMidnight() override { return UniversalSecondsSinceMidnight(); }
};

}  // namespace

std::unique_ptr<ConsoleDevice> OpenHeadless() {
  // Output into a pipe whose reader has gone must fail as an error, not kill the program
  // (the door always ends with 0).
  signal(SIGPIPE, SIG_IGN);
  return std::make_unique<HeadlessDevice>();
}
