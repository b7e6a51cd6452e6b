// Item 4 of the main menu: the template screen the door copies, then the output screen
// name it copies to, each from a fixed list or typed in.
#include <array>
#include <string>

#include "WINDMAN.h"
#include "console.h"
#include "screenlist.h"
#include "steps.h"

namespace {

// The two supplied template screens, then the entry that opens the prompt.
constexpr std::array<ScreenEntry, 3> TemplateEntries{{
    {"GRINSC01.RBO", "GRINSC01.RBO"},
    {"GRINSC02.RBO", "GRINSC02.RBO"},
    {" - OTHER - ", " - OTHER - "},
}};

// The board's nine screen names, then the prompt's entry, whose highlight bar has no
// trailing blank and so ends one column before its plain text.
constexpr std::array<ScreenEntry, 10> OutputEntries{{
    {"LOGON.RBO", "LOGON.RBO"},
    {"LOGOFF.RBO", "LOGOFF.RBO"},
    {"NEWS.RBO", "NEWS.RBO"},
    {"WELCOME.RBO", "WELCOME.RBO"},
    {"WELCOMEF.RBO", "WELCOMEF.RBO"},
    {"FIRST_2.RBO", "FIRST_2.RBO"},
    {"FIRST_5.RBO", "FIRST_5.RBO"},
    {"NEWUSER.RBO", "NEWUSER.RBO"},
    {"VIP.RBO", "VIP.RBO"},
    {" - OTHER - ", " - OTHER -"},
}};

// Draws a list window at the right of the screen, over whatever is there.
void OpenListWindow(std::string_view title) {
  DrawWindow(5, 58, 15, 73, 4, 15, 1, 41, 9, 10, title, 0, 0);
}

}  // namespace

// Chooses the template screen; a stored template leads on to the output screen list.
Step TemplatePicker(EditorState& state) {
  // F1 is an ordinary key from here until the main screen is drawn again; F10 still quits.
  SetHelpTrap(false);
  SetColour(15, 1);
  Locate(12, 5);
  Print("[4] .RBO OUTPUT FILE");
  Locate(1, 1);
  ShowCursor(false);
  SetColour(0, 0);
  Locate(24, 1);
  Print(std::string(79, ' '));
  SetColour(15, 1);
  OpenListWindow("GrInBoX RBO's");
  const int position = ScreenList(TemplateEntries);
  if (position == 0) return Step::ShowMainScreen;
  if (position < static_cast<int>(TemplateEntries.size())) {
    state.settings.TemplateScreen = std::string(TemplateEntries[position - 1].plain);
    return Step::OutputPicker;
  }
  const auto name = OtherNamePrompt("Specify other .RBO input", state.settings);
  if (!name) return Step::ShowMainScreen;
  state.settings.TemplateScreen = *name;
  return Step::OutputPicker;
}

// Chooses the output screen name; every way out goes back to the main screen.
Step OutputPicker(EditorState& state) {
  OpenListWindow("Dest. RBO");
  const int position = ScreenList(OutputEntries);
  if (position == 0) return Step::ShowMainScreen;
  if (position < static_cast<int>(OutputEntries.size())) {
    state.settings.OutputScreen = std::string(OutputEntries[position - 1].plain);
    return Step::ShowMainScreen;
  }
  const auto name = OtherNamePrompt("Specify other .RBO output", state.settings);
  if (name) state.settings.OutputScreen = *name;
  return Step::ShowMainScreen;
}
