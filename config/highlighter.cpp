// The highlighter's colours and movement.
#include "highlighter.h"

#include "console.h"

// Yellow on cyan for the lit entry, bright white on blue for the rest.
void SetHighlightColour(bool lit) {
  if (lit) {
    SetColour(14, 3);
  } else {
    SetColour(15, 1);
  }
}

// Up and Down with wrap; every other key keeps the highlight.
int MovedHighlight(int highlight, int count, const Key& key) {
  if (key == KeyUp) return highlight <= 1 ? count : highlight - 1;
  if (key == KeyDown) return highlight >= count ? 1 : highlight + 1;
  return highlight;
}
