// GRINV101, the door: prepares the joke of the day for the board's next caller and ends
// with exit code 0 on every path, so the board never retries it. Arguments other than
// --version and --help are ignored.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "console.h"
#include "door.h"
#include "filenames.h"
#include "fileutil.h"
#include "headless.h"
#include "logstream.h"
#include "options.h"
#include "pick.h"
#include "screen.h"
#include "signals.h"
#include "terminal.h"

namespace {

// Runs the door; any failure the run itself did not catch ends at the general error exit.
DoorOutcome RunGuarded(bool onTerminal) {
  try {
    return RunDoor(onTerminal);
  } catch (const ConsoleEnded&) {
    throw;
  } catch (...) {
    GeneralErrorExit();
    return {DoorGeneralError, GeneralErrorReason("run", "", "unexpected failure")};
  }
}

// The board folder the door ran in, as its lines name it; empty when it cannot be known.
std::string BoardFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return {};
  const std::u8string name = folder.u8string();
  return std::string(name.begin(), name.end());
}

// Writes text to standard output as it stands.
void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// A line on standard error for whoever keeps the board's log (the journal, cron's mail, a
// file), naming the folder, so a log that several boards share tells them apart, and the
// time unless the journal stamps the line itself.
void Log(const std::string& text) {
  const std::string time = ErrorsGoToTheJournal() ? std::string() : LogTime(std::time(nullptr));
  std::fprintf(stderr, "%s\n", DoorLogLine(time, BoardFolder(), text).c_str());
  std::fflush(stderr);
}

// What a run on a terminal leaves below its screen once the terminal is given back: the
// general error's reason under the message, with where to look next, and a word when the
// screens did not fit the terminal.
std::string LastLines(const DoorOutcome& outcome) {
  std::string lines;
  if (!outcome.reason.empty()) {
    lines += DoorLogLine("", "", outcome.reason) + '\n';
    lines += DoorLogLine("", "", "GRINJOKE check in this folder says what to mend") + '\n';
  }
  const std::string clipped = ClippedScreenLine("GRINV101");
  if (!clipped.empty()) lines += clipped + '\n';
  return lines;
}

// Without a terminal nothing was drawn: the final screen goes to standard output as plain
// lines, so a normal run prints nothing and an error prints its three lines.
void WriteFinalScreen() {
  // A blank screen is blank in any encoding: the locale is only looked up for text.
  if (ScreenShowsNothing(TheScreen())) return;
  const std::string text = ScreenPlainText(TheScreen(), DetectTerminalMode().utf8);
  WriteOut(text + '\n');
}

// Leaves the final screen where the user can read it, and says why the run ended where it
// did: on the terminal below the screen, and in the log (standard error, when it leads
// anywhere but that terminal) the general error's reason and a pick mode file that could
// not be used.
void Finish(const DoorOutcome& outcome, bool onTerminal) {
  EndTraps();  // the run is over: a late signal changes nothing of how it ends
  if (onTerminal) {
    Present();
    RestoreTerminal(LastLines(outcome));
  } else {
    WriteFinalScreen();
  }
  if (onTerminal && ErrorsReachTheTerminal()) return;
  if (!outcome.reason.empty()) Log(outcome.reason);
  if (!onTerminal && !PickNotice().empty()) Log(Shown(PickNotice()));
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

// A signal cut the run short: it ends as a normal run does, the screen cleared and the
// terminal given back in its own colours. A terminal that is gone takes nothing more.
void EndOnSignal(bool onTerminal) {
  try {
    EndCutShort();
    Finish(DoorOutcome{}, onTerminal);
  } catch (...) {
    RestoreTerminal();
  }
}

constexpr const char* Help =
    "Usage: GRINV101\n"
    "Prepares the joke of the day in the current folder, the board's: copies the display\n"
    "screen GRINV101.CFG names to the output screen and writes a random joke into the\n"
    "companion .TXT file beside it. Exit status 0 always, so the board never retries it;\n"
    "with GRINBOX_ERROR_EXIT=1 in the environment (a service, never the board) the exit\n"
    "status is the error's number instead: 1 to 3, or 4 for the unknown error.\n"
    "See GRINV101(1).\n";

// With GRINBOX_ERROR_EXIT=1 the exit status is the number of the run's error, so a service
// manager can tell a failed run from a good one.
bool ErrorExitWanted() {
  const char* wanted = std::getenv("GRINBOX_ERROR_EXIT");
  return wanted != nullptr && std::strcmp(wanted, "1") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerStandardOption(argc, argv, "GRINV101", Help)) return 0;
  bool onTerminal = false;
  std::unique_ptr<ConsoleDevice> device = OpenDevice(onTerminal);
  if (!device) {
    WriteOut(GeneralErrorText());
    return ErrorExitWanted() ? DoorGeneralError : 0;
  }
  ConsoleAttach(*device);
  // An ending signal also stops a copy or a read at its next block, so it ends the door
  // within moments whatever the size of its files.
  SetFileStopFlag(EndSignalFlag());
  DoorOutcome outcome;
  try {
    // Headless, the status screen and the final wait are skipped: nobody can see them.
    outcome = RunGuarded(onTerminal);
    Finish(outcome, onTerminal);
  } catch (const ConsoleEnded&) {
    EndOnSignal(onTerminal);
  } catch (...) {
    RestoreTerminal();
  }
  return ErrorExitWanted() ? outcome.error : 0;
}
