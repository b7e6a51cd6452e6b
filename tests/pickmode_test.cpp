// The pick modes: the keyed order, the steps of cycle and daily, the mode file and its
// damage, and the door's pick under each mode.
#include "pickmode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calendar.h"
#include "console.h"
#include "door.h"
#include "pick.h"
#include "scripted_console.h"
#include "splitmix.h"
#include "test_files.h"
#include "test_seed.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Every number of [0, total) once: the order is a bijection.
void ExpectBijection(uint64_t seed, uint64_t total) {
  std::vector<bool> seen(static_cast<size_t>(total), false);
  for (uint64_t i = 0; i < total; ++i) {
    const uint64_t x = OrderAt(seed, total, i);
    ASSERT_LT(x, total) << "seed " << seed << " total " << total << " index " << i;
    ASSERT_FALSE(seen[static_cast<size_t>(x)])
        << "seed " << seed << " total " << total << " repeats " << x;
    seen[static_cast<size_t>(x)] = true;
  }
}

TEST(PickOrder, IsABijectionOnEveryRange) {
  const uint64_t seed = TestSeed();
  SCOPED_TRACE(ReplayNote(seed));
  // Powers of two and their neighbours (where the cycle walking starts and stops), the
  // smallest ranges and a few uneven ones.
  for (const uint64_t total : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 50u, 63u, 64u, 65u, 1000u, 4097u}) {
    for (uint64_t k = 0; k < 4; ++k) ExpectBijection(seed + k * 0x9e3779b97f4a7c15ULL, total);
  }
}

TEST(PickOrder, KeysGiveDifferentOrders) {
  std::set<std::vector<uint64_t>> orders;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < 50; ++i) order.push_back(OrderAt(seed, 50, i));
    orders.insert(order);
  }
  // The set drops equal orders, so 20 entries mean that no two keys gave the same one. The keys
  // are fixed, which makes the result the same on every run.
  EXPECT_EQ(orders.size(), 20u);
}

// A moment of the board: noon (universal time) of a day, on a machine in universal time.
PickClock NoonOf(int64_t day) {
  return {day * 86400 + 12 * 3600, 0};
}

// The jokes of count steps of a cycle over total, from state.
std::vector<uint64_t> Steps(PickState& state, uint64_t total, int count, uint64_t& seed) {
  std::vector<uint64_t> jokes;
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    jokes.push_back(TakePick(state, total, NoonOf(20000), SplitMix64(seed), changed));
  }
  return jokes;
}

// The jokes a daily state shows on the days first to last.
std::vector<uint64_t> Days(const PickState& state, uint64_t total, int64_t first, int64_t last) {
  std::vector<uint64_t> jokes;
  for (int64_t day = first; day <= last; ++day) jokes.push_back(DayJoke(state, total, day));
  return jokes;
}

TEST(PickSteps, CycleShowsEveryJokeOnceInEachOrder) {
  uint64_t seed = TestSeed();
  SCOPED_TRACE(ReplayNote(seed));
  for (const uint64_t total : {2u, 3u, 50u}) {
    PickState state = ChosenPickState({}, false, PickMode::Cycle, total, seed, {});
    const std::vector<uint64_t> jokes = Steps(state, total, static_cast<int>(total) * 10, seed);
    const auto size = static_cast<std::ptrdiff_t>(total);
    for (std::ptrdiff_t block = 0; block < static_cast<std::ptrdiff_t>(jokes.size());
         block += size) {
      const std::set<uint64_t> shown(jokes.begin() + block, jokes.begin() + block + size);
      EXPECT_EQ(shown.size(), total) << "total " << total << " block at " << block;
      EXPECT_EQ(*shown.begin(), 1u);
      EXPECT_EQ(*shown.rbegin(), total);
      // A new order never begins with the joke just shown.
      if (block > 0) {
        EXPECT_NE(jokes[block], jokes[block - 1]) << "total " << total;
      }
    }
  }
}

