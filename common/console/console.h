// The text-console services the programs are written against: ordinary text output at the
// cursor, keys and the two hot-key traps, timed waits, the clock and the random generator.
// Everything that touches the outside world goes through one ConsoleDevice: the real
// terminal (terminal.h), the headless door, or a scripted device in the tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "device.h"
#include "keys.h"
#include "screen.h"

// The hot-key traps (F1 help, F10 exit), and the exception that unwinds a screen when one
// is taken. A taken trap surfaces at the next console call.
enum class Trap { Help, Exit };
struct TrapTaken {
  Trap trap;
};
// Thrown by the next console call when a signal asked the program to end, or when input
// ended. exitStatus is 128 + the signal number, or 1 when input ended.
struct ConsoleEnded {
  int exitStatus;
  std::string reason;
};

// Attaches the device all console calls use, and resets the console state (no traps, empty
// key queue, screen left as it is). The device must outlive its use.
void ConsoleAttach(ConsoleDevice& device);
ConsoleDevice& TheConsoleDevice();

// Ordinary text output, at the cursor in the current colour.
void SetColour(int fg, int bg);  // fg 0-31 (16-31 blink), bg 0-7: the attribute of MakeAttr
void ClearScreen();              // every cell blank in the current colour; cursor to 1,1
void Locate(int row, int col);   // moves the cursor (1-based)
void ShowCursor(bool visible);
// Writes the text from the cursor, advancing it; past column 80 the text wraps to the next
// row, and a row past 25 scrolls the screen up one row (the new row blank in the current
// colour). The text's bytes are CP437 characters, every code shown as its glyph.
void Print(std::string_view text);
// Print, then the line end: the cursor goes to column 1 of the next row (scrolling at 25).
void PrintLine(std::string_view text);
int CursorRow();
int CursorCol();

// Keys. Every call that waits presents the grid first.
std::optional<Key> PollKey();  // the next pending key, without waiting
Key WaitKey();                 // waits as long as it takes for a key (blocks, no spinning)
// Waits the given seconds or until a key is pressed; true when a key ended it. The key
// stays pending.
bool WaitSecondsOrKey(double seconds);
void DiscardKeys();  // throws away every pending key (FlushKeys is built on it)
// Presents, then waits the given microseconds; keys arriving meanwhile stay pending (or
// are taken by a trap).
void Delay(int64_t micros);

// Presents the grid now.
void Present();
// The program's final screen begins (its exit message, or the cleared screen it ends on):
// from now on the grid is shown as the program leaves it on the terminal, in the terminal's
// own colours, so that screen is drawn once and not first in the PC's colours.
void BeginFinalScreen();
// For long busy work (counting lines): takes keys for the traps and signals, and presents
// the grid at most about 30 times a second. Cheap enough to call per block of work.
void ConsoleTick();

// Traps. While a trap is on, its key is taken from the key stream instead of delivered.
void SetHelpTrap(bool on);
void SetExitTrap(bool on);
bool HelpTrapOn();
bool ExitTrapOn();
// An exit has begun: from now on no trap acts, whatever its switch says.
void EndTraps();

// Clock and random numbers.
double Timer();          // seconds since midnight, universal time, sub-second resolution
int64_t ClockSeconds();  // the wall clock: seconds since 1 January 1970, universal time
void Randomize(uint64_t seed);
double Rnd();  // uniform in [0, 1), from the splitmix64 sequence Randomize seeds
