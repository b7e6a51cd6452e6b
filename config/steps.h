// GRINCONF is a set of screens that hand control on and never return: each screen is a
// step that names its successor, and RunEditor runs them one after the other, so opening
// the help any number of times grows nothing.
#pragma once

#include <cstdint>
#include <string>

#include "settings.h"

// Every step, once: the Step names, the routines' declarations and the step loop's dispatch
// are all made from this list, so a new screen is one line here and its routine.
#define GRINCONF_STEPS(STEP)                                                     \
  STEP(ShowMainScreen)            /* clears and draws the whole main screen */   \
  STEP(ShowMainScreenFromWindows) /* the help's exit: from its window drawing */ \
  STEP(RefreshMainScreen)         /* texts and values only */                    \
  STEP(MenuLoop)                                                                 \
  STEP(EditTextField) /* on CurrentItem 1, 2 or 3 */                             \
  STEP(TemplatePicker)                                                           \
  STEP(OutputPicker)                                                             \
  STEP(AddJokes)                                                                 \
  STEP(UpdateJokeCount)                                                          \
  STEP(HelpIndex)                                                                \
  STEP(SaveAndExit)                                                              \
  STEP(QuitWithoutSaving)

// Each step by name, and End, where the loop stops.
enum class Step {
#define GRINCONF_STEP_NAME(name) name,
  GRINCONF_STEPS(GRINCONF_STEP_NAME)  // the steps in the list's order
#undef GRINCONF_STEP_NAME
  End,
};

// How a file looked: enough to tell, later, that it was changed meanwhile.
struct FileLook {
  bool there = false;
  int64_t size = 0;
  int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  uint64_t device = 0, inode = 0;
  bool operator==(const FileLook&) const = default;
};

// The program-wide state of one run.
struct EditorState {
  Settings settings;
  // The settings as GRINV101.CFG held them at start (or the defaults): the save writes only
  // the fields the sysop changed over what the file holds by then.
  Settings loaded;
  // The database as it was when the sysop last counted it (item 6): its name and how it
  // looked then. A save whose total is that count counts again when the file changed since.
  std::string counted;
  FileLook countedLook;
  int CurrentItem = 1;  // the highlighted main-menu item, 1 to 6
  int exitStatus = 0;   // the program's exit status once Step::End is reached
};

// Runs the steps from the first one until Step::End; a taken F1 trap continues with the
// help index, a taken F10 trap with QuitWithoutSaving.
void RunEditor(EditorState& state, Step first);

// The editor's save of GRINV101.CFG (SaveEditedSettings), with a total that is never older
// than the database: a total the sysop counted is counted again, under the database's lock,
// when the database changed since. 0 or a DosError.
int SaveEditorSettings(const EditorState& state);

// Start-up: the settings of GRINV101.CFG, or the defaults when there is no such file. False,
// with reason set, when the file exists but cannot be read to its sixth line.
bool LoadSettings(EditorState& state, std::string& reason);
// Start-up: the screen cleared to black, the colour 15 on 1, the cursor hidden at 1,1, and
// CurrentItem 1; ShowMainScreen follows.
void PrepareEditorScreen(EditorState& state);

// The steps, one per screen (mainscreen.cpp, menu.cpp, editfield.cpp, pickers.cpp,
// jokes.cpp, help.cpp), each returning the step that follows it.
#define GRINCONF_STEP_ROUTINE(name) Step name(EditorState& state);
GRINCONF_STEPS(GRINCONF_STEP_ROUTINE)
#undef GRINCONF_STEP_ROUTINE