TEST(PickSteps, OneJokeIsAlwaysTheFirst) {
  uint64_t seed = 7;
  PickState state = ChosenPickState({}, false, PickMode::Cycle, 1, seed, {});
  for (const uint64_t joke : Steps(state, 1, 5, seed)) EXPECT_EQ(joke, 1u);
}

TEST(PickSteps, ARecountStartsANewOrderOverTheNewRange) {
  uint64_t seed = TestSeed();
  SCOPED_TRACE(ReplayNote(seed));
  for (const uint64_t recount : {30u, 50u - 1, 80u}) {
    PickState state = ChosenPickState({}, false, PickMode::Cycle, 50, seed, {});
    Steps(state, 50, 20, seed);
    const uint64_t last = state.last;
    const std::vector<uint64_t> after = Steps(state, recount, static_cast<int>(recount), seed);
    const std::set<uint64_t> shown(after.begin(), after.end());
    EXPECT_EQ(shown.size(), recount);
    EXPECT_EQ(*shown.rbegin(), recount) << "never past the stored total";
    EXPECT_NE(after.front(), last);
  }
}

// Daily: every run of total days from the state's day shows every joke once, and no day
// shows the joke of the day before, also where one run of orders gives way to the next, and
// on days before the first run (a clock set back that far), up to the first run itself.
TEST(PickDays, EachRunOfDaysShowsEveryJokeAndNoDayRepeatsTheDayBefore) {
  uint64_t seed = TestSeed();
  SCOPED_TRACE(ReplayNote(seed));
  for (const uint64_t total : {1u, 2u, 3u, 4u, 5u, 17u, 50u}) {
    const PickState state =
        ChosenPickState({}, false, PickMode::Daily, total, SplitMix64(seed), NoonOf(20000));
    ASSERT_EQ(state.mode, PickMode::Daily);
    const auto length = static_cast<int64_t>(total);
    const std::vector<uint64_t> days =
        Days(state, total, state.day - 3 * length, state.day + 12 * length - 1);
    const auto step = static_cast<size_t>(total);
    for (size_t run = 0; run < days.size(); run += step) {
      const std::set<uint64_t> shown(days.begin() + static_cast<std::ptrdiff_t>(run),
                                     days.begin() + static_cast<std::ptrdiff_t>(run + step));
      EXPECT_EQ(shown.size(), total) << "total " << total << " run at " << run;
      EXPECT_EQ(*shown.begin(), 1u);
      EXPECT_EQ(*shown.rbegin(), total);
    }
    const size_t first = 3 * step;
    for (size_t day = 1; day < days.size() && total > 1; ++day) {
      if (day == first) continue;
      EXPECT_NE(days[day], days[day - 1]) << "total " << total << " day " << day;
    }
  }
}

