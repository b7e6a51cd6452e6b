// The door's status screen: the settings it works with, the picked number and the joke.
#pragma once

#include <string_view>

#include "settings.h"

// Draws the status title, question and answer windows, then prints the settings, the joke
// total and the two progress lines. Leaves the text colour at 15 on 0.
void ShowDoorStatus(const Settings& settings);
// Prints the picked joke number to the right of the status title window, in the colour in
// force.
void ShowPickedNumber(double n);
// Prints the question and the answer at the start of their windows in 15 on 1.
void ShowJoke(std::string_view question, std::string_view answer);

// The interior width of the question and answer windows.
constexpr int JokeWindowWidth = 74;
