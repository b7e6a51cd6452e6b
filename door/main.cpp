// GRINV101, the door: prepares the joke of the day for the board's next caller and ends
// with exit code 0 on every path, so the board never retries it. Arguments other than
// --version and --help are ignored.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "console.h"
#include "door.h"
#include "fileutil.h"
#include "headless.h"
#include "options.h"
#include "pick.h"
#include "screen.h"
#include "signals.h"
#include "terminal.h"

namespace {

// Runs the door; any failure the run itself did not catch ends at the general error exit.
// Returns the general error's reason line, empty for every other ending.
std::string RunGuarded(bool onTerminal) {
  try {
    return RunDoor(onTerminal);
  } catch (const ConsoleEnded&) {
    throw;
  } catch (...) {
    GeneralErrorExit();
    return GeneralErrorReason("run", "", "unexpected failure");
  }
}

// True when standard error leads somewhere other than the terminal the door draws on (a
// journal, cron's mail, a file), so a line there cannot disturb the local screen.
bool ReasonCannotDisturbScreen(bool onTerminal) {
  if (!onTerminal || !isatty(STDERR_FILENO)) return true;
#ifdef _WIN32
  return false;
#else
  struct stat out {
  }, err{};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev != err.st_rdev;
#endif
}

// Writes the general error's reason line on standard error where nobody is looking at the
// screen it could spoil; the screen and the exit status stay as they are.
void TellReason(const std::string& reason, bool onTerminal) {
  if (reason.empty() || !ReasonCannotDisturbScreen(onTerminal)) return;
  std::fprintf(stderr, "%s\n", reason.c_str());
  std::fflush(stderr);
}

// Writes text to standard output as it stands.
void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Without a terminal nothing was drawn: the final screen goes to standard output as plain
// lines, so a normal run prints nothing and an error prints its three lines.
void WriteFinalScreen() {
  // A blank screen is blank in any encoding: the locale is only looked up for text.
  if (ScreenShowsNothing(TheScreen())) return;
#ifdef SIGTTOU
  // Printing the final lines into a terminal from the background must not stop the door.
  signal(SIGTTOU, SIG_IGN);
#endif
  const std::string text = ScreenPlainText(TheScreen(), DetectTerminalMode().utf8);
  WriteOut(text + '\n');
}

// Leaves the final screen where the user can read it.
void Finish(bool onTerminal) {
  if (onTerminal) {
    Present();
    RestoreTerminal();
  } else {
    WriteFinalScreen();
    // A mode file the pick could not use is told where the board's log catches it.
    if (!PickNotice().empty()) std::fprintf(stderr, "GRINV101: %s\n", PickNotice().c_str());
  }
}

// The terminal when standard output is one, else the headless device (a scheduler, output
// to a file, TERM=dumb); nullptr when neither can be had.
std::unique_ptr<ConsoleDevice> OpenDevice(bool& onTerminal) {
  try {
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    onTerminal = device != nullptr;
    return onTerminal ? std::move(device) : OpenHeadless();
  } catch (...) {
    RestoreTerminal();
    return nullptr;
  }
}

// A signal asked the door to end: what it had drawn goes out as it stands (straight to the
// device, since every console call would now end again) and the terminal is given back.
void EndOnSignal(ConsoleDevice& device, bool onTerminal) {
  try {
    if (onTerminal) device.Present(TheScreen());
  } catch (...) {
    // The terminal is gone; there is nothing left to show.
  }
  RestoreTerminal();
}

constexpr const char* Help =
    "Usage: GRINV101\n"
    "Prepares the joke of the day in the current folder, the board's: copies the display\n"
    "screen GRINV101.CFG names to the output screen and writes a random joke into the\n"
    "companion .TXT file beside it. Exit status 0 always, so the board never retries it;\n"
    "with GRINBOX_ERROR_EXIT=1 in the environment (a service, never the board) the exit\n"
    "status is the error's number instead: 1 to 3, or 4 for the unknown error.\n"
    "See GRINV101(1).\n";

// 0, or with GRINBOX_ERROR_EXIT=1 the number of the error the final screen shows, so a
// service manager can tell a failed run from a good one. A good run ends on a cleared
// screen.
bool ErrorExitWanted() {
  const char* wanted = std::getenv("GRINBOX_ERROR_EXIT");
  return wanted != nullptr && std::strcmp(wanted, "1") == 0;
}
int ExitStatus() {
  if (!ErrorExitWanted()) return 0;
  const std::string text = ScreenPlainText(TheScreen(), false);
  for (int number = 1; number <= 3; ++number) {
    if (text.rfind("Error code #" + std::to_string(number) + ":", 0) == 0) return number;
  }
  const std::string general = GeneralErrorText();
  return text.rfind(general.substr(0, general.find('\n')), 0) == 0 ? 4 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerStandardOption(argc, argv, "GRINV101", Help)) return 0;
  bool onTerminal = false;
  std::unique_ptr<ConsoleDevice> device = OpenDevice(onTerminal);
  if (!device) {
    WriteOut(GeneralErrorText());
    return ErrorExitWanted() ? 4 : 0;
  }
  ConsoleAttach(*device);
  // An ending signal also stops a copy or a read at its next block, so it ends the door
  // within moments whatever the size of its files.
  SetFileStopFlag(EndSignalFlag());
  try {
    // Headless, the status screen and the final wait are skipped: nobody can see them.
    const std::string reason = RunGuarded(onTerminal);
    Finish(onTerminal);
    TellReason(reason, onTerminal);
  } catch (const ConsoleEnded&) {
    EndOnSignal(*device, onTerminal);
  } catch (...) {
    RestoreTerminal();
  }
  return ExitStatus();
}
