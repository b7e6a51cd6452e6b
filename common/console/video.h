// Colour attributes, direct writes into the text screen, attribute shadows, retrace-timed
// delays and keyboard flushing, on the cell grid of screen.h.
#pragma once

#include <string_view>

#include "screen.h"  // MakeAttr, the rule of the attribute byte

// Writes the text's characters with one attribute from the row and column on, straight into
// the grid: the cursor and the text colour stay as they are; no clipping (text runs on into
// the next row, columns 0 and below land in the row above); cells outside the page dropped.
void PutText(std::string_view text, int row, int col, int attr, int page, int noSnow);
// Sets only the attributes of a rectangle (rows of 80 cells), characters kept.
void FillAttr(int top, int left, int bottom, int right, int attr, int page, int noSnow);
// Waits (n + 1) x 25 horizontal retraces of a VGA display (about 0.79 ms per unit), the grid
// presented first; n = 0 returns at once.
void RetraceDelay(int n);
// Throws away every pending keystroke.
void FlushKeys();
