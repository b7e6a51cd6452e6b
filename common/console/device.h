// The device the console stands on: the real terminal, the headless door, or a scripted
// device in the tests. Whatever touches the outside world goes through it.
#pragma once

#include <cstdint>
#include <deque>

#include "keys.h"
#include "screen.h"

// What the console stands on. Times are microseconds of a monotonic clock.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Shows the grid (the terminal sends only the cells that changed).
  virtual void Present(const Screen& screen) = 0;
  // Waits at most timeoutMicros (0: do not wait, -1: no limit) until at least one key has
  // arrived, and appends every key that has arrived. Returns false when input has ended
  // for good (end of file, hang-up, I/O error); a device without a keyboard returns true
  // and simply delivers nothing (and waits the timeout out).
  virtual bool ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) = 0;
  virtual int64_t NowMicros() = 0;
  // Wall-clock seconds since midnight of universal time, with sub-second resolution: the
  // door's seed, which needs no time zone.
  virtual double SecondsSinceMidnight() = 0;
  // The wall clock in seconds since 1 January 1970, universal time (the door's daily pick,
  // which counts the board's days from it).
  virtual int64_t ClockSeconds();
  // The number of a signal that asked the program to end (SIGINT, SIGTERM, SIGHUP), or 0.
  virtual int PendingSignal() { return 0; }
  // What is presented from now on is the program's final screen, the one it leaves behind:
  // a terminal shows it in its own colours at once, as it will stay after the end.
  virtual void BeginFinalScreen() {}
};
