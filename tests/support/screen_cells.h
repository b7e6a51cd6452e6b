// Reading TheScreen() back in tests: the glyphs and attribute letters of part of a row.
#pragma once

#include <string>

// The glyphs of a row from one column to another (1-based, inclusive), as UTF-8.
std::string Cells(int row, int from, int to);

// The characters of a row from one column to another (1-based, inclusive), as CP437 bytes.
std::string CellBytes(int row, int from, int to);

// The golden-test letters of a row's attributes from one column to another (1-based,
// inclusive).
std::string Attrs(int row, int from, int to);

// A glyph repeated, for rows of frame or shade characters.
std::string Repeat(const std::string& glyph, int times);

// Fills every cell with one character in attribute 7, so writes and their absence show.
void FillScreen(char ch);
