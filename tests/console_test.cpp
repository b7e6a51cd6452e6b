/*
 * Drives the console's printing, keys, waits and traps against a ScriptedConsole, a device with
 * scripted keys and a simulated clock, so times can be compared exactly without real waiting.
 * Constructing one attaches it and resets the shared trap and queue state left by the test before.
 * Keys go from the device into the console's queue, where PollKey and WaitKey take them; a trapped
 * key surfaces as TrapTaken instead, and a signal or the end of input as ConsoleEnded. EndTraps
 * switches those exceptions off. Further tests cover the scripted device itself, the timer and the
 * random numbers.
 */
#include "console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <set>
#include <string>

#include "screen.h"
#include "scripted_console.h"

namespace {

// The characters of a row (ASCII only), cut to its first n columns.
std::string Row(int row, size_t n = 80) {
  // ASCII only because RowText gives UTF-8 and substr counts bytes: a glyph of several bytes would
  // shift the columns or be cut in half.
  return RowText(TheScreen(), row).substr(0, n);
}

TEST(Print, WritesAtTheCursorInTheTextColourAndAdvances) {
  ScriptedConsole console;
  SetColour(15, 1);
  Locate(3, 10);
  Print("Hi");
  // 31 is the foreground 15 plus 16 times the background 1. The cell after the text keeps the
  // default attribute 7, so printing colours just the cells it writes.
  EXPECT_EQ(CellAt(TheScreen(), 3, 10), (Cell{'H', 31}));
  EXPECT_EQ(CellAt(TheScreen(), 3, 11), (Cell{'i', 31}));
  EXPECT_EQ(CellAt(TheScreen(), 3, 12), (Cell{' ', 7}));
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorCol(), 12);
}

TEST(Print, WrapsPastColumn80ToTheNextRow) {
  ScriptedConsole console;
  // Columns 79 and 80 take "ab", and "cd" goes on at column 1 of row 6, leaving the cursor in
  // column 3. Offset 78 in the row's text is column 79.
  Locate(5, 79);
  Print("abcd");
  EXPECT_EQ(Row(5).substr(78), "ab");
  EXPECT_EQ(Row(6, 2), "cd");
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(CursorCol(), 3);
}

TEST(Print, ScrollsUpPastRow25WithTheNewRowInTheTextColour) {
  ScriptedConsole console;
  Locate(1, 1);
  Print("top");
  Locate(2, 1);
  Print("second");
  SetColour(14, 1);
  // "xy" fills the last two columns of row 25 and "z" needs a row that does not exist, so the page
  // moves up by one. "second" goes from row 2 to row 1, and "xy" from row 25 to row 24.
  Locate(25, 79);
  Print("xyz");
  EXPECT_EQ(Row(1, 6), "second");  // row 1 scrolled away
  EXPECT_EQ(Row(24).substr(78), "xy");
  EXPECT_EQ(Row(25, 2), "z ");
  // The z and the 79 blanks after it share one attribute: the new row is filled in the colour in
  // force when it scrolls in.
  EXPECT_EQ(RowAttrs(TheScreen(), 25), "Y" + std::string(79, 'Y'));
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorCol(), 2);
}

TEST(Print, ShowsEveryByteAsItsGlyph) {
  ScriptedConsole console;
  // Seven bytes give seven glyphs and leave the cursor in column 8. The escape sequence clears
  // nothing, and the carriage return and line feed do not move the cursor to another row.
  Print(std::string("\x1b[2J\r\n\x18", 7));
  EXPECT_EQ(RowText(TheScreen(), 1), "←[2J♪◙↑" + std::string(73, ' '));
  EXPECT_EQ(CursorCol(), 8);
}

TEST(PrintLine, EndsTheLineAndScrollsAtTheBottom) {
  ScriptedConsole console;
  // The first PrintLine moves from row 24 to row 25 without scrolling. The second ends on the last
  // row, so the page scrolls: "a" goes up to row 23, "b" to row 24, and the cursor stays on an
  // empty row 25.
  Locate(24, 5);
  PrintLine("a");
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorCol(), 1);
  PrintLine("b");
  EXPECT_EQ(Row(23, 6), "    a ");
  EXPECT_EQ(Row(24, 2), "b ");
  EXPECT_EQ(Row(25, 2), "  ");
  EXPECT_EQ(CursorRow(), 25);
}

