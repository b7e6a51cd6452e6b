// The process's Windows console as a console device: the presenter's frames written with
// virtual terminal processing, keys read as console key events (the console gives scan
// codes directly), Ctrl+C, Ctrl+Break and closing the console turned into an ending
// signal, and the console's modes given back on every way out.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clock.h"
#include "signals.h"
#include "terminal.h"
#include "winkeys.h"
#include "winsignals.h"

namespace {

constexpr DWORD RecordsPerRead = 64;

// Everything the one console of the process holds while it is open.
struct ConsoleState {
  bool open = false;
  bool hasInput = false;    // keys are read from the console's input
  bool inputEnded = false;  // the input or the output failed: the console is gone
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD savedInMode = 0;  // the modes found, given back on every way out
  DWORD savedOutMode = 0;
  Presenter presenter{TerminalMode{}};
  Screen last{};  // the grid last presented, for a repaint after a resize
  bool haveLast = false;
};
ConsoleState gConsole;

// A crash gives the console back (modes, colours, cursor) before the system reports it. It
// allocates nothing: the heap may be what failed. The reset is plain ASCII, the same in
// every code page.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  if (gConsole.open) {
    gConsole.open = false;
    DWORD written = 0;
    WriteConsoleA(gConsole.out, TerminalResetBytes.data(),
                  static_cast<DWORD>(TerminalResetBytes.size()), &written, nullptr);
    if (gConsole.hasInput) SetConsoleMode(gConsole.in, gConsole.savedInMode);
    SetConsoleMode(gConsole.out, gConsole.savedOutMode);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// The visible window's rows and columns; a console that reports none is taken as 80x25.
void ReadSize(int& rows, int& cols) {
  rows = ScreenRows;
  cols = ScreenCols;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(gConsole.out, &info)) return;
  const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (height > 0) rows = height;
  if (width > 0) cols = width;
}

// Writes the presenter's bytes (UTF-8) as UTF-16, which no code page setting can garble; a
// failure means the console is gone, which ends input too.
void WriteOut(const std::string& bytes) {
  if (bytes.empty() || gConsole.inputEnded) return;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), length);
  const wchar_t* at = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(gConsole.out, at, left, &written, nullptr) || written == 0) {
      gConsole.inputEnded = true;
      return;
    }
    at += written;
    left -= written;
  }
}

// Paints the whole last grid again (after the window changed size).
void Repaint() {
  int rows = 0;
  int cols = 0;
  ReadSize(rows, cols);
  gConsole.presenter.Resize(rows, cols);
  gConsole.presenter.Invalidate();
  if (gConsole.haveLast) WriteOut(gConsole.presenter.Frame(gConsole.last));
}

// Takes every input record that is waiting; true when at least one key came.
bool DrainInput(std::deque<Key>& keys) {
  bool got = false;
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(gConsole.in, &waiting)) {
      gConsole.inputEnded = true;
      return got;
    }
    if (waiting == 0) return got;
    INPUT_RECORD records[RecordsPerRead];
    DWORD count = 0;
    if (!ReadConsoleInputW(gConsole.in, records, std::min(waiting, RecordsPerRead), &count)) {
      gConsole.inputEnded = true;
      return got;
    }
    bool resized = false;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
      const ConsoleKeyEvent event{record.bKeyDown != 0, record.wVirtualScanCode,
                                  static_cast<char16_t>(record.uChar.UnicodeChar),
                                  static_cast<uint32_t>(record.dwControlKeyState),
                                  record.wVirtualKeyCode};
      const std::optional<Key> key = KeyFromConsoleEvent(event);
      if (!key) continue;
      for (WORD repeat = 0; repeat < std::max<WORD>(record.wRepeatCount, 1); ++repeat) {
        keys.push_back(*key);
      }
      got = true;
    }
    if (resized) Repaint();
  }
}

// One wait for input or a control event, at most waitMicros (-1: none).
void WaitOnce(int64_t waitMicros) {
  const DWORD millis =
      waitMicros < 0
          ? INFINITE
          : static_cast<DWORD>(std::min<int64_t>((waitMicros + 999) / 1000, INFINITE - 1));
  const HANDLE handles[2] = {ControlWakeEvent(), gConsole.in};
  const DWORD count = gConsole.hasInput && !gConsole.inputEnded ? 2 : 1;
  if (WaitForMultipleObjects(count, handles, FALSE, millis) == WAIT_FAILED) {
    gConsole.inputEnded = true;
  }
}

