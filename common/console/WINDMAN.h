// The window drawing of both programs.
#pragma once

#include <string_view>

// Draws a framed, filled window around the interior (top, left)-(bottom, right), with its
// bracketed title and shadow, at once (explodeDelay 0) or opening from its centre.
void DrawWindow(int top, int left, int bottom, int right, int frameStyle, int fg, int bg,
                int explodeDelay, int shadowCode, int titleColour, std::string_view title, int page,
                int noSnow);
