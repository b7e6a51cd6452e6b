// The one-row editor shared by the text fields, the pickers' prompt and the joke lines.
#include "lineedit.h"

#include "console.h"

namespace {

// Writes one character at a row and column; the cursor ends behind it.
void PutTypedChar(int row, int col, uint8_t ch) {
  const char c = static_cast<char>(ch);
  Locate(row, col);
  Print(std::string_view(&c, 1));
}

}  // namespace

// Reads keys until Enter or ESC, typing them into the text on one row.
LineEnd EditLine(int row, int startCol, int lastCol, std::string& text) {
  // The input column is where the next character goes; the screen cursor stays on it.
  int inputCol = startCol + static_cast<int>(text.size());
  Locate(row, inputCol);
  for (;;) {
    const Key key = WaitKey();
    if (key == KeyEsc) return LineEnd::Esc;
    if (!key.IsExtended() && key.ch >= 32) {
      if (inputCol > lastCol) {
        // Full: the key shows over the last column but is not kept.
        inputCol = lastCol;
        PutTypedChar(row, inputCol, key.ch);
      } else {
        PutTypedChar(row, inputCol, key.ch);
        text.push_back(static_cast<char>(key.ch));
      }
      ++inputCol;
    } else if (key == KeyBackspace) {
      inputCol = CursorCol() - 1;
      if (inputCol < startCol) {
        inputCol = startCol;
        continue;
      }
      PutTypedChar(row, inputCol, ' ');
      Locate(row, inputCol);
      if (!text.empty()) text.pop_back();
    } else if (key == KeyEnter) {
      return LineEnd::Enter;
    }
  }
}
