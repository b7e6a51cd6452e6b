// The direct screen writes work on the cell grid. A terminal shows no snow, so the no-snow
// flag changes nothing here. There is one video page: like the monochrome adapter, these
// routines ignore the page argument, so every page is the page on screen.
#include "video.h"

#include <algorithm>
#include <cstdint>

#include "console.h"
#include "screen.h"

namespace {

// The horizontal line rate of a VGA display, in retraces per second.
constexpr int64_t VgaLineRate = 31469;
constexpr int64_t RetracesPerUnit = 25;

// Floor division, for cell arithmetic that may run below the first cell.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

// Combines a foreground (16-31 blinking) and a background colour into an attribute byte.
// Writes consecutive cells from a row and column on, running on across rows.
void PutText(std::string_view text, int row, int col, int attr, int /*page*/, int /*noSnow*/) {
  if (text.empty()) return;
  Screen& screen = TheScreen();
  const int64_t first = (static_cast<int64_t>(row) - 1) * ScreenCols + (col - 1);
  const auto size = static_cast<int64_t>(text.size());
  const int64_t from = std::max<int64_t>(0, -first);
  const int64_t to = std::min<int64_t>(size, ScreenCells - first);
  for (int64_t i = from; i < to; ++i) {
    SetCell(screen, static_cast<int>(first + i), static_cast<uint8_t>(text[static_cast<size_t>(i)]),
            static_cast<uint8_t>(attr & 0xFF));
  }
}

// Sets the attributes of a rectangle whose rows are always 80 cells apart.
void FillAttr(int top, int left, int bottom, int right, int attr, int /*page*/, int /*noSnow*/) {
  const int64_t rows = static_cast<int64_t>(bottom) - top + 1;
  const int64_t cols = static_cast<int64_t>(right) - left + 1;
  if (rows < 1 || cols < 1) return;
  Screen& screen = TheScreen();
  const int64_t firstOfRow0 = (static_cast<int64_t>(top) - 1) * ScreenCols + (left - 1);
  // Skip straight to the first row whose cells can reach the page.
  const int64_t skip = std::max<int64_t>(0, FloorDiv(-(firstOfRow0 + cols), ScreenCols) + 1);
  for (int64_t r = skip; r < rows; ++r) {
    const int64_t first = firstOfRow0 + r * ScreenCols;
    if (first >= ScreenCells) break;
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min<int64_t>(first + cols, ScreenCells);
    for (int64_t i = from; i < to; ++i) {
      SetCellAttr(screen, static_cast<int>(i), static_cast<uint8_t>(attr & 0xFF));
    }
  }
}

// Waits (n + 1) x 25 horizontal retraces at the VGA line rate, presenting first.
void RetraceDelay(int n) {
  if (n <= 0) return;
  const int64_t retraces = (static_cast<int64_t>(n) + 1) * RetracesPerUnit;
  Delay((retraces * 1000000 + VgaLineRate / 2) / VgaLineRate);
}

// Throws away every pending keystroke, those still in the device included.
void FlushKeys() {
  DiscardKeys();
}
