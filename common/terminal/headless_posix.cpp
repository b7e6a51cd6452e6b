// The console device of a program without a terminal: nothing shown, no keys, real time,
// and the ending signals as flags.
#include <poll.h>

#include <csignal>
#include <ctime>

#include "clock.h"
#include "headless.h"
#include "signals.h"

namespace {

class HeadlessDevice : public ConsoleDevice {
 public:
  // The self-pipe only once the program waits: the door without a terminal never does.
  HeadlessDevice() {
    InstallEndSignals(wakeRead_, false);
    // Printing the final lines into a terminal from the background must not stop the door.
    signal(SIGTTOU, SIG_IGN);
  }
  ~HeadlessDevice() override { RemoveSignals(); }
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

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
  int PendingSignal() override { return EndSignal(); }

 private:
  // Waits until the deadline, or less when an ending signal comes (the self-pipe wakes the
  // poll, so a signal just before it is not missed).
  void SleepUntil(int64_t deadline) {
    for (;;) {
      if (EndSignal() != 0) return;
      const int64_t left = deadline - MonotonicMicros();
      if (left <= 0) return;
      if (wakeRead_ < 0 && (wakeRead_ = OpenWakePipe()) >= 0) {
        continue;  // a signal that came before the pipe is seen above, any later one wakes it
      }
      timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
      pollfd wake{wakeRead_, POLLIN, 0};
      if (ppoll(&wake, 1, &ts, nullptr) > 0) DrainWakePipe();
    }
  }

  int wakeRead_ = -1;
};

}  // namespace

std::unique_ptr<ConsoleDevice> OpenHeadless() {
  return std::make_unique<HeadlessDevice>();
}
