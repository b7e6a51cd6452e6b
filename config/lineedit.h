// The one-row text editor behind every typed value of GRINCONF: the text fields of the
// main screen, the typed-name prompt of the pickers, and the question and answer of a joke.
#pragma once

#include <string>

enum class LineEnd { Enter, Esc };

// Edits text (the caller empties it first) typed on one row from startCol, in the colour in
// force, with the cursor shown by the caller. Codes 32-255 are typed; at most
// lastCol - startCol + 1 characters are kept, and a key beyond that is shown over lastCol
// without being kept. Backspace takes back the last character (nothing before startCol).
// Enter and ESC end the editing; every other key is ignored.
LineEnd EditLine(int row, int startCol, int lastCol, std::string& text);
