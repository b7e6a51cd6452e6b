// Item 4 of the main menu: the template screen the door copies, then the output screen
// name it copies to, each from a fixed list or typed in.
#include <array>
#include <string>

#include "console.h"
#include "layout.h"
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

constexpr ScreenChoice TemplateChoice{TemplateListTitle, TemplateEntries,
                                      "Specify other .RBO input"};
constexpr ScreenChoice OutputChoice{"Dest. RBO", OutputEntries, "Specify other .RBO output"};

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
  Locate(StatusRow, 1);
  Print(std::string(79, ' '));
  SetColour(15, 1);
  const auto name = ChooseScreenName(TemplateChoice, state.settings);
  if (!name) return Step::ShowMainScreen;
  state.settings.TemplateScreen = *name;
  return Step::OutputPicker;
}

// Chooses the output screen name; every way out goes back to the main screen.
Step OutputPicker(EditorState& state) {
  const auto name = ChooseScreenName(OutputChoice, state.settings);
  if (name) state.settings.OutputScreen = *name;
  return Step::ShowMainScreen;
}
