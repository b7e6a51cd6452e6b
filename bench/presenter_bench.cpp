// Bytes the presenter sends for typical frames, against a naive repaint of all 2000 cells
// (every cell with its own cursor move, full colour and glyph). Prints table rows.
#include <cstdio>
#include <deque>
#include <string>

#include "WINDMAN.h"
#include "console.h"
#include "cp437.h"
#include "presenter.h"
#include "video.h"

namespace {

// A console that presents nothing and never waits, so windows draw at once.
class NullDevice : public ConsoleDevice {
 public:
  void Present(const Screen&) override {}
  bool ReadKeys(std::deque<Key>&, int64_t timeoutMicros) override {
    now_ += timeoutMicros > 0 ? timeoutMicros : 0;
    return true;
  }
  int64_t NowMicros() override { return now_; }
  double SecondsSinceMidnight() override { return 0; }

 private:
  int64_t now_ = 0;
};

// Every cell sent on its own: cursor position, a full colour and the glyph.
size_t NaiveRepaint(const Screen& screen, TerminalMode mode) {
  size_t bytes = 0;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = 1; col <= ScreenCols; ++col) {
      Cell cell = CellAt(screen, row, col);
      std::string move = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
      std::string sgr = "\x1b[0;" + std::to_string(30 + (cell.attr & 7)) + ";" +
                        std::to_string(40 + ((cell.attr >> 4) & 7)) + "m";
      char ch = static_cast<char>(cell.ch);
      size_t glyph = mode.utf8 ? Cp437ToUtf8(std::string_view(&ch, 1)).size() : 1;
      bytes += move.size() + sgr.size() + glyph;
    }
  }
  return bytes;
}

// A main screen of the editor's kind: a bar window, a form window with a shadow, a side
// window and text.
void DrawMainLike() {
  SetColour(7, 0);
  ClearScreen();
  DrawWindow(2, 2, 2, 79, 4, 15, 1, 0, 0, 10, "Extended Functions...", 0, 0);
  DrawWindow(6, 5, 20, 50, 4, 15, 1, 0, 9, 10, "GrInBoX ver.1.01 Config.", 0, 0);
  DrawWindow(5, 58, 15, 73, 4, 0, 0, 0, 0, 15, "GrInBoX RBO's", 0, 0);
  for (int row = 6; row <= 20; row += 2) PutText("[1] SOME SETTING:its value", row, 5, 0x1F, 0, 0);
  Locate(24, 1);
  Print("HELP: Define your BBS name for .RBO grafix screens.");
}

void Row(const char* what, size_t bytes, size_t naive) {
  std::printf("| presenter: %s | %zu bytes | %.4f of a naive 2000-cell repaint (%zu bytes) |\n",
              what, bytes, static_cast<double>(bytes) / static_cast<double>(naive), naive);
}

}  // namespace

int main() {
  NullDevice device;
  ConsoleAttach(device);
  for (TerminalMode mode : {TerminalMode{true, false}, TerminalMode{false, true}}) {
    const char* name = mode.utf8 ? "UTF-8" : "raw CP437, bold";
    Presenter presenter(mode);
    SetColour(7, 0);
    ClearScreen();
    size_t blank = presenter.Frame(TheScreen()).size();
    size_t naiveBlank = NaiveRepaint(TheScreen(), mode);
    presenter.Invalidate();
    DrawMainLike();
    size_t first = presenter.Frame(TheScreen()).size();
    size_t naiveMain = NaiveRepaint(TheScreen(), mode);
    DrawWindow(8, 30, 17, 49, 4, 15, 1, 0, 9, 10, "Notice", 0, 0);  // 20x10 interior
    size_t window = presenter.Frame(TheScreen()).size();
    Locate(24, 1);
    Print("X");  // one cell
    size_t oneCell = presenter.Frame(TheScreen()).size();
    std::printf("| presenter (%s) | | |\n", name);
    Row("first frame, blank screen", blank, naiveBlank);
    Row("first frame, main screen", first, naiveMain);
    Row("after a 20x10 window", window, naiveMain);
    Row("after one changed cell", oneCell, naiveMain);
  }
  return 0;
}