// The board's day is one for every node: the same moment shows one joke whatever the time
// zone of the machine that asks, and a clock set back shows that day's joke again. Nothing
// is ever written for a day.
TEST(PickDays, TheJokeIsTheBoardsDaysAloneWhateverTheNodesClock) {
  const PickState chosen =
      ChosenPickState({}, false, PickMode::Daily, 50, 0x5eed, {int64_t{20000} * 86400, 3600});
  EXPECT_EQ(chosen.offset, 3600);
  // The board's day turns at midnight at UTC+01:00, 23:00 universal time.
  const int64_t midnight = chosen.day * 86400 - 3600;
  const auto jokeAt = [&](int64_t seconds, int64_t localOffset) {
    PickState state = chosen;
    bool changed = true;
    const uint64_t joke = TakePick(state, 50, {seconds, localOffset}, 1, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(PickFileText(state), PickFileText(chosen));
    return joke;
  };
  const uint64_t first = jokeAt(midnight, 3600);
  for (const int64_t localOffset : {-12 * 3600, -5 * 3600, 0, 3600, 14 * 3600}) {
    for (const int64_t later : {0, 1, 12 * 3600, 86399}) {
      EXPECT_EQ(jokeAt(midnight + later, localOffset), first) << localOffset << " " << later;
    }
    EXPECT_EQ(jokeAt(midnight - 1, localOffset), DayJoke(chosen, 50, chosen.day - 1));
    EXPECT_NE(jokeAt(midnight + 86400, localOffset), first);
  }
  // Ten days on, then the clock set back to the first day.
  const uint64_t tenDaysOn = jokeAt(midnight + 10 * 86400, 0);
  EXPECT_EQ(jokeAt(midnight + 3600, 0), first);
  EXPECT_EQ(jokeAt(midnight + 10 * 86400 + 3600, 0), tenDaysOn);
}

// Switching between cycle and daily keeps the order and its place: every joke comes once
// over the cycle's steps, the days and the cycle's steps again.
TEST(PickDays, SwitchingModesKeepsTheOrderAndItsPlace) {
  uint64_t seed = TestSeed();
  SCOPED_TRACE(ReplayNote(seed));
  constexpr uint64_t Total = 50;
  PickState cycle = ChosenPickState({}, false, PickMode::Cycle, Total, seed, {});
  std::vector<uint64_t> shown = Steps(cycle, Total, 7, seed);
  const PickState daily = ChosenPickState(cycle, true, PickMode::Daily, Total, 99, NoonOf(20000));
  EXPECT_EQ(DayJoke(daily, Total, 20000), OrderAt(cycle.seed, Total, 7) + 1);
  const std::vector<uint64_t> days = Days(daily, Total, 20000, 20009);
  shown.insert(shown.end(), days.begin(), days.end());
  PickState again = ChosenPickState(daily, true, PickMode::Cycle, Total, 99, NoonOf(20009));
  const std::vector<uint64_t> rest = Steps(again, Total, static_cast<int>(Total) - 17, seed);
  shown.insert(shown.end(), rest.begin(), rest.end());
  EXPECT_EQ(std::set<uint64_t>(shown.begin(), shown.end()).size(), Total);
  // Another total, or a damaged file, starts over with the fresh key.
  EXPECT_EQ(ChosenPickState(cycle, true, PickMode::Cycle, 40, 99, {}).position, 0u);
  EXPECT_EQ(ChosenPickState(cycle, false, PickMode::Cycle, 50, 99, {}).position, 0u);
  // Daily chosen again takes the new chooser's offset; today keeps its joke.
  const PickState moved = ChosenPickState(daily, true, PickMode::Daily, Total, 99,
                                          {int64_t{20003} * 86400 + 600, -7200});
  EXPECT_EQ(moved.offset, -7200);
  EXPECT_EQ(DayJoke(moved, Total, BoardDay(int64_t{20003} * 86400 + 600, -7200)),
            DayJoke(daily, Total, 20003));
}

// A daily state as older programs step it (GRINPICK 1): the day it took keeps its joke, and
// the next day, in the board's days from then on, shows the step it would have taken next.
TEST(PickDays, TheOlderDailyLineBecomesTheBoardsDays) {
  constexpr uint64_t Total = 50;
  PickState stepped;
  stepped.mode = PickMode::Daily;
  stepped.daySteps = true;
  stepped.seed = 0xabcdef;
  stepped.total = Total;
  stepped.position = 12;
  stepped.day = 20000;
  stepped.last = OrderAt(stepped.seed, Total, 11) + 1;
  PickState read;
  ASSERT_TRUE(ParsePickFile(PickFileText(stepped), read));
  EXPECT_TRUE(read.daySteps);
  EXPECT_TRUE(PickFileText(stepped).starts_with("GRINPICK 1 daily "));
  bool changed = true;
  PickState state = read;
  EXPECT_EQ(TakePick(state, Total, NoonOf(20000), 1, changed), stepped.last);
  EXPECT_FALSE(changed) << "the day already taken is only read";
  EXPECT_EQ(TakePick(state, Total, NoonOf(20001), 1, changed),
            OrderAt(stepped.seed, Total, 12) + 1);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(state.daySteps);
  EXPECT_TRUE(PickFileText(state).starts_with("GRINPICK 2 daily "));
  EXPECT_EQ(DayJoke(state, Total, 20000), stepped.last) << "the day it took, set back to";
  // A state that had just ended its order begins the next one the day after.
  stepped.position = 0;
  state = stepped;
  TakePick(state, Total, NoonOf(20001), 1, changed);
  EXPECT_EQ(DayJoke(state, Total, 20001), OrderAt(stepped.seed, Total, 0) + 1);
}

TEST(PickFile, TextReadsBackAndHasOneLength) {
  PickState cycle;
  cycle.mode = PickMode::Cycle;
  cycle.seed = 0xfedcba9876543210ULL;
  cycle.position = 41;
  cycle.total = 1u << 24;
  cycle.last = 17;
  PickState stepped = cycle;
  stepped.mode = PickMode::Daily;
  stepped.daySteps = true;
  stepped.day = -3;
  PickState daily;
  daily.mode = PickMode::Daily;
  daily.seed = 7;
  daily.total = 3;
  daily.day = -3;
  daily.offset = -9 * 3600 - 1800;
  for (const PickState& state : {PickState{}, cycle, stepped, daily}) {
    PickState read;
    ASSERT_TRUE(ParsePickFile(PickFileText(state), read)) << PickFileText(state);
    EXPECT_EQ(PickFileText(read), PickFileText(state));
    EXPECT_EQ(read.daySteps, state.daySteps);
    EXPECT_EQ(PickFileText(state).size(), 121u);
  }
}

TEST(PickFile, DamageIsRefused) {
  PickState state = ChosenPickState({}, false, PickMode::Cycle, 50, 5, {});
  const std::string good = PickFileText(state);
  auto replaced = [&](size_t at, char c) {
    std::string text = good;
    text[at] = c;
    return text;
  };
  state.position = 50;
  const std::string pastEnd = PickFileText(state);
  state.position = 0;
  state.last = 51;
  const std::string lastPastEnd = PickFileText(state);
  // Lines of the board's days that no chooser writes.
  const auto daily = [](int64_t offset, int64_t day, uint64_t total) {
    PickState line;
    line.mode = PickMode::Daily;
    line.offset = offset;
    line.day = day;
    line.total = total;
    return PickFileText(line);
  };
  const std::vector<std::string> damaged = {
      "",
      good.substr(0, good.size() - 1),
      good + "x",
      replaced(20, good[20] == '0' ? '1' : '0'),  // a digit of the key: the check sum differs
      replaced(20, 'G'),
      replaced(11, 'x'),  // the mode
      replaced(0, 'g'),   // the name
      replaced(9, '3'),   // the version
      std::string(good.size(), '\0'),
      pastEnd,
      lastPastEnd,
      daily(86401, 0, 50),
      daily(-86401, 0, 50),
      daily(0, int64_t{1} << 50, 50),
      daily(0, NoDay, 50),
      daily(0, 0, 0),
  };
  for (const std::string& text : damaged) {
    PickState read;
    EXPECT_FALSE(ParsePickFile(text, read)) << text;
  }
}

TEST(PickFile, RangeIsTheWholePartOfTheTotal) {
  EXPECT_EQ(PickRange(0), 0u);
  EXPECT_EQ(PickRange(-5), 0u);
  EXPECT_EQ(PickRange(0.5f), 0u);
  // The fraction is cut off, not rounded. Totals below 1 give 0, and huge ones stop at 2^62, since
  // converting a float too large for the integer type is undefined.
  EXPECT_EQ(PickRange(2.5f), 2u);
  EXPECT_EQ(PickRange(16777216.0f), 16777216u);
  EXPECT_EQ(PickRange(1e30f), uint64_t{1} << 62);
}

TEST(PickFile, DayNumbersCountFrom1970) {
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
  // 30 years of 365 days are 10950, the leap days of 1972 to 1996 add 7, and January and February
  // 2000 add 31 + 29: 11017. The year 2000 has its leap day although 100 divides it.
  EXPECT_EQ(DayNumber(2000, 3, 1), 11017);
  EXPECT_EQ(DayNumber(2024, 2, 29) + 1, DayNumber(2024, 3, 1));
}

// The door run against a board of Jokes jokes "Qk" / "Ak" in a fresh folder.
class PickDoor : public TempFolderTest {
 protected:
  PickDoor() : TempFolderTest("grinbox-pick") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
    seed_ = TestSeed();
    trace_.emplace(__FILE__, __LINE__, ReplayNote(seed_));
    Board(50);
  }
  void TearDown() override {
    trace_.reset();
    TempFolderTest::TearDown();
  }
  void Board(int total) {
    WriteFile("GRINV101.CFG", "Night Owl BBS\r\nJOKES.DAT\r\nAda Sysop\r\nGRINSC01.RBO\r\n " +
                                  std::to_string(total) + " \r\nLOGON.RBO\r\n");
    WriteFile("GRINSC01.RBO", "screen");
    std::string jokes;
    for (int k = 1; k <= 100; ++k) jokes += "Q" + std::to_string(k) + "\r\nA\r\n";
    WriteFile("JOKES.DAT", jokes);
  }
  void Mode(PickMode mode, uint64_t total = 50) {
    WriteFile(PickFileName,
              PickFileText(ChosenPickState({}, false, mode, total, seed_, NoonOf(20000))));
  }
  // Runs the door once; the joke number its companion file holds, 0 when it wrote none.
  uint64_t Run() {
    std::remove("LOGON.TXT");
    RunDoor(false, ++seed_);
    const std::string text = ReadFile("LOGON.TXT");
    const size_t at = text.find("\r\n\r\nQ");
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + 5));
  }

  ScriptedConsole console_;
  uint64_t seed_ = 0;
  std::optional<testing::ScopedTrace> trace_;
};

