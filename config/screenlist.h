// The two pieces both steps of item 4 share: the list window of screen names with its
// highlighter, and the prompt in which the sysop types a name of his own.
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
