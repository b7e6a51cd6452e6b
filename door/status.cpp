#include "status.h"

#include <string>

#include "WINDMAN.h"
#include "console.h"

namespace {

constexpr int FrameStyle = 4;
constexpr int ShadowCode = 9;
constexpr int TitleColour = 10;

// Draws one of the status screen's windows: style 4, 15 on 1, at once, light blue shade.
void DoorWindow(int top, int left, int bottom, int right, std::string_view title) {
  DrawWindow(top, left, bottom, right, FrameStyle, 15, 1, 0, ShadowCode, TitleColour, title, 0, 0);
}

// Prints a label and its value with no blank between them.
void PrintLabel(int row, std::string_view label, std::string_view value) {
  Locate(row, 6);
  std::string line(label);
  line += value;
  Print(line);
}

// A joke line as it fits its window. The window is only 74 columns wide; a longer line is
// cut at its right edge here, on the screen only (the companion file keeps it whole).
std::string_view FitWindow(std::string_view line) {
  return line.substr(0, JokeWindowWidth);
}

}  // namespace

void ShowDoorStatus(const Settings& settings) {
  DoorWindow(5, 5, 13, 50, "GrInBoX ver.1.01 by Quillfeather");
  DoorWindow(18, 5, 18, 78, "Question...");
  DoorWindow(22, 5, 22, 78, "Answer.....");
  SetColour(15, 1);
  PrintLabel(6, "BBS NAME:", settings.BbsName);
  PrintLabel(8, "SYSOP'S NAME:", settings.SysopName);
  PrintLabel(10, "JOKES DATABASE:", settings.JokeDatabase);
  PrintLabel(12, "RBO OUTPUT FILE:", settings.OutputScreen);
  // The total stands over the window's lower frame line, right behind its label.
  PrintLabel(14, "TOTAL JOKES:", "");
  SetColour(12, 1);
  Locate(14, 18);
  Print(FormatNumber(settings.TotalJokes));
  SetColour(15, 0);
  Locate(10, 53);
  Print("Scanning joke database...");
  Locate(11, 53);
  PrintLine("Picking Question & Answer.");
}

void ShowPickedNumber(double n) {
  Locate(13, 55);
  Print("Picked Joke no. " + FormatNumber(n));
}

void ShowJoke(std::string_view question, std::string_view answer) {
  SetColour(15, 1);
  Locate(18, 5);
  Print(FitWindow(question));
  Locate(22, 5);
  Print(FitWindow(answer));
}