class WindowsConsoleDevice : public ConsoleDevice {
 public:
  ~WindowsConsoleDevice() override { RestoreTerminal(); }

  void Present(const Screen& screen) override {
    if (!gConsole.open) return;
    gConsole.last = screen;
    gConsole.haveLast = true;
    WriteOut(gConsole.presenter.Frame(screen));
  }

  bool ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) override {
    if (!gConsole.open || gConsole.inputEnded) return false;
    if (!gConsole.hasInput && timeoutMicros < 0) return false;  // no key will ever come
    const int64_t deadline = timeoutMicros < 0 ? -1 : MonotonicMicros() + timeoutMicros;
    for (bool waited = false;; waited = true) {
      if (gConsole.hasInput && DrainInput(keys)) return true;
      if (gConsole.inputEnded) return false;
      if (EndSignal() != 0) return true;
      const int64_t now = MonotonicMicros();
      if (waited && deadline >= 0 && now >= deadline) return true;
      WaitOnce(deadline < 0 ? -1 : std::max<int64_t>(0, deadline - now));
    }
  }

  int64_t NowMicros() override { return MonotonicMicros(); }
  double SecondsSinceMidnight() override { return UniversalSecondsSinceMidnight(); }
  int PendingSignal() override { return EndSignal(); }
  void BeginFinalScreen() override { gConsole.presenter.BeginFinalScreen(); }
};

// Switches the output to virtual terminal processing; false when this console has none.
bool EnterVirtualTerminal() {
  if (!GetConsoleMode(gConsole.out, &gConsole.savedOutMode)) return false;
  const DWORD mode =
      gConsole.savedOutMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  return SetConsoleMode(gConsole.out, mode) != 0;
}

// Switches the input to single key events, Ctrl+C still raising the control handler.
bool EnterRawInput() {
  if (!GetConsoleMode(gConsole.in, &gConsole.savedInMode)) return false;
  DWORD mode =
      gConsole.savedInMode | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE |
                              ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  return SetConsoleMode(gConsole.in, mode) != 0;
}

}  // namespace

bool HasInteractiveTerminal() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  // A console, not just a character device (NUL passes for a terminal in the C runtime).
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

TerminalMode DetectTerminalMode() {
  // The console takes UTF-16, which holds every CP437 glyph, and bright colours as such.
  TerminalMode mode;
  mode.utf8 = true;
  mode.brightAsBold = false;
  mode.c1Controls = false;
  return mode;
}

std::unique_ptr<ConsoleDevice> OpenTerminal(bool wantKeys) {
  RestoreTerminal();  // a second open starts from the console as it was found
  gConsole = ConsoleState{};
  gConsole.out = GetStdHandle(STD_OUTPUT_HANDLE);
  gConsole.in = GetStdHandle(STD_INPUT_HANDLE);
  if (!EnterVirtualTerminal()) return nullptr;  // no console, or one without VT output
  ClearEndSignal();
  // Without the handler Ctrl+C ends the process as the system does; the rest still works.
  static_cast<void>(InstallControlHandler());
  SetUnhandledExceptionFilter(OnCrash);
  gConsole.presenter = Presenter(DetectTerminalMode());
  int rows = 0;
  int cols = 0;
  ReadSize(rows, cols);
  gConsole.presenter.Resize(rows, cols);
  gConsole.hasInput = wantKeys && EnterRawInput();
  gConsole.open = true;
  static bool registered = false;
  if (!registered) registered = std::atexit(RestoreTerminal) == 0;
  return std::make_unique<WindowsConsoleDevice>();
}

void RestoreTerminal() {
  RestoreTerminal({});
}

void RestoreTerminal(std::string_view lines) {
  if (!gConsole.open) return;
  gConsole.open = false;
  WriteOut(gConsole.presenter.Release() + std::string(lines));
  if (gConsole.hasInput) SetConsoleMode(gConsole.in, gConsole.savedInMode);
  SetConsoleMode(gConsole.out, gConsole.savedOutMode);
  RemoveControlHandler();
  ReleaseControlWait();
}

std::string ClippedScreenLine(std::string_view program) {
  int rows = 0;
  int cols = 0;
  return gConsole.presenter.Clipped(rows, cols) ? ClippedLine(program, rows, cols) : std::string();
}