TEST_F(PickDoor, WithoutAModeFileTheDoorPicksAsBeforeAndWritesNoFile) {
  // Copied first because Run raises seed_.
  const uint64_t seed = seed_;
  const uint64_t joke = Run();
  EXPECT_EQ(joke, static_cast<uint64_t>(PickNumber(
                      [&] {
                        Randomize(seed + 1);
                        return Rnd();
                      }(),
                      50)));
  // The full list of the folder, so a mode file or any other stray file fails the test.
  EXPECT_EQ(FolderEntries(folder()),
            (std::vector<std::string>{"GRINSC01.RBO", "GRINV101.CFG", "JOKES.DAT", "LOGON.RBO",
                                      "LOGON.TXT"}));
  EXPECT_TRUE(PickNotice().empty());
}

TEST_F(PickDoor, CycleRunsShowEveryJokeInEachBlockOfFifty) {
  Mode(PickMode::Cycle);
  std::vector<uint64_t> jokes;
  for (int run = 0; run < 500; ++run) jokes.push_back(Run());
  for (size_t block = 0; block < jokes.size(); block += 50) {
    const std::set<uint64_t> shown(jokes.begin() + block, jokes.begin() + block + 50);
    EXPECT_EQ(shown.size(), 50u) << "block at " << block;
    EXPECT_EQ(*shown.begin(), 1u);
    EXPECT_EQ(*shown.rbegin(), 50u);
  }
}

