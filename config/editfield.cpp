// The text field editor of items 1 to 3: a new value typed in place behind the label.
#include <string>

#include "console.h"
#include "lineedit.h"
#include "settings.h"
#include "steps.h"

namespace {

// What tells the three text fields apart.
struct TextField {
  int row;
  const char* label;
  int startCol;
  int placeholderLength;  // also the blanks that clear the value area to column 50
};

constexpr TextField TextFields[] = {
    {6, "[1] BBS NAME:", 18, BbsNamePlaceholderLength},
    {8, "[2] JOKE DATABASE:", 23, JokeDatabasePlaceholderLength},
    {10, "[3] SYSOP'S NAME:", 22, SysopNamePlaceholderLength},
};

// The last column that takes a kept character, for all three fields.
constexpr int LastFieldCol = 49;

// The setting that an item edits.
std::string& FieldValue(Settings& settings, int item) {
  if (item == 1) return settings.BbsName;
  if (item == 2) return settings.JokeDatabase;
  return settings.SysopName;
}

}  // namespace

// Edits the text setting of CurrentItem; Enter keeps the typed value (the placeholder for an
// empty one), ESC keeps whatever was typed so far.
Step EditTextField(EditorState& state) {
  const int item = state.CurrentItem;
  if (item < 1 || item > 3) return Step::MenuLoop;
  const TextField& field = TextFields[item - 1];
  // The old value is gone from here on, whatever ends the editing.
  std::string& value = FieldValue(state.settings, item);
  value.clear();
  SetColour(15, 1);
  Locate(field.row, 5);
  PrintLine(field.label + std::string(static_cast<size_t>(field.placeholderLength), ' '));
  Locate(field.row, field.startCol);
  ShowCursor(true);
  if (EditLine(field.row, field.startCol, LastFieldCol, value) == LineEnd::Esc) {
    return Step::ShowMainScreen;
  }
  if (value.empty()) value = Placeholder(field.placeholderLength);
  return Step::RefreshMainScreen;
}
