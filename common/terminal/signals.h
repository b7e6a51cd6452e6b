// Signals of a program on a terminal, or of the door without one. The handlers only set
// flags and write to a self-pipe that wakes a waiting poll; the device acts on the flags
// between its waits. A crash gives the terminal back before the signal takes its course.
#pragma once

#include <atomic>
#include <csignal>

struct termios;

// Installs the handlers of the ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and the
// self-pipe; wakeRead is the end a poll watches. They do not restart an interrupted system
// call, so no wait outlasts them. A signal the parent left ignored stays ignored (a program
// started with nohup keeps ignoring hang-ups). SIGPIPE is ignored: a closed output is an
// error, not the end.
bool InstallEndSignals(int& wakeRead);
// The ending signals as above, and for a terminal also resizes, Ctrl+Z, continuing and
// the crash handler.
bool InstallSignals(int& wakeRead);
// Puts the handlers of resizes, stops and crashes back as they were and closes the
// self-pipe. The ending signals stay handled as flags: the program is ending, and a late
// signal must not change how it ends (the door's status 0).
void RemoveSignals();
// Empties the self-pipe after a wake-up.
void DrainWakePipe();

// The ending signal that came (SIGINT, SIGTERM, SIGHUP or SIGQUIT), or 0.
int EndSignal();
// The flag behind EndSignal, for work that must stop at its next block (SetFileStopFlag).
// An atomic: on Windows the console's control handler sets it from a thread of its own,
// and a lock-free atomic is as safe as sig_atomic_t in a signal handler.
const std::atomic<int>* EndSignalFlag();
// Each true once after its signal came: a resize, Ctrl+Z, a continue.
bool TakeResized();
bool TakeStopAsked();
bool TakeContinued();

// The terminal modes a crash puts back (raw mode is on), or nullptr once they are back;
// lineDrawing: the crash also switches a Latin-1 terminal back from its line-drawing set.
// (Windows has only the ending signal, from its console's control events.)
void SetCrashModes(const termios* modes, bool lineDrawing = false);
