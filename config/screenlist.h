// What both steps of item 4 share: the list window of screen names with its highlighter,
// the prompt in which the sysop types a name of his own, and the choice between the two.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings.h"

// One entry of a list: its text, and the text its highlight bar covers (the same, or one
// blank shorter for the output list's last entry).
struct ScreenEntry {
  std::string_view plain;
  std::string_view highlighted;
};

// Runs the highlighter over a list window the caller has just drawn: entry i on row 4 + i
// from column 58, opening on entry 1, Up and Down wrapping. The chosen position (1-based)
// after Enter, with the colour set to 15 on 1; 0 after ESC.
int ScreenList(std::span<const ScreenEntry> entries);

// Opens the typed-name prompt with its title and lets the sysop type a name. The accepted
// name (".RBO" appended when it holds no "." at all) after Enter on a non-empty name;
// nothing after ESC, and nothing after Enter on an empty name, which also clears the
// selection (TemplateScreen "NOTHING", OutputScreen empty).
std::optional<std::string> OtherNamePrompt(std::string_view title, Settings& settings);

// One of the two choices of item 4: a list window's title and entries, whose last entry
// opens the typed-name prompt with its title.
struct ScreenChoice {
  std::string_view listTitle;
  std::span<const ScreenEntry> entries;
  std::string_view promptTitle;
};

// Opens the list window over whatever is there and lets the sysop choose an entry or type
// a name. The chosen entry's text or the accepted typed name; nothing after ESC in the list
// or the prompt, or after an empty typed name (see OtherNamePrompt).
std::optional<std::string> ChooseScreenName(const ScreenChoice& choice, Settings& settings);
