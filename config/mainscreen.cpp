// The main screen of GRINCONF: the form in its title window, the title bar and the values.
#include <string>

#include "console.h"
#include "layout.h"
#include "settings.h"
#include "steps.h"
#include "video.h"

namespace {

// Writes a text at a row and column and ends its line.
void WriteLineAt(int row, int col, const std::string& text) {
  Locate(row, col);
  PrintLine(text);
}

// Writes a text at a row and column; the cursor stays behind it.
void WriteAt(int row, int col, const std::string& text) {
  Locate(row, col);
  Print(text);
}

// The title bar's two key hints on row 2.
void WriteKeyHints() {
  WriteLineAt(2, 2, "PRESS - F1 for help index.");
  WriteLineAt(
      2, 30,
      std::string("F10 to exit without saving. ") + '\x18' + ' ' + '\x19' + " Move highlighter.");
}

// Item 4: the template on row 12 and the output screen under it, or the fixed word "OUTPUT"
// while no template is chosen.
void WriteScreenNames(const Settings& settings) {
  WriteLineAt(12, 5, "[4] .RBO OUTPUT FILE:" + std::string(25, ' '));
  WriteLineAt(12, 5, "[4] .RBO OUTPUT FILE: " + settings.TemplateScreen + " TO");
  WriteLineAt(13, 26, std::string(24, ' '));
  if (settings.TemplateScreen == "NOTHING") {
    WriteAt(12, 38, "OUTPUT");
  } else {
    WriteAt(13, 27, settings.OutputScreen);
  }
}

// The joke total on row 20, its number in yellow.
void WriteTotal(const Settings& settings) {
  WriteAt(TotalRow, 5, "TOTAL JOKES:" + std::string(13, ' '));
  SetColour(14, 1);
  WriteAt(TotalRow, TotalCol, FormatNumber(settings.TotalJokes));
}

}  // namespace

// Clears the screen and draws the whole main screen.
Step ShowMainScreen(EditorState&) {
  Locate(1, 1);
  ShowCursor(false);
  SetHelpTrap(true);
  // F10 is in force from the first frame, so a help opened by F1 during this first drawing
  // can be left with F10 as from any screen.
  SetExitTrap(true);
  SetColour(15, 0);
  ClearScreen();
  SetColour(15, 1);
  return Step::ShowMainScreenFromWindows;
}

// Draws the windows and the divider over whatever the screen holds; the help viewer leaves
// through here after clearing the screen itself.
Step ShowMainScreenFromWindows(EditorState&) {
  OpenWindow(TitleWindowPlace, OpeningShadedLook, "GrInBoX ver.1.01 Config. by Quillfeather");
  OpenWindow(TitleBarPlace, TitleBarLook, "Extended Funtions...");
  SetColour(15, 1);
  WriteLineAt(14, 5, std::string(46, '\xC4'));
  SetColour(15, 1);
  // From the first drawing of the main screen on, F10 ends the program.
  SetExitTrap(true);
  SetHelpTrap(true);
  return Step::RefreshMainScreen;
}

// Rewrites the texts and values of the main screen in place.
Step RefreshMainScreen(EditorState& state) {
  const Settings& settings = state.settings;
  Locate(1, 1);
  ShowCursor(false);
  // Keys typed while the windows were drawn are lost; those typed from here on wait for the
  // main loop.
  FlushKeys();
  // Erases the template picker's list window wherever it was left.
  OpenWindow(ListWindowPlace, ListEraserLook, TemplateListTitle);
  SetColour(15, 1);
  WriteKeyHints();
  WriteLineAt(6, 5, "[1] BBS NAME:" + settings.BbsName);
  WriteLineAt(8, 5, "[2] JOKE DATABASE:" + settings.JokeDatabase);
  WriteLineAt(10, 5, "[3] SYSOP'S NAME:" + settings.SysopName);
  WriteScreenNames(settings);
  WriteLineAt(16, 5, "[5] ADD MORE JOKES");
  WriteLineAt(18, 5, "[6] UPDATE JOKE COUNT");
  WriteTotal(settings);
  return Step::MenuLoop;
}
