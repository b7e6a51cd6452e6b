// The ending signals of a Windows program: the console's control events turned into the
// flag that the devices read between their waits and the file routines between their
// blocks (SetFileStopFlag), as the POSIX signal handlers do.
#include "signals.h"
#include "winsignals.h"

namespace {

// The signal numbers the programs report an end with: 128 + these is the exit status.
constexpr int SignalHangUp = 1;     // the console window was closed, or the user logs off
constexpr int SignalInterrupt = 2;  // Ctrl+C or Ctrl+Break
// How long a closing console waits for the program to give it back before the system ends
// the process.
constexpr DWORD CloseGraceMillis = 4000;

// Set by the handler's thread, read between waits and blocks; the first event wins. An
// atomic, since the handler runs on a thread of its own.
std::atomic<int> gEndSignal = 0;
HANDLE gWake = nullptr;      // set by the handler to end a wait at once
HANDLE gReleased = nullptr;  // set once the console is given back
bool gInstalled = false;

// The ending signal of a console control event; the handler runs on a thread of its own.
BOOL WINAPI OnControl(DWORD event) {
  const bool closing =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  int none = 0;
  gEndSignal.compare_exchange_strong(none, closing ? SignalHangUp : SignalInterrupt);
  if (gWake != nullptr) SetEvent(gWake);
  // The system ends the process as soon as this returns from a close: give the program a
  // moment to leave the way a hang-up does.
  if (closing && gReleased != nullptr) WaitForSingleObject(gReleased, CloseGraceMillis);
  return TRUE;
}

}  // namespace

bool InstallControlHandler() {
  if (gWake == nullptr) gWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (gReleased == nullptr) gReleased = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (gReleased != nullptr) ResetEvent(gReleased);
  if (!gInstalled) gInstalled = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
  return gInstalled && gWake != nullptr && gReleased != nullptr;
}

void RemoveControlHandler() {
  if (gInstalled) SetConsoleCtrlHandler(OnControl, FALSE);
  gInstalled = false;
}

void ClearEndSignal() {
  gEndSignal = 0;
}

HANDLE ControlWakeEvent() {
  return gWake;
}

void ReleaseControlWait() {
  if (gReleased != nullptr) SetEvent(gReleased);
}

int EndSignal() {
  return gEndSignal;
}

const std::atomic<int>* EndSignalFlag() {
  return &gEndSignal;
}
