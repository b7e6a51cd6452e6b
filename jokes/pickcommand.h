// GRINJOKE pick: the board's pick mode shown, chosen, and its next joke previewed.
#pragma once

#include <string>
#include <vector>

// With no argument prints the mode; with one (cycle, daily, random) makes it the board's
// mode; next prints the joke the door would show next without taking it. The exit status.
int PickCommand(const std::vector<std::string>& arguments, bool next);
