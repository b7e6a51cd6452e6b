// The step loop of GRINCONF and its start-up steps.
#include <string>

#include "console.h"
#include "fileutil.h"
#include "settings.h"
#include "steps.h"

namespace {

// Runs one step and names the next.
Step RunStep(EditorState& state, Step step) {
  switch (step) {
#define GRINCONF_STEP_CASE(name) \
  case Step::name:               \
    return name(state);
    GRINCONF_STEPS(GRINCONF_STEP_CASE)
#undef GRINCONF_STEP_CASE
    case Step::End:
      break;
  }
  return Step::End;
}

}  // namespace

// Runs the steps until the end; a taken trap starts its screen instead of the next step.
void RunEditor(EditorState& state, Step first) {
  Step step = first;
  while (step != Step::End) {
    try {
      step = RunStep(state, step);
    } catch (const TrapTaken& taken) {
      // The interrupted screen is abandoned; nothing of it is resumed.
      step = taken.trap == Trap::Help ? Step::HelpIndex : Step::QuitWithoutSaving;
    }
  }
}

// Start-up: the settings file, or the defaults.
bool LoadSettings(EditorState& state, std::string& reason) {
  // Only a missing file means the defaults; one that is there but cannot be read is an
  // error, so the sysop's settings are never overwritten with placeholders.
  if (ProbeFile(SettingsFileName) == FileState::Missing) {
    state.settings = state.loaded = DefaultSettings();
    return true;
  }
  const SettingsRead read = ReadSettings(SettingsFileName, state.settings);
  if (!read.ok()) {
    reason = read.reason;
    return false;
  }
  state.loaded = state.settings;
  return true;
}

// Start-up: the screen and CurrentItem as the main screen expects them.
void PrepareEditorScreen(EditorState& state) {
  SetColour(15, 0);
  ClearScreen();
  SetColour(15, 1);
  Locate(1, 1);
  ShowCursor(false);
  state.CurrentItem = 1;
}
