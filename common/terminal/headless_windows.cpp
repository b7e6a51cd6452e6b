// The console device of a program without a console on Windows: nothing shown, no keys,
// real time.
#include <windows.h>

#include "clock.h"
#include "headless.h"

namespace {

class HeadlessDevice : public ConsoleDevice {
 public:
  void Present(const Screen&) override {}
  bool ReadKeys(std::deque<Key>&, int64_t timeoutMicros) override {
    if (timeoutMicros < 0) return false;  // no keyboard: waiting for ever would hang
    const int64_t deadline = MonotonicMicros() + timeoutMicros;
    for (int64_t left = timeoutMicros; left > 0; left = deadline - MonotonicMicros()) {
      Sleep(static_cast<DWORD>((left + 999) / 1000));
    }
    return true;
  }
  int64_t NowMicros() override { return MonotonicMicros(); }
  double SecondsSinceMidnight() override { return LocalSecondsSinceMidnight(); }
};

}  // namespace

std::unique_ptr<ConsoleDevice> OpenHeadless() {
  return std::make_unique<HeadlessDevice>();
}
