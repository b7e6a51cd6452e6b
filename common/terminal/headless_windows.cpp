// The console device of a program without a console on Windows: nothing shown, no keys,
// real time, and the console's control events (a scheduler that started the door in a
// console of its own may still send Ctrl+C or Ctrl+Break, or close it) as the ending signal.
#include <windows.h>

#include "clock.h"
#include "headless.h"
#include "signals.h"
#include "winsignals.h"

namespace {

class HeadlessDevice : public ConsoleDevice {
 public:
  // The handler stays for the rest of the run: a late event must not change how the
  // program ends (the door's status 0).
  HeadlessDevice() { static_cast<void>(InstallControlHandler()); }

  void Present(const Screen&) override {}
  bool ReadKeys(std::deque<Key>&, int64_t timeoutMicros) override {
    if (timeoutMicros < 0) return false;  // no keyboard: waiting for ever would hang
    const int64_t deadline = MonotonicMicros() + timeoutMicros;
    for (int64_t left = timeoutMicros; left > 0; left = deadline - MonotonicMicros()) {
      if (EndSignal() != 0) break;
      const DWORD millis = static_cast<DWORD>((left + 999) / 1000);
      const HANDLE wake = ControlWakeEvent();
      if (wake == nullptr || WaitForSingleObject(wake, millis) == WAIT_FAILED) Sleep(millis);
    }
    return true;
  }
  int64_t NowMicros() override { return MonotonicMicros(); }
  double SecondsSinceMidnight() override { return UniversalSecondsSinceMidnight(); }
  int PendingSignal() override { return EndSignal(); }
};

}  // namespace

std::unique_ptr<ConsoleDevice> OpenHeadless() {
  return std::make_unique<HeadlessDevice>();
}
