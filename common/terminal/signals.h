// Signals of a program on a terminal. The handlers only set flags and write to a self-pipe
// that wakes a waiting poll; the device acts on the flags between its waits. A crash gives
// the terminal back before the signal takes its course.
#pragma once

#include <termios.h>

// Installs the handlers and the self-pipe; wakeRead is the end a poll watches. A signal the
// parent left ignored stays ignored (a program started with nohup keeps ignoring hang-ups).
bool InstallSignals(int& wakeRead);
// Puts every handler back as it was and closes the self-pipe.
void RemoveSignals();
// Empties the self-pipe after a wake-up.
void DrainWakePipe();

// The ending signal that came (SIGINT, SIGTERM or SIGHUP), or 0.
int EndSignal();
// Each true once after its signal came: a resize, Ctrl+Z, a continue.
bool TakeResized();
bool TakeStopAsked();
bool TakeContinued();

// The terminal modes a crash puts back (raw mode is on), or nullptr once they are back.
void SetCrashModes(const termios* modes);
