// The looks and places of GRINCONF's windows, and the screen positions several screens
// share, so a window reads by what it is rather than by thirteen numbers.
#pragma once

#include <string_view>

// How a window is drawn: its frame style, colours, opening and shadow.
struct WindowLook {
  int frameStyle;
  int fg;
  int bg;
  int explodeDelay;  // 0 at once; otherwise it opens from its centre
  int shadowCode;
  int titleColour;
};

// Every window of GRINCONF has the frame of style 4; the drawn ones are 15 on 1 with the
// title in light green, and a window is removed by drawing it again in black.
constexpr WindowLook OpeningShadedLook{4, 15, 1, 41, 9, 10};       // title window, screen lists
constexpr WindowLook OpeningGreyShadowLook{4, 15, 1, 41, -2, 10};  // help, prompts, joke lines
constexpr WindowLook TitleBarLook{4, 15, 1, 0, 0, 10};
constexpr WindowLook NoticeLook{4, 15, 1, 0, 9, 10};
constexpr WindowLook NoticeEraserLook{4, 0, 0, 0, -1, 0};
constexpr WindowLook ListEraserLook{4, 0, 0, 21, -1, 0};  // opens, so it takes visible time

// A window's interior; the frame lies one cell outside it.
struct WindowPlace {
  int top;
  int left;
  int bottom;
  int right;
};

constexpr WindowPlace TitleWindowPlace{6, 5, 20, 50};
constexpr WindowPlace TitleBarPlace{2, 2, 2, 78};
constexpr WindowPlace ListWindowPlace{5, 58, 15, 73};  // both screen lists, and its eraser
constexpr WindowPlace NamePromptPlace{13, 8, 13, 35};
constexpr WindowPlace HelpWindowPlace{2, 2, 15, 77};
constexpr WindowPlace JokeLinePlace{10, 2, 10, 60};
constexpr WindowPlace NoticePlace{15, 56, 15, 79};

// The template list's title, which its eraser on the main screen carries too.
constexpr std::string_view TemplateListTitle = "GrInBoX RBO's";

// Where the joke total's number stands on the main screen, and the running count over it.
constexpr int TotalRow = 20;
constexpr int TotalCol = 18;

// The status help line of the main loop.
constexpr int StatusRow = 24;

// Draws a window of a look at a place, with its title, on page 0 without snow checks.
void OpenWindow(const WindowPlace& place, const WindowLook& look, std::string_view title);
