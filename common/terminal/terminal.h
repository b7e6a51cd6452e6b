// The one place that knows a real terminal exists: raw mode, presenting the grid through the
// presenter, keys through the key decoder, signals, and giving the terminal back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
// RestoreTerminal, then the program's last lines below its screen (each ended by '\n'),
// written as the frames are: a stalled terminal never holds the program, and nothing is
// written to one that is gone. Nothing at all when the terminal was given back already.
void RestoreTerminal(std::string_view lines);

// The line a program prints once the terminal is given back, when its 80x25 screens did not
// fit the terminal and part of them went unseen; empty when everything drawn was shown.
std::string ClippedScreenLine(std::string_view program);
// Its words, for a terminal of cols x rows: "GRINCONF: the screens need a terminal of 80x25;
// this one was 60x20, so part of them was not shown".
std::string ClippedLine(std::string_view program, int rows, int cols);

// What tells whether the terminal fills an erase with the current background colour
// (back-colour erase): TERM, the bce of its terminfo entry (none when no entry was found),
// and whether GNU screen (STY, WINDOW) or tmux (TMUX) says it is the terminal.
struct EraseHints {
  const char* term = nullptr;
  std::optional<bool> terminfoBce;
  bool inScreen = false;
  bool inTmux = false;
};
// Whether the terminal erases in the current background. GNU screen does only where its
// entry says so (screen-bce); tmux always, whatever its entry says; a caller's ANSI-BBS
// terminal (TERM unset or an ANSI-BBS name) does, and the board's terminfo describes nothing
// of it. Otherwise the terminal's own entry decides, and without one the name: GNU screen's
// names without bce do not, every other terminal met does.
bool BackColourErase(const EraseHints& hints);
// True for TERM unset or empty, or an ANSI-BBS name (ansi, ansi-bbs, pcansi).
bool AnsiBbsTerm(const char* term);