TEST(ClearScreen, BlanksEveryCellInTheTextColourAndHomesTheCursor) {
  ScriptedConsole console;
  Locate(10, 10);
  Print("junk");
  SetColour(0, 0);
  ClearScreen();
  for (int row = 1; row <= ScreenRows; ++row) {
    EXPECT_EQ(Row(row), std::string(80, ' '));
    EXPECT_EQ(RowAttrs(TheScreen(), row), std::string(80, ' '));
  }
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorCol(), 1);
}

TEST(SetColour, UsesTheAttributeRule) {
  ScriptedConsole console;
  // Foreground 28 is 16 + 12, and the 16 asks for blinking, which is bit 128 of the attribute.
  // With the background this makes 128 + 16 * 1 + 12 = 156.
  SetColour(28, 1);
  EXPECT_EQ(TheScreen().textAttr, 156);
  SetColour(7, 0);
  EXPECT_EQ(TheScreen().textAttr, 7);
}

// Each coordinate is held to the page by itself: row 0 becomes 1 and column 81 becomes 80, then
// row 30 becomes 25 and column -4 becomes 1.
TEST(Locate, KeepsTheCursorOnThePage) {
  ScriptedConsole console;
  Locate(0, 81);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorCol(), 80);
  Locate(30, -4);
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorCol(), 1);
  ShowCursor(false);
  EXPECT_FALSE(TheScreen().cursorVisible);
}

TEST(Keys, ArriveInOrderAndPollGivesNothingWhenNoneIsPending) {
  ScriptedConsole console;
  console.Keys({KeyUp, CharKey('a')});
  console.Type("b");
  EXPECT_EQ(PollKey(), KeyUp);
  EXPECT_EQ(WaitKey(), CharKey('a'));
  EXPECT_EQ(PollKey(), CharKey('b'));
  EXPECT_EQ(PollKey(), std::nullopt);
  // The clock has not moved: taking keys that are already due costs no time, and neither does a
  // poll that finds none.
  EXPECT_EQ(console.now(), 0);
}

TEST(WaitKey, PresentsFirstAndWaitsForALaterKey) {
  ScriptedConsole console;
  console.KeyAt(5'000'000, KeyEnter);
  const int before = console.presents();
  EXPECT_EQ(WaitKey(), KeyEnter);
  // The screen must be presented before the wait, or the user would be asked for a key without
  // seeing the latest drawing.
  EXPECT_GT(console.presents(), before);
  EXPECT_EQ(console.now(), 5'000'000);
}

// With no key left in the script a real wait would hang. The device throws ScriptExhausted
// instead, so a flow that asks for one key too many fails at once.
TEST(WaitKey, WithAnEmptyScriptReportsThatTheFlowWaitsForTheUser) {
  ScriptedConsole console;
  EXPECT_THROW(WaitKey(), ScriptExhausted);
}

TEST(WaitSecondsOrKey, RunsTheTimeOutWithoutAKey) {
  ScriptedConsole console;
  EXPECT_FALSE(WaitSecondsOrKey(2));
  EXPECT_EQ(console.now(), 2'000'000);
}

