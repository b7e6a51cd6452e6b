// The main loop of GRINCONF, its status help line, and the two ways the program ends.
#include <algorithm>
#include <string>

#include "console.h"
#include "doserror.h"
#include "highlighter.h"
#include "layout.h"
#include "settings.h"
#include "steps.h"

namespace {

// One main-menu item: its row, the label the highlighter paints, its status help text and
// the command that Enter starts.
struct MenuItem {
  int row;
  const char* label;
  const char* help;
  Step command;
};

constexpr MenuItem MenuItems[] = {
    {6, "[1] BBS NAME", "HELP: Define your BBS name for .RBO grafix screens.", Step::EditTextField},
    {8, "[2] JOKE DATABASE", "HELP: Standard ASCII file holding your Question & Answer jokes.",
     Step::EditTextField},
    {10, "[3] SYSOP'S NAME", "HELP: Name of Sysop running the BBS as defined above in number [1].",
     Step::EditTextField},
    {12, "[4] .RBO OUTPUT FILE", "HELP: Select a desired GrInBoX .RBO, for display to the user's.",
     Step::TemplatePicker},
    {16, "[5] ADD MORE JOKES",
     "HELP: Add your own jokes to the database, defined above in number [2].", Step::AddJokes},
    {18, "[6] UPDATE JOKE COUNT",
     "HELP: Select this after additions or deletions to the GrInBoX joke database.",
     Step::UpdateJokeCount},
};

constexpr int MenuItemCount = 6;
constexpr int StatusHelpLength = 78;
// The short pause before the program ends, in microseconds.
constexpr int64_t ExitPauseMicros = 5000;

// The table entry of an item number.
const MenuItem& ItemOf(int item) {
  return MenuItems[std::clamp(item, 1, MenuItemCount) - 1];
}

// Paints every item label, the current one in yellow on cyan.
void PaintItemLabels(int current) {
  PaintHighlighter(MenuItemCount, current, [](int item, bool) {
    Locate(ItemOf(item).row, 5);
    Print(ItemOf(item).label);
  });
}

// The last screen of the program: grey on black, the message on row 1, drawn once as it
// stays on the terminal after the end.
void ShowExitMessage(const std::string& message) {
  BeginFinalScreen();
  SetColour(7, 0);
  ClearScreen();
  Locate(1, 1);
  PrintLine(message);
}

// Writes the status help line of CurrentItem on row 24 and arms the F1 help trap.
void ShowItemHelp(const EditorState& state) {
  std::string help = ItemOf(state.CurrentItem).help;
  help.resize(StatusHelpLength, ' ');
  SetColour(15, 1);
  Locate(StatusRow, 1);
  Print(help);
  SetHelpTrap(true);
}

}  // namespace

// Paints the highlighter, waits for one key and names what follows it.
Step MenuLoop(EditorState& state) {
  PaintItemLabels(state.CurrentItem);
  // The status line is written once per wait; the wait blocks with the help trap on.
  ShowItemHelp(state);
  const Key key = WaitKey();
  if (key == KeyEsc) return Step::SaveAndExit;
  if (key == KeyEnter) return ItemOf(state.CurrentItem).command;
  state.CurrentItem = MovedHighlight(state.CurrentItem, MenuItemCount, key);
  return Step::MenuLoop;
}

// Writes the sysop's changes into GRINV101.CFG and ends; a file that could not be written is said
// so, never shown as saved, and ends the program with status 1.
Step SaveAndExit(EditorState& state) {
  EndTraps();
  const int error = SaveEditorSettings(state);
  if (error == DosOk) {
    ShowExitMessage("Configuration saved!");
    state.exitStatus = 0;
  } else {
    ShowExitMessage("Configuration * NOT * saved!");
    PrintLine(std::string(SettingsFileName) + " could not be written: " + DosErrorText(error));
    state.exitStatus = 1;
  }
  Delay(ExitPauseMicros);
  return Step::End;
}

// Ends without writing anything; GRINV101.CFG stays as it was.
Step QuitWithoutSaving(EditorState& state) {
  EndTraps();
  ShowExitMessage("Configuration * NOT * saved!");
  state.exitStatus = 0;
  Delay(ExitPauseMicros);
  return Step::End;
}