TEST_F(PickDoor, DailyShowsOneJokeADayAndNoRepeatOverTheTotalsDays) {
  Mode(PickMode::Daily);
  const std::string chosen = ReadFile(PickFileName);
  std::vector<uint64_t> days;
  for (int64_t day = 20000; day < 20050; ++day) {
    console_.SetClock(day * 86400);
    const uint64_t joke = Run();
    for (const int64_t later : {1, 3600, 86399}) {
      console_.SetClock(day * 86400 + later);
      EXPECT_EQ(Run(), joke) << "day " << day;
    }
    if (!days.empty()) {
      EXPECT_NE(joke, days.back()) << "day " << day;
    }
    days.push_back(joke);
  }
  EXPECT_EQ(std::set<uint64_t>(days.begin(), days.end()).size(), 50u);
  // The clock set back: each day shows its own joke again.
  for (const int64_t day : {20049, 20000, 20017}) {
    console_.SetDay(day);
    EXPECT_EQ(Run(), days[static_cast<size_t>(day - 20000)]) << "day " << day;
  }
  EXPECT_EQ(ReadFile(PickFileName), chosen) << "a day's joke is never written";
}

// The run's step is stored only once its outputs are written: a run that ends at the general
// error exit after its pick (a joke past the database's end, a companion file that cannot be
// written) takes none, and the next good run shows the joke the failed one had picked.
TEST_F(PickDoor, AFailedRunTakesNoStep) {
  Mode(PickMode::Cycle, 50);
  for (int run = 0; run < 3; ++run) Run();
  const auto next = [] {
    PickState state;
    std::string reason;
    EXPECT_EQ(ReadPickFile(PickFileName, state, reason), PickFileStatus::Read) << reason;
    return OrderAt(state.seed, 50, state.position) + 1;
  };
  const std::string before = ReadFile(PickFileName);
  const uint64_t joke = next();
  // Ten jokes in the database for a stored total of 50: a pick past the tenth fails.
  std::string ten;
  for (int k = 1; k <= 10; ++k) ten += "Q" + std::to_string(k) + "\r\nA\r\n";
  const std::string all = ReadFile("JOKES.DAT");
  WriteFile("JOKES.DAT", joke > 10 ? ten : "");
  EXPECT_EQ(RunDoor(false, ++seed_).error, DoorGeneralError);
  EXPECT_EQ(ReadFile(PickFileName), before);
  WriteFile("JOKES.DAT", all);
  std::filesystem::remove("LOGON.TXT");
  ASSERT_TRUE(std::filesystem::create_directory("LOGON.TXT"));
  EXPECT_EQ(RunDoor(false, ++seed_).error, DoorGeneralError);
  EXPECT_EQ(ReadFile(PickFileName), before);
  ASSERT_TRUE(std::filesystem::remove("LOGON.TXT"));
  EXPECT_EQ(Run(), joke);
  EXPECT_NE(ReadFile(PickFileName), before);
  for (const std::string& name : FolderEntries(folder())) {
    EXPECT_FALSE(name.starts_with(TemporaryNamePrefix)) << name << " left";
  }
}