// The wait of 50 seconds ends at 0.7 seconds. It reports the key without consuming it, so the
// caller still has to read or discard it.
TEST(WaitSecondsOrKey, EndsEarlyOnAKeyThatStaysPending) {
  ScriptedConsole console;
  console.KeyAt(700'000, CharKey('x'));
  EXPECT_TRUE(WaitSecondsOrKey(50));
  EXPECT_EQ(console.now(), 700'000);
  EXPECT_EQ(PollKey(), CharKey('x'));
}

TEST(WaitSecondsOrKey, ANonsenseLengthDoesNotWait) {
  ScriptedConsole console;
  // NaN is in the list because its comparisons are false, so a check for zero or less would not
  // catch it.
  for (const double seconds : {0.0, -3.0, std::nan("")}) {
    EXPECT_FALSE(WaitSecondsOrKey(seconds));
    EXPECT_EQ(console.now(), 0);
  }
}

TEST(WaitSecondsOrKey, AKeyAlreadyPendingEndsItAtOnce) {
  ScriptedConsole console;
  console.Type("k");
  EXPECT_TRUE(WaitSecondsOrKey(4));
  EXPECT_EQ(console.now(), 0);
  EXPECT_EQ(WaitKey(), CharKey('k'));
}

TEST(Delay, WaitsTheTimeOutAndKeepsKeysPending) {
  ScriptedConsole console;
  console.KeyAt(100, CharKey('q'));
  const int before = console.presents();
  // The key arrives after 100 microseconds but does not shorten the delay, unlike in
  // WaitSecondsOrKey. The screen is presented once for the whole delay.
  Delay(30'000);
  EXPECT_EQ(console.now(), 30'000);
  EXPECT_EQ(console.presents(), before + 1);
  EXPECT_EQ(PollKey(), CharKey('q'));
}

// Keys can wait in two places, the console's queue and the device. Emptying just one would let an
// old keypress answer a later question.
TEST(DiscardKeys, DropsQueuedKeysAndThoseStillInTheDevice) {
  ScriptedConsole console;
  console.Type("abc");
  EXPECT_EQ(PollKey(), CharKey('a'));  // b and c now queued in the console
  console.Type("d");                   // d still in the device
  DiscardKeys();
  EXPECT_EQ(PollKey(), std::nullopt);
  EXPECT_EQ(console.keysLeft(), 0u);
}

TEST(Traps, F10DuringADelayThrowsAtOnce) {
  ScriptedConsole console;
  SetExitTrap(true);
  // F10 is due 1,000 microseconds into a delay of a full second. The clock checked below shows
  // that the trap broke off the delay and did not wait for its end.
  console.KeyAt(1000, KeyF10);
  try {
    Delay(1'000'000);
    FAIL() << "the delay ran out";
  } catch (const TrapTaken& taken) {
    EXPECT_EQ(taken.trap, Trap::Exit);
  }
  EXPECT_EQ(console.now(), 1000);
  EXPECT_EQ(PollKey(), std::nullopt);  // the trap is cleared once thrown, F10 not delivered
}

// The two traps are switched separately: with just the exit trap on, F1 comes through as a normal
// key. The same key throws once the help trap is on.
TEST(Traps, F1IsAnOrdinaryKeyWhileTheHelpTrapIsOff) {
  ScriptedConsole console;
  SetExitTrap(true);
  console.Keys({KeyF1});
  EXPECT_EQ(WaitKey(), KeyF1);
  SetHelpTrap(true);
  console.Keys({KeyF1});
  try {
    WaitKey();
    FAIL() << "F1 was delivered";
  } catch (const TrapTaken& taken) {
    EXPECT_EQ(taken.trap, Trap::Help);
  }
}

TEST(Traps, ATakenTrapSurfacesAtTheNextDrawingCallAndOtherKeysStayQueued) {
  ScriptedConsole console;
  SetHelpTrap(true);
  console.Keys({CharKey('a'), KeyF1, CharKey('b')});
  // Print takes in the waiting keys before it draws, which is how F1 surfaces in a call that wants
  // no key. F1 itself is used up, while a and b remain in their order.
  EXPECT_THROW(Print("x"), TrapTaken);
  EXPECT_EQ(CellAt(TheScreen(), 1, 1).ch, ' ');  // thrown before anything was written
  EXPECT_EQ(PollKey(), CharKey('a'));
  EXPECT_EQ(PollKey(), CharKey('b'));
}

// Traps are checked again when a queued key is about to be delivered, not just when it comes in
// from the device. Otherwise an F10 pressed shortly before the trap was switched on would slip
// through.
TEST(Traps, AKeyQueuedBeforeItsTrapWasSwitchedOnIsStillTaken) {
  ScriptedConsole console;
  console.Keys({KeyF10, CharKey('a')});
  EXPECT_TRUE(WaitSecondsOrKey(1));  // F10 is queued as an ordinary key
  SetExitTrap(true);
  try {
    PollKey();
    FAIL() << "F10 was delivered";
  } catch (const TrapTaken& taken) {
    EXPECT_EQ(taken.trap, Trap::Exit);
  }
  EXPECT_EQ(PollKey(), CharKey('a'));
}

// F1 came first, yet the exit is reported. The one throw clears both, so the Print at the end does
// not raise a leftover help request.
TEST(Traps, ExitWinsOverHelpAndClearsBoth) {
  ScriptedConsole console;
  SetHelpTrap(true);
  SetExitTrap(true);
  console.Keys({KeyF1, KeyF10});
  try {
    PollKey();
    FAIL() << "no trap surfaced";
  } catch (const TrapTaken& taken) {
    EXPECT_EQ(taken.trap, Trap::Exit);
  }
  EXPECT_NO_THROW(Print("x"));
}

TEST(Traps, NoTrapActsAndNothingThrowsOnceTheExitHasBegun) {
  ScriptedConsole console;
  SetHelpTrap(true);
  SetExitTrap(true);
  // From here on keys, closed input and signals no longer throw, so the closing screens can still
  // draw and wait. The help trap still reads as on: the switch keeps its value but has no effect.
  EndTraps();
  EXPECT_TRUE(HelpTrapOn());
  console.Keys({KeyF10, KeyF1});
  console.CloseInput();
  console.Signal(SIGTERM);
  EXPECT_EQ(WaitKey(), KeyF10);
  EXPECT_EQ(PollKey(), KeyF1);
  EXPECT_NO_THROW(Print("bye"));
  EXPECT_NO_THROW(Delay(1000));
  EXPECT_FALSE(WaitSecondsOrKey(1));
}

TEST(Traps, AttachResetsTrapsQueueAndTheBegunExit) {
  ScriptedConsole first;
  SetExitTrap(true);
  SetHelpTrap(true);
  // Leaves the traps on and the exit begun, so the second console has something to reset. The F10
  // at the end throws only if attaching has also undone EndTraps.
  EndTraps();
  first.Type("z");
  PollKey();
  ScriptedConsole second;
  EXPECT_FALSE(HelpTrapOn());
  EXPECT_FALSE(ExitTrapOn());
  SetExitTrap(true);
  second.Keys({KeyF10});
  EXPECT_THROW(PollKey(), TrapTaken);
}

// Keys typed before the input closed are still delivered. After that, calls that want a key throw,
// even a poll that would not wait, while drawing and delays go on.
TEST(ConsoleEnded, ClosedInputEndsAWaitOnceTheQueueIsUsedUp) {
  ScriptedConsole console;
  console.Type("a");
  console.CloseInput();
  EXPECT_EQ(WaitKey(), CharKey('a'));
  try {
    WaitKey();
    FAIL() << "WaitKey returned on a closed input";
  } catch (const ConsoleEnded& ended) {
    EXPECT_EQ(ended.exitStatus, 1);
    EXPECT_EQ(ended.reason, "end of input");
  }
  EXPECT_THROW(WaitSecondsOrKey(50), ConsoleEnded);
  EXPECT_THROW(PollKey(), ConsoleEnded);
  EXPECT_NO_THROW(Print("drawing does not want a key"));
  EXPECT_NO_THROW(Delay(1000));
}

TEST(ConsoleEnded, ASignalEndsTheNextConsoleCall) {
  ScriptedConsole console;
  console.Signal(SIGHUP);
  try {
    Print("x");
    FAIL() << "the signal did not surface";
  } catch (const ConsoleEnded& ended) {
    // 128 plus the signal number is the exit status a shell reports for a program ended by that
    // signal.
    EXPECT_EQ(ended.exitStatus, 128 + SIGHUP);
  }
}

TEST(ConsoleTick, PresentsAtMostAbout30TimesASecond) {
  ScriptedConsole console;
  Present();
  const int before = console.presents();
  ConsoleTick();
  EXPECT_EQ(console.presents(), before);
  // The delay presents once as it starts and then moves the clock 40 ms, longer than the roughly
  // 33 ms between frames. So the next tick presents again, while the one straight after it finds
  // no time passed and does not.
  Delay(40'000);  // presents as it starts, then 40 ms pass
  EXPECT_EQ(console.presents(), before + 1);
  ConsoleTick();
  EXPECT_EQ(console.presents(), before + 2);
  ConsoleTick();
  EXPECT_EQ(console.presents(), before + 2);
}

TEST(ConsoleTick, TakesTheExitKeyDuringBusyWork) {
  ScriptedConsole console;
  SetExitTrap(true);
  console.KeyAt(0, KeyF10);
  EXPECT_THROW(ConsoleTick(), TrapTaken);
}

// A device like a terminal whose input has gone: every read returns at once, the clock
// stands still, so a wait that kept reading would never end.
class GoneInput : public ConsoleDevice {
 public:
  void Present(const Screen&) override {}
  // False reports that the input has ended. The count shows how often a wait came back to ask.
  bool ReadKeys(std::deque<Key>&, int64_t) override {
    ++reads;
    return false;
  }
  int64_t NowMicros() override { return 0; }
  double SecondsSinceMidnight() override { return 0; }
  int PendingSignal() override { return signal; }
  int reads = 0;
  int signal = 0;
};

TEST(Waits, EndInsteadOfSpinningWhenTheDeviceCanNoLongerWait) {
  GoneInput device;
  ConsoleAttach(device);
  Delay(1'000'000);  // drawing pauses do not want a key: they simply end
  EXPECT_THROW(WaitSecondsOrKey(2), ConsoleEnded);
  EXPECT_THROW(WaitKey(), ConsoleEnded);
  // Before this a wait for a key throws ConsoleEnded. After it nothing may throw, so
  // WaitSecondsOrKey gives false and WaitKey an empty key, even with a signal pending.
  EndTraps();
  device.signal = SIGTERM;
  EXPECT_FALSE(WaitSecondsOrKey(2));
  EXPECT_EQ(WaitKey(), Key{});
  Delay(1'000'000);
  // Six waits ran against a clock that stands still. A small total of reads shows that each gave
  // up after a few tries instead of looping.
  EXPECT_LT(device.reads, 20);
  ScriptedConsole reattached;  // leaves a harmless device attached for the tests after this
}

TEST(ScriptedConsole, DeliversKeysByArrivalTimeAndMovesTheClockLikeARealWait) {
  ScriptedConsole console;
  console.KeyAt(3000, CharKey('c'));
  console.KeyAt(1000, CharKey('a'));
  console.KeyAt(1000, CharKey('b'));  // same time: after the one given before
  console.Keys({KeyEsc});             // due now, ahead of the later ones
  std::deque<Key> keys;
  EXPECT_TRUE(console.ReadKeys(keys, 0));
  EXPECT_EQ(keys, (std::deque<Key>{KeyEsc}));
  keys.clear();
  EXPECT_TRUE(console.ReadKeys(keys, 500));  // nothing due within the timeout
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(console.now(), 500);
  // The clock stands at 500 and could run to 10,500, but it stops at 1,000, where a and b are both
  // due. c stays in the script until 3,000.
  EXPECT_TRUE(console.ReadKeys(keys, 10'000));  // stops at the next arrival
  EXPECT_EQ(keys, (std::deque<Key>{CharKey('a'), CharKey('b')}));
  EXPECT_EQ(console.now(), 1000);
  keys.clear();
  // A timeout of -1 waits without limit, so the clock jumps straight to the next key. With an
  // empty script the same call throws, until CloseInput makes it return false.
  EXPECT_TRUE(console.ReadKeys(keys, -1));
  EXPECT_EQ(keys, (std::deque<Key>{CharKey('c')}));
  EXPECT_EQ(console.now(), 3000);
  EXPECT_THROW(console.ReadKeys(keys, -1), ScriptExhausted);
  console.CloseInput();
  EXPECT_FALSE(console.ReadKeys(keys, -1));
  EXPECT_FALSE(console.ReadKeys(keys, 0));
}

TEST(Timer, ReadsTheDeviceClock) {
  ScriptedConsole console;
  Delay(1'500'000);
  // The scripted clock starts its day at noon, so 1.5 seconds of delay give 43,201.5 seconds since
  // midnight.
  EXPECT_DOUBLE_EQ(Timer(), 12 * 3600.0 + 1.5);
}

TEST(Rnd, IsRepeatableFromASeedAndStaysInTheUnitInterval) {
  Randomize(42);
  std::set<double> seen;
  double first = 0;
  for (int i = 0; i < 10000; ++i) {
    const double x = Rnd();
    if (i == 0) first = x;
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    seen.insert(x);
  }
  // Leaves room for at most 9 repeated values in 10,000 draws, enough to catch a generator with a
  // short cycle.
  EXPECT_GT(seen.size(), 9990u);
  Randomize(42);
  EXPECT_EQ(Rnd(), first);
}

TEST(Rnd, SpreadsEvenlyOverTenBins) {
  Randomize(7);
  int bins[10] = {};
  // Rnd stays below 1, so the index is at most 9. Each bin should get about 10,000 draws; the
  // bounds allow 5 percent either way, some five standard deviations, and the fixed seed makes the
  // result the same on every run.
  for (int i = 0; i < 100000; ++i) ++bins[static_cast<int>(Rnd() * 10)];
  for (const int count : bins) {
    EXPECT_GT(count, 9500);
    EXPECT_LT(count, 10500);
  }
}

}  // namespace
