// A scripted console that keeps what the user saw: the grid at every present (one per step
// of a window's opening, one before every wait) and at every wait that a user notices.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "screen.h"
#include "scripted_console.h"

class RecordingConsole : public ScriptedConsole {
 public:
  struct Wait {
    int64_t timeoutMicros;  // -1 while waiting for a key as long as it takes
    Screen screen;
  };

  void Present(const Screen& screen) override;
  bool ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) override;

  // Keys arriving together at a moment of the virtual clock, in seconds.
  void At(int seconds, std::initializer_list<Key> keys);
  // Each byte of the text as a key arriving at a moment of the virtual clock, in seconds.
  void TypeAt(int seconds, const std::string& text);

  // The screens of the waits for a key, in order.
  std::vector<Screen> KeyWaits() const { return Select(true); }
  // The screens of the timed waits (notices, pages), in order.
  std::vector<Screen> NoticeWaits() const { return Select(false); }
  // The last frame presented, as the user last saw the screen (an empty grid before any).
  Screen LastFrame() const { return frames.empty() ? Screen{} : frames.back(); }

  // The waits for a key and the timed waits of a second or more; the short waits of window
  // openings and pauses are left out.
  std::vector<Wait> waits;
  // The grid at every present, in order.
  std::vector<Screen> frames;

 private:
  std::vector<Screen> Select(bool keyWaits) const;
};