TEST_F(PickDoor, ARecountMidCycleKeepsToTheNewTotal) {
  Mode(PickMode::Cycle);
  for (int run = 0; run < 20; ++run) Run();
  // Only the configuration changes; the mode file still holds the total of 50 and the place after
  // 20 picks.
  Board(30);
  std::set<uint64_t> shown;
  for (int run = 0; run < 30; ++run) shown.insert(Run());
  EXPECT_EQ(shown.size(), 30u);
  EXPECT_EQ(*shown.rbegin(), 30u);
}

TEST_F(PickDoor, ADamagedOrUnusableModeFilePicksAtRandom) {
  const std::vector<std::string> damaged = {"GRINPICK 1 cycle", std::string(200, 'x')};
  for (const std::string& text : damaged) {
    WriteFile(PickFileName, text);
    const uint64_t joke = Run();
    EXPECT_GE(joke, 1u);
    EXPECT_LE(joke, 50u);
    EXPECT_NE(PickNotice().find("GRINPICK.DAT: not a pick mode file"), std::string::npos)
        << PickNotice();
    EXPECT_EQ(ReadFile(PickFileName), text) << "the damaged file is left for the sysop";
  }
}

TEST_F(PickDoor, AnEmptyModeFileIsNoModeChosen) {
  WriteFile(PickFileName, "");
  EXPECT_NE(Run(), 0u);
  EXPECT_TRUE(PickNotice().empty()) << PickNotice();
  EXPECT_EQ(ReadFile(PickFileName), "");
}

