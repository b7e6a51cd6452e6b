// GRINCONF, the sysop's full-screen editor of GRINV101.CFG, the joke database and the
// display screens. It needs a terminal; arguments other than --version and --help and the
// environment are not used.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "console.h"
#include "options.h"
#include "steps.h"
#include "terminal.h"

namespace {

// Prints a message on standard error, with its line end.
void Complain(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
}

// Ends as F10 does after a signal or a hang-up: the message on the screen, nothing written.
// A terminal that is gone may refuse even that; the program ends all the same.
void QuitAfterSignal(EditorState& state) {
  try {
    QuitWithoutSaving(state);
    Present();
  } catch (...) {
  }
}

// What the editor leaves below its last screen: a word when the screens did not fit.
std::string LastLines() {
  const std::string clipped = ClippedScreenLine("GRINCONF");
  return clipped.empty() ? clipped : clipped + '\n';
}

constexpr const char* Help =
    "Usage: GRINCONF\n"
    "The sysop's full-screen editor of the board's GRINV101.CFG, joke database and display\n"
    "screens, in the current folder. It needs an interactive terminal of 80x25 or more.\n"
    "ESC saves and ends, F10 ends without saving, F1 shows the help. See GRINCONF(1).\n";

}  // namespace

// Checks the terminal and the settings file, then runs the editor and gives the terminal back.
int main(int argc, char** argv) {
  if (AnswerStandardOption(argc, argv, "GRINCONF", Help)) return 0;
  if (!HasInteractiveTerminal()) {
    Complain("GRINCONF needs an interactive terminal.");
    return 1;
  }
  EditorState state;
  std::string reason;
  // Checked before the terminal is touched, so a bad settings file draws nothing.
  if (!LoadSettings(state, reason)) {
    Complain(std::string(SettingsFileName) + " is incomplete or unreadable: " + reason);
    return 1;
  }
  std::unique_ptr<ConsoleDevice> terminal = OpenTerminal(true);
  if (!terminal) {
    Complain("GRINCONF needs an interactive terminal.");
    return 1;
  }
  ConsoleAttach(*terminal);
  try {
    PrepareEditorScreen(state);
    RunEditor(state, Step::ShowMainScreen);
    Present();
  } catch (const ConsoleEnded& ended) {
    QuitAfterSignal(state);
    RestoreTerminal(LastLines());
    return ended.exitStatus;
  } catch (const std::exception& failure) {
    RestoreTerminal(LastLines());
    Complain(std::string("GRINCONF stopped: ") + failure.what());
    return 1;
  }
  RestoreTerminal(LastLines());
  return state.exitStatus;
}
