// The highlighter of the main menu, the help index and the screen lists: the chosen entry
// in yellow on cyan, the others in bright white on blue, moved by Up and Down.
#pragma once

#include "keys.h"

// Sets the colour of an entry: yellow on cyan when lit, bright white on blue otherwise.
void SetHighlightColour(bool lit);

// Paints entries 1 to count in turn: the colour of each is set, then paintEntry(position,
// lit) writes it.
template <typename PaintEntry>
void PaintHighlighter(int count, int lit, PaintEntry&& paintEntry) {
  for (int position = 1; position <= count; ++position) {
    SetHighlightColour(position == lit);
    paintEntry(position, position == lit);
  }
}

// The highlight after a key: Up one back, Down one on, each wrapping round at the end of
// the count entries; any other key leaves it where it is.
int MovedHighlight(int highlight, int count, const Key& key);
