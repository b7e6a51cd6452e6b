// DrawWindow with any arguments in the ranges its callers may pass: it never writes outside
// the grid, never hangs, and leaves the cursor and the text colour alone.
#include <cstdlib>
#include <deque>
#include <string>

#include "WINDMAN.h"
#include "console.h"
#include "screen.h"

namespace {

// Keyboardless device with a clock that moves only when the program waits.
class QuietDevice : public ConsoleDevice {
 public:
  void Present(const Screen&) override {}
  bool ReadKeys(std::deque<Key>&, int64_t timeout) override {
    if (timeout > 0) now_ += timeout;
    return true;
  }
  int64_t NowMicros() override { return now_; }
  double SecondsSinceMidnight() override { return 0; }

 private:
  int64_t now_ = 0;
};

int Take(const uint8_t*& data, size_t& size, int low, int high) {
  int value = low;
  if (size > 0) {
    value = low + *data % (high - low + 1);
    ++data;
    --size;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietDevice device;
  ConsoleAttach(device);
  Screen& screen = TheScreen();
  screen.cursorRow = 7;
  screen.cursorCol = 9;
  screen.textAttr = 0x1F;

  const int top = Take(data, size, 1, 25);
  const int left = Take(data, size, 1, 80);
  const int bottom = Take(data, size, top, 25);
  const int right = Take(data, size, left, 80);
  const int style = Take(data, size, 0, 6);
  const int fg = Take(data, size, 0, 31);
  const int bg = Take(data, size, 0, 7);
  const int delay = Take(data, size, -1, 2);
  const int shadow = Take(data, size, -4, 15);
  const int titleColour = Take(data, size, 0, 15);
  const std::string title(reinterpret_cast<const char*>(data), size);
  DrawWindow(top, left, bottom, right, style, fg, bg, delay, shadow, titleColour, title, 0, 0);

  if (screen.cursorRow != 7 || screen.cursorCol != 9 || screen.textAttr != 0x1F) abort();
  return 0;
}
