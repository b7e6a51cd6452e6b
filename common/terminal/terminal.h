// The one place that knows a real terminal exists: raw mode, presenting the grid through the
// presenter, keys through the key decoder, signals, and giving the terminal back.
#pragma once

#include <memory>

#include "device.h"
#include "presenter.h"

// How the terminal is driven, decided from the environment at start.
TerminalMode DetectTerminalMode();

// True when both standard input and standard output are a terminal that can be driven
// (on Windows a console, not just a character device); false for TERM=dumb.
bool HasInteractiveTerminal();

// The terminal of this process as a console device: raw mode on standard input (when it is
// a terminal and wantKeys is set), presenting to standard output, SIGINT/SIGTERM/SIGHUP/
// SIGQUIT turned into PendingSignal, SIGWINCH into a full repaint, SIGTSTP/SIGCONT handled
// with the terminal given back meanwhile. Output never blocks past an ending signal.
// Returns nullptr when standard output is not a terminal, TERM is "dumb", or the process
// is a background job of that terminal (which a frame or raw mode would stop).
std::unique_ptr<ConsoleDevice> OpenTerminal(bool wantKeys);
// Gives the terminal back as it was found (cursor shown, colours reset, cooked mode), the
// modes even when the output cannot drain. Idempotent; also run at exit and on fatal
// signals.
void RestoreTerminal();
