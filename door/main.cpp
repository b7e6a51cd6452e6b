// GRINV101, the door: prepares the joke of the day for the board's next caller and ends
// with exit code 0 on every path, so the board never retries it. Arguments are ignored.
#include <cstdio>
#include <memory>
#include <string>

#include "console.h"
#include "door.h"
#include "screen.h"
#include "terminal.h"

namespace {

// Runs the door; any failure the run itself did not catch ends at the general error exit.
void RunGuarded(bool onTerminal) {
  try {
    RunDoor(onTerminal);
  } catch (const ConsoleEnded&) {
    throw;
  } catch (...) {
    GeneralErrorExit();
  }
}

// Without a terminal nothing was drawn: the final screen goes to standard output as plain
// lines, so a normal run prints nothing and an error prints its three lines.
void WriteFinalScreen() {
  std::string text = ScreenPlainText(TheScreen(), DetectTerminalMode().utf8);
  if (text.empty()) return;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Leaves the final screen where the user can read it.
void Finish(bool onTerminal) {
  if (onTerminal) {
    Present();
    RestoreTerminal();
  } else {
    WriteFinalScreen();
  }
}

}  // namespace

int main() {
  try {
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    const bool onTerminal = device != nullptr;
    // Headless (a scheduler, output to a file): the final wait is skipped, nobody can see
    // the screen.
    if (!onTerminal) device = OpenHeadless();
    ConsoleAttach(*device);
    try {
      RunGuarded(onTerminal);
      Finish(onTerminal);
    } catch (const ConsoleEnded&) {
      // A signal asked the door to end: give the terminal back and end as always.
      RestoreTerminal();
    }
  } catch (...) {
    // Nothing could be shown (no console at all): the message goes out as plain lines.
    RestoreTerminal();
    const std::string text = GeneralErrorText();
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return 0;
}
