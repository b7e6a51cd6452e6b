// The list window's highlighter and the typed-name prompt of item 4.
#include "screenlist.h"

#include "WINDMAN.h"
#include "console.h"
#include "lineedit.h"

namespace {

constexpr int ListCol = 58;
constexpr int PromptRow = 13;
constexpr int PromptFirstCol = 8;
constexpr int PromptLastCol = 35;

// Prints every entry on its row, the one at the highlight position as its yellow-on-cyan bar.
void DrawEntries(std::span<const ScreenEntry> entries, int highlight) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const int position = static_cast<int>(i) + 1;
    const bool lit = position == highlight;
    if (lit) {
      SetColour(14, 3);
    } else {
      SetColour(15, 1);
    }
    Locate(4 + position, ListCol);
    PrintLine(lit ? entries[i].highlighted : entries[i].plain);
  }
}

}  // namespace

// Moves the highlighter until Enter chooses an entry or ESC leaves the list.
int ScreenList(std::span<const ScreenEntry> entries) {
  const int count = static_cast<int>(entries.size());
  int highlight = 1;
  for (;;) {
    DrawEntries(entries, highlight);
    const Key key = WaitKey();
    if (key == KeyEsc) return 0;
    if (key == KeyUp) {
      highlight = highlight <= 1 ? count : highlight - 1;
    } else if (key == KeyDown) {
      highlight = highlight >= count ? 1 : highlight + 1;
    } else if (key == KeyEnter) {
      SetColour(15, 1);
      return highlight;
    }
  }
}

// Lets the sysop type a screen name of his own in a one-row window.
std::optional<std::string> OtherNamePrompt(std::string_view title, Settings& settings) {
  std::string name;
  DrawWindow(PromptRow, PromptFirstCol, PromptRow, PromptLastCol, 4, 15, 1, 41, -2, 10, title, 0,
             0);
  Locate(PromptRow, PromptFirstCol);
  ShowCursor(true);
  if (EditLine(PromptRow, PromptFirstCol, PromptLastCol, name) == LineEnd::Esc) {
    return std::nullopt;
  }
  if (name.empty()) {
    // An empty name undoes the whole selection, whichever of the two prompts is open.
    settings.TemplateScreen = "NOTHING";
    settings.OutputScreen.clear();
    return std::nullopt;
  }
  if (name.find('.') == std::string::npos) name += ".RBO";
  return name;
}
