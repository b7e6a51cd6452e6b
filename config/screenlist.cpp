// The list window's highlighter, the typed-name prompt of item 4 and the choice of the two.
#include "screenlist.h"

#include "console.h"
#include "highlighter.h"
#include "layout.h"
#include "lineedit.h"

namespace {

constexpr int ListCol = ListWindowPlace.left;

// Prints every entry on its row, the one at the highlight position as its yellow-on-cyan bar.
void DrawEntries(std::span<const ScreenEntry> entries, int highlight) {
  PaintHighlighter(static_cast<int>(entries.size()), highlight, [&](int position, bool lit) {
    const ScreenEntry& entry = entries[static_cast<size_t>(position - 1)];
    Locate(ListWindowPlace.top + position - 1, ListCol);
    PrintLine(lit ? entry.highlighted : entry.plain);
  });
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
    if (key == KeyEnter) {
      SetColour(15, 1);
      return highlight;
    }
    highlight = MovedHighlight(highlight, count, key);
  }
}

// Lets the sysop type a screen name of his own in a one-row window.
std::optional<std::string> OtherNamePrompt(std::string_view title, Settings& settings) {
  std::string name;
  const WindowPlace& place = NamePromptPlace;
  OpenWindow(place, OpeningGreyShadowLook, title);
  Locate(place.top, place.left);
  ShowCursor(true);
  if (EditLine(place.top, place.left, place.right, name) == LineEnd::Esc) {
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

// Opens the list window and runs its list; the last entry opens the typed-name prompt.
std::optional<std::string> ChooseScreenName(const ScreenChoice& choice, Settings& settings) {
  OpenWindow(ListWindowPlace, OpeningShadedLook, choice.listTitle);
  const int position = ScreenList(choice.entries);
  if (position == 0) return std::nullopt;
  if (position < static_cast<int>(choice.entries.size())) {
    return std::string(choice.entries[static_cast<size_t>(position - 1)].plain);
  }
  return OtherNamePrompt(choice.promptTitle, settings);
}