// Runs on many nodes take their steps of one cycle at the same moment: each step is taken
// under the mode file's lock from the state the step before it stored, so no joke of the
// cycle comes twice and none is left out.
TEST_F(PickDoor, StepsTakenAtOnceEachShowAJokeOfTheirOwn) {
  constexpr size_t Runs = 8;
  constexpr size_t Steps = 25;
  constexpr uint64_t Total = Runs * Steps;
  Mode(PickMode::Cycle, Total);
  std::vector<std::vector<uint64_t>> shown(Runs);
  std::vector<std::thread> runs;
  for (size_t run = 0; run < Runs; ++run) {
    runs.emplace_back([&shown, run] {
      for (size_t step = 0; step < Steps; ++step) {
        uint64_t joke = 0;
        std::string reason;
        const auto takeStep = [&](PickState& state, bool valid) {
          bool changed = false;
          if (valid) joke = TakePick(state, Total, {}, run * Steps + step + 1, changed);
          return valid;
        };
        const int error = UpdatePickFile(PickFileName, Durability::RenameOnly, takeStep, reason);
        shown[run].push_back(error == 0 ? joke : 0);
      }
    });
  }
  for (std::thread& run : runs) run.join();
  std::set<uint64_t> jokes;
  for (const std::vector<uint64_t>& steps : shown) jokes.insert(steps.begin(), steps.end());
  EXPECT_EQ(jokes.size(), Total);
  EXPECT_EQ(*jokes.begin(), 1u);
  EXPECT_EQ(*jokes.rbegin(), Total);
}

// GRINJOKE pick makes a new mode file through the locked update as well: a missing file is
// read as no mode chosen.
TEST_F(PickDoor, AMissingModeFileIsMadeByTheLockedUpdate) {
  std::string reason;
  bool validWhenMissing = false;
  const auto choose = [&](PickState& state, bool valid) {
    validWhenMissing = valid && state.mode == PickMode::Random;
    state = ChosenPickState(state, valid, PickMode::Cycle, 50, 7, {});
    return true;
  };
  ASSERT_EQ(UpdatePickFile(PickFileName, Durability::RenameOnly, choose, reason), 0) << reason;
  EXPECT_TRUE(validWhenMissing);
  PickState state;
  ASSERT_TRUE(ParsePickFile(ReadFile(PickFileName), state));
  EXPECT_EQ(state.mode, PickMode::Cycle);
  EXPECT_EQ(state.total, 50u);
}

