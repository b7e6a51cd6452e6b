// Signal handlers that only set flags and wake the poll, and the crash handler that gives
// the terminal back with async-signal-safe calls.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "presenter.h"
#include "signals.h"

namespace {

// Set by the signal handlers, read by the device between its waits.
std::atomic<int> gEndSignal = 0;  // SIGINT, SIGTERM, SIGHUP or SIGQUIT
// The handler only stores it. ARMv5 (armel) has no exclusive loads, so its int atomics are
// only "sometimes" lock-free in the compiler's words, but a plain load and store of an int
// there is one instruction, as everywhere else.
static_assert(ATOMIC_INT_LOCK_FREE >= 1, "set in a signal handler");
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gStopAsked = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gRawInput = 0;     // the terminal's modes are changed: restore on a crash
volatile sig_atomic_t gLineDrawing = 0;  // a Latin-1 terminal: its ordinary set back on a crash
int gWakeRead = -1;                      // the self-pipe's ends
int gWakeWrite = -1;
struct termios gCrashModes {};

// The signals the device handles, and what they did before it came. SIGQUIT ends the
// program like the others: it is no crash, and no core file is written for it.
constexpr std::array<int, 4> kEnding = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 3> kJob = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array<int, 5> kFatal = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gOldEnding[kEnding.size()];
struct sigaction gOldJob[kJob.size()];
struct sigaction gOldFatal[kFatal.size()];
struct sigaction gOldPipe;
bool gJobInstalled = false;  // the terminal's handlers, besides the ending ones

// Wakes a blocking poll; safe in a signal handler.
void Wake() {
  if (gWakeWrite < 0) return;
  int saved = errno;
  char byte = 0;
  ssize_t ignored = write(gWakeWrite, &byte, 1);  // a full pipe already wakes the poll
  (void)ignored;
  errno = saved;
}

// Turns a signal into a flag for the device; never draws.
void OnSignal(int number) {
  switch (number) {
    case SIGWINCH:
      gResized = 1;
      break;
    case SIGTSTP:
      gStopAsked = 1;
      break;
    case SIGCONT:
      gContinued = 1;
      break;
    default:
      gEndSignal = number;
  }
  Wake();
}

// A crash: give the terminal back with async-signal-safe calls only, then let the signal's
// earlier handler (or its default action) have it. A fault from the program itself simply
// happens again on return, now reaching that handler with its own details.
void OnFatalSignal(int number, siginfo_t* info, void*) {
  if (gRawInput) tcsetattr(STDIN_FILENO, TCSANOW, &gCrashModes);
  // Non-blocking for these two writes only: a terminal that has stopped reading must not
  // hold a crashing program in its handler.
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  ssize_t ignored = write(STDOUT_FILENO, TerminalResetBytes.data(), TerminalResetBytes.size());
  if (gLineDrawing) ignored = write(STDOUT_FILENO, LineDrawingOff.data(), LineDrawingOff.size());
  ignored = write(STDOUT_FILENO, "\r\n", 2);
  (void)ignored;
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags);
  for (size_t i = 0; i < kFatal.size(); ++i) {
    if (kFatal[i] == number) sigaction(number, &gOldFatal[i], nullptr);
  }
  bool fault = number != SIGABRT && info != nullptr && info->si_code > 0;
  if (!fault) raise(number);
}

// Sets the action and keeps the old one in one call; a signal the parent left ignored
// (nohup) is given back to being ignored at once, unless keepIgnored is false.
void Replace(int number, const struct sigaction& action, struct sigaction& old, bool keepIgnored) {
  sigaction(number, &action, &old);
  if (keepIgnored && old.sa_handler == SIG_IGN) sigaction(number, &old, nullptr);
}

// Installs the crash handler for one signal, keeping the old one.
void InstallFatal(int number, struct sigaction& old) {
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  Replace(number, action, old, true);
}

// Installs a handler, keeping the old one; a signal the parent left ignored stays ignored.
// An ending signal interrupts the system call it lands in (no SA_RESTART), so a write to a
// stalled terminal or a sleep returns to a caller that looks at the flag.
void Install(int number, void (*handler)(int), struct sigaction& old, bool restart) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  Replace(number, action, old, number != SIGWINCH && number != SIGCONT);
}

// Reads a one-shot flag and clears it.
bool Take(volatile sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

int OpenWakePipe() {
  if (gWakeRead >= 0) return gWakeRead;
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  gWakeRead = pipeFds[0];
  gWakeWrite = pipeFds[1];  // from here on a signal wakes the poll too
  return gWakeRead;
}

bool InstallEndSignals(int& wakeRead, bool wakePipe) {
  wakeRead = -1;
  if (wakePipe && (wakeRead = OpenWakePipe()) < 0) return false;
  for (size_t i = 0; i < kEnding.size(); ++i) Install(kEnding[i], OnSignal, gOldEnding[i], false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &gOldPipe);
  return true;
}

bool InstallSignals(int& wakeRead) {
  if (!InstallEndSignals(wakeRead)) return false;
  for (size_t i = 0; i < kJob.size(); ++i) Install(kJob[i], OnSignal, gOldJob[i], true);
  for (size_t i = 0; i < kFatal.size(); ++i) InstallFatal(kFatal[i], gOldFatal[i]);
  gJobInstalled = true;
  return true;
}

void RemoveSignals() {
  if (gJobInstalled) {
    for (size_t i = 0; i < kJob.size(); ++i) sigaction(kJob[i], &gOldJob[i], nullptr);
    for (size_t i = 0; i < kFatal.size(); ++i) sigaction(kFatal[i], &gOldFatal[i], nullptr);
    gJobInstalled = false;
  }
  sigaction(SIGPIPE, &gOldPipe, nullptr);
  const int wakeWrite = gWakeWrite;
  gWakeWrite = -1;
  if (wakeWrite >= 0) close(wakeWrite);
  if (gWakeRead >= 0) close(gWakeRead);
  gWakeRead = -1;
}

void DrainWakePipe() {
  char buffer[64];
  while (read(gWakeRead, buffer, sizeof buffer) > 0) {
  }
}

int EndSignal() {
  return gEndSignal;
}
const std::atomic<int>* EndSignalFlag() {
  return &gEndSignal;
}
bool TakeResized() {
  return Take(gResized);
}
bool TakeStopAsked() {
  return Take(gStopAsked);
}
bool TakeContinued() {
  return Take(gContinued);
}

void SetCrashModes(const termios* modes, bool lineDrawing) {
  gRawInput = 0;
  gLineDrawing = lineDrawing ? 1 : 0;
  if (modes == nullptr) return;
  gCrashModes = *modes;
  gRawInput = 1;
}
