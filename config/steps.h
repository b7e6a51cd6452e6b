// GRINCONF is a set of screens that hand control on and never return: each screen is a
// step that names its successor, and RunEditor runs them one after the other, so opening
// the help any number of times grows nothing.
#pragma once

#include <string>

#include "settings.h"

enum class Step {
  ShowMainScreen,             // clears and draws the whole main screen
  ShowMainScreenFromWindows,  // the help's exit: ShowMainScreen from its window drawing
  RefreshMainScreen,          // texts and values only
  MenuLoop,
  EditTextField,  // on CurrentItem 1, 2 or 3
  TemplatePicker,
  OutputPicker,
  AddJokes,
  UpdateJokeCount,
  HelpIndex,
  SaveAndExit,
  QuitWithoutSaving,
  End,
};

// The program-wide state of one run.
struct EditorState {
  Settings settings;
  int CurrentItem = 1;  // the highlighted main-menu item, 1 to 6
  int exitStatus = 0;   // the program's exit status once Step::End is reached
};

// Runs the steps from the first one until Step::End; a taken F1 trap continues with the
// help index, a taken F10 trap with QuitWithoutSaving.
void RunEditor(EditorState& state, Step first);

// Start-up: the settings of GRINV101.CFG, or the defaults when there is no such file. False,
// with reason set, when the file exists but cannot be read to its sixth line.
bool LoadSettings(EditorState& state, std::string& reason);
// Start-up: the screen cleared to black, the colour 15 on 1, the cursor hidden at 1,1, and
// CurrentItem 1; ShowMainScreen follows.
void PrepareEditorScreen(EditorState& state);

// The steps, one per screen (mainscreen.cpp, menu.cpp, editfield.cpp, pickers.cpp,
// jokes.cpp, help.cpp).
Step ShowMainScreen(EditorState& state);
Step ShowMainScreenFromWindows(EditorState& state);
Step RefreshMainScreen(EditorState& state);
Step MenuLoop(EditorState& state);
Step EditTextField(EditorState& state);
Step TemplatePicker(EditorState& state);
Step OutputPicker(EditorState& state);
Step AddJokes(EditorState& state);
Step UpdateJokeCount(EditorState& state);
Step HelpIndex(EditorState& state);
Step SaveAndExit(EditorState& state);
Step QuitWithoutSaving(EditorState& state);