#ifndef _WIN32
TEST_F(PickDoor, AModeFileThatIsALinkIsReplacedThroughTheLink) {
  ASSERT_EQ(mkdir("shared", 0777), 0);
  WriteFile("shared/GRINPICK.DAT",
            PickFileText(ChosenPickState({}, false, PickMode::Cycle, 50, 1, {})));
  ASSERT_EQ(symlink("shared/GRINPICK.DAT", PickFileName), 0);
  std::set<uint64_t> shown;
  for (int run = 0; run < 50; ++run) shown.insert(Run());
  EXPECT_EQ(shown.size(), 50u);
  char target[64] = {};
  EXPECT_GT(readlink(PickFileName, target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "shared/GRINPICK.DAT");
  PickState state;
  ASSERT_TRUE(ParsePickFile(ReadFile("shared/GRINPICK.DAT"), state));
  EXPECT_EQ(state.position, 0u);
  EXPECT_NE(state.last, 0u);
}

// A link at the mode file's name is written through only to a pick mode file, or to no file
// in the board folder; any other is refused with the reason, the file it leads to untouched
// and nothing created.
TEST_F(PickDoor, AModeFileLinkLeadingElsewhereIsNeverWrittenThrough) {
  const std::filesystem::path outside =
      folder().parent_path() / ("grinbox-pick-outside-" + std::to_string(getpid()));
  std::filesystem::create_directory(outside);
  const std::string victim = (outside / "victim").string();
  const std::string nowhere = (outside / "nowhere").string();
  WriteFile(victim, "six\nlines\nof\nsomeone\nelse's\nfile\n");
  WriteFile((outside / "empty").string(), "");
  const auto choose = [](PickState& state, bool valid) {
    state = ChosenPickState(state, valid, PickMode::Cycle, 50, 7, {});
    return true;
  };
  struct Case {
    std::string target;
    const char* reason;
  };
  const Case refused[] = {
      {victim, "which is not a pick mode file"},
      {(outside / "empty").string(), "which is not a pick mode file"},
      {nowhere, "which leads to no file in the board folder"},
      {"../" + outside.filename().string() + "/nowhere", "which leads to no file in the board"},
      // A folder of the board that is itself a link out of it.
      {"out/nowhere", "which leads to no file in the board folder"},
  };
  ASSERT_EQ(symlink(outside.string().c_str(), "out"), 0);
  for (const Case& link : refused) {
    ASSERT_EQ(symlink(link.target.c_str(), PickFileName), 0);
    std::string reason;
    EXPECT_EQ(UpdatePickFile(PickFileName, Durability::RenameOnly, choose, reason), DosAccessDenied)
        << link.target;
    EXPECT_NE(reason.find(link.reason), std::string::npos) << reason;
    // The door, too, leaves it alone and picks at random, saying why where it is a file.
    EXPECT_NE(Run(), 0u);
    if (link.target == victim) {
      EXPECT_NE(PickNotice().find("GRINPICK.DAT: a link to " + victim +
                                  ", which is not a pick mode file; the joke was picked at random"),
                std::string::npos)
          << PickNotice();
    }
    ASSERT_EQ(unlink(PickFileName), 0);
  }
  EXPECT_EQ(ReadFile(victim), "six\nlines\nof\nsomeone\nelse's\nfile\n");
  EXPECT_EQ(ReadFile((outside / "empty").string()), "");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
  ASSERT_EQ(unlink("out"), 0);
  EXPECT_EQ(FolderEntries(outside.string()), (std::vector<std::string>{"empty", "victim"}));
  std::filesystem::remove_all(outside);
  // A link to no file inside the board folder makes it there, and the link stays; a damaged
  // mode file behind a link is still one, written anew.
  ASSERT_TRUE(std::filesystem::create_directory("shared"));
  ASSERT_EQ(symlink("shared/GRINPICK.DAT", PickFileName), 0);
  std::string reason;
  ASSERT_EQ(UpdatePickFile(PickFileName, Durability::RenameOnly, choose, reason), 0) << reason;
  PickState state;
  EXPECT_TRUE(ParsePickFile(ReadFile("shared/GRINPICK.DAT"), state));
  WriteFile("shared/GRINPICK.DAT", "GRINPICK 1 cycle  cut short\r\n");
  ASSERT_EQ(UpdatePickFile(PickFileName, Durability::RenameOnly, choose, reason), 0) << reason;
  EXPECT_TRUE(ParsePickFile(ReadFile("shared/GRINPICK.DAT"), state));
  EXPECT_TRUE(std::filesystem::is_symlink(PickFileName));
}

TEST_F(PickDoor, AModeFileThatCannotBeReadPicksAtRandom) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  Mode(PickMode::Cycle);
  // With no permission bits even the owner cannot open the file, but root still can, hence the
  // skip above.
  ASSERT_EQ(chmod(PickFileName, 0), 0);
  EXPECT_NE(Run(), 0u);
  EXPECT_NE(PickNotice().find("access denied"), std::string::npos) << PickNotice();
}
#endif

}  // namespace
