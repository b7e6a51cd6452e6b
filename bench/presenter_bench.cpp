// Bytes the presenter sends for typical frames, against a naive repaint of all 2000 cells
// (every cell with its own cursor move, full colour and glyph), and for the editor's own
// start: its first frame and everything until the main screen waits for a key. Prints table
// rows.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "WINDMAN.h"
#include "console.h"
#include "cp437.h"
#include "keys.h"
#include "presenter.h"
#include "steps.h"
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

// A console that shows each frame through a presenter and counts its bytes; the first wait
// for a key gets F10, which ends the editor without saving.
class CountingDevice : public NullDevice {
 public:
  explicit CountingDevice(TerminalMode mode) : presenter_(mode) {}
  void Present(const Screen& screen) override {
    const size_t bytes = presenter_.Frame(screen).size();
    if (frames_.empty()) first_ = bytes;
    if (!asked_) untilFirstKey_ += bytes;
    frames_.push_back(bytes);
  }
  bool ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) override {
    if (!asked_ && timeoutMicros < 0) {
      asked_ = true;
      keys.push_back(KeyF10);
      return true;
    }
    return NullDevice::ReadKeys(keys, timeoutMicros);
  }
  size_t first() const { return first_; }
  size_t untilFirstKey() const { return untilFirstKey_; }
  size_t frames() const { return frames_.size(); }

 private:
  Presenter presenter_;
  std::vector<size_t> frames_;
  size_t first_ = 0, untilFirstKey_ = 0;
  bool asked_ = false;
};

// The editor started as GRINCONF starts it, without a settings file; prints its figures.
void EditorStart(TerminalMode mode, const char* name) {
  CountingDevice device(mode);
  ConsoleAttach(device);
  EditorState state;
  try {
    PrepareEditorScreen(state);
    RunEditor(state, Step::ShowMainScreen);
  } catch (...) {
    // F10 ends the run by unwinding; the figures are in.
  }
  constexpr double FirstFrameGoal = 300;
  std::printf("| editor's first frame (%s) | %zu bytes | <= 300 | %.2f |\n", name, device.first(),
              static_cast<double>(device.first()) / FirstFrameGoal);
  std::printf("| editor's start until the menu waits (%s, %zu frames) | %zu bytes | - | - |\n",
              name, device.frames(), device.untilFirstKey());
}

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
  std::printf("| presenter: %s | %zu bytes, %.4f of a naive 2000-cell repaint (%zu) | - | - |\n",
              what, bytes, static_cast<double>(bytes) / static_cast<double>(naive), naive);
}

}  // namespace

int main() {
  NullDevice device;
  ConsoleAttach(device);
  // GNU screen without back-colour erase, where every black cell is sent; a Latin-1
  // terminal's line-drawing set.
  const TerminalMode noBce{true, false, false, false};
  const TerminalMode latin1{false, false, true, true, true};
  for (TerminalMode mode : {TerminalMode{true, false}, TerminalMode{false, true}, noBce, latin1}) {
    const char* name = !mode.backColourErase ? "UTF-8, no back-colour erase"
                       : mode.latin1         ? "Latin-1, line drawing"
                       : mode.utf8           ? "UTF-8"
                                             : "raw CP437, bold";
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
    std::printf("| presenter (%s) | | | |\n", name);
    Row("first frame, blank screen", blank, naiveBlank);
    Row("first frame, main screen", first, naiveMain);
    Row("after a 20x10 window", window, naiveMain);
    Row("after one changed cell", oneCell, naiveMain);
  }
  EditorStart(TerminalMode{true, false}, "UTF-8");
  EditorStart(TerminalMode{false, true}, "raw CP437, bold");
  EditorStart(noBce, "UTF-8, no back-colour erase");
  return 0;
}
