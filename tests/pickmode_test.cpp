// The pick modes: the keyed order, the steps of cycle and daily, the mode file and its
// damage, and the door's pick under each mode.
#include "pickmode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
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
  EXPECT_EQ(orders.size(), 20u);
}

// The jokes of count steps of a cycle over total, from state.
std::vector<uint64_t> Steps(PickState& state, uint64_t total, int count, uint64_t& seed) {
  std::vector<uint64_t> jokes;
  for (int i = 0; i < count; ++i) jokes.push_back(TakePick(state, total, 0, SplitMix64(seed)));
  return jokes;
}

TEST(PickSteps, CycleShowsEveryJokeOnceInEachOrder) {
  uint64_t seed = TestSeed();
  SCOPED_TRACE(ReplayNote(seed));
  for (const uint64_t total : {2u, 3u, 50u}) {
    PickState state = ChosenPickState({}, false, PickMode::Cycle, total, seed);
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
  PickState state = ChosenPickState({}, false, PickMode::Cycle, 1, seed);
  for (const uint64_t joke : Steps(state, 1, 5, seed)) EXPECT_EQ(joke, 1u);
}

TEST(PickSteps, ARecountStartsANewOrderOverTheNewRange) {
  uint64_t seed = TestSeed();
  SCOPED_TRACE(ReplayNote(seed));
  for (const uint64_t recount : {30u, 50u - 1, 80u}) {
    PickState state = ChosenPickState({}, false, PickMode::Cycle, 50, seed);
    Steps(state, 50, 20, seed);
    const uint64_t last = state.last;
    const std::vector<uint64_t> after = Steps(state, recount, static_cast<int>(recount), seed);
    const std::set<uint64_t> shown(after.begin(), after.end());
    EXPECT_EQ(shown.size(), recount);
    EXPECT_EQ(*shown.rbegin(), recount) << "never past the stored total";
    EXPECT_NE(after.front(), last);
  }
}

TEST(PickSteps, DailyKeepsTheDayAndTakesTheNextJokeEachDay) {
  uint64_t seed = TestSeed();
  SCOPED_TRACE(ReplayNote(seed));
  PickState state = ChosenPickState({}, false, PickMode::Daily, 50, seed);
  std::vector<uint64_t> days;
  for (int64_t day = 20000; day < 20100; ++day) {
    const uint64_t joke = TakePick(state, 50, day, SplitMix64(seed));
    EXPECT_TRUE(PickAlreadyTaken(state, 50, day));
    const PickState before = state;
    EXPECT_EQ(TakePick(state, 50, day, SplitMix64(seed)), joke);
    EXPECT_EQ(PickFileText(state), PickFileText(before)) << "a second run changes nothing";
    days.push_back(joke);
  }
  for (size_t start = 0; start + 50 <= days.size(); start += 50) {
    EXPECT_EQ(std::set<uint64_t>(days.begin() + start, days.begin() + start + 50).size(), 50u);
  }
}

TEST(PickSteps, ChoosingAModeKeepsARunningOrder) {
  PickState cycle = ChosenPickState({}, false, PickMode::Cycle, 50, 11);
  uint64_t seed = 3;
  Steps(cycle, 50, 7, seed);
  const PickState daily = ChosenPickState(cycle, true, PickMode::Daily, 50, 99);
  EXPECT_EQ(daily.seed, cycle.seed);
  EXPECT_EQ(daily.position, 7u);
  EXPECT_EQ(daily.day, NoDay);
  // Another total, or a damaged file, starts over with the fresh key.
  EXPECT_EQ(ChosenPickState(cycle, true, PickMode::Cycle, 40, 99).position, 0u);
  EXPECT_EQ(ChosenPickState(cycle, false, PickMode::Cycle, 50, 99).position, 0u);
}

TEST(PickFile, TextReadsBackAndHasOneLength) {
  PickState state;
  state.mode = PickMode::Daily;
  state.seed = 0xfedcba9876543210ULL;
  state.position = 41;
  state.total = 1u << 24;
  state.day = -3;
  state.last = 17;
  PickState read;
  ASSERT_TRUE(ParsePickFile(PickFileText(state), read));
  EXPECT_EQ(PickFileText(read), PickFileText(state));
  EXPECT_EQ(PickFileText(PickState{}).size(), PickFileText(state).size());
}

TEST(PickFile, DamageIsRefused) {
  PickState state = ChosenPickState({}, false, PickMode::Cycle, 50, 5);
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
  const std::vector<std::string> damaged = {
      "",
      good.substr(0, good.size() - 1),
      good + "x",
      replaced(20, good[20] == '0' ? '1' : '0'),  // a digit of the key: the check sum differs
      replaced(20, 'G'),
      replaced(11, 'x'),  // the mode
      replaced(0, 'g'),   // the name
      std::string(good.size(), '\0'),
      pastEnd,
      lastPastEnd,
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
  EXPECT_EQ(PickRange(2.5f), 2u);
  EXPECT_EQ(PickRange(16777216.0f), 16777216u);
  EXPECT_EQ(PickRange(1e30f), uint64_t{1} << 62);
}

TEST(PickFile, DayNumbersCountFrom1970) {
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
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
    WriteFile(PickFileName, PickFileText(ChosenPickState({}, false, mode, total, seed_)));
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
  const uint64_t seed = seed_;
  const uint64_t joke = Run();
  EXPECT_EQ(joke, static_cast<uint64_t>(PickNumber(
                      [&] {
                        Randomize(seed + 1);
                        return Rnd();
                      }(),
                      50)));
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
  std::vector<uint64_t> days;
  for (int64_t day = 20000; day < 20050; ++day) {
    console_.SetDay(day);
    const uint64_t joke = Run();
    for (int run = 0; run < 3; ++run) EXPECT_EQ(Run(), joke) << "day " << day;
    if (!days.empty()) {
      EXPECT_NE(joke, days.back()) << "day " << day;
    }
    days.push_back(joke);
  }
  EXPECT_EQ(std::set<uint64_t>(days.begin(), days.end()).size(), 50u);
}

TEST_F(PickDoor, ARecountMidCycleKeepsToTheNewTotal) {
  Mode(PickMode::Cycle);
  for (int run = 0; run < 20; ++run) Run();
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
          if (valid) joke = TakePick(state, Total, NoDay, run * Steps + step + 1);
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
    state = ChosenPickState(state, valid, PickMode::Cycle, 50, 7);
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
            PickFileText(ChosenPickState({}, false, PickMode::Cycle, 50, 1)));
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

TEST_F(PickDoor, AModeFileThatCannotBeReadPicksAtRandom) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  Mode(PickMode::Cycle);
  ASSERT_EQ(chmod(PickFileName, 0), 0);
  EXPECT_NE(Run(), 0u);
  EXPECT_NE(PickNotice().find("access denied"), std::string::npos) << PickNotice();
}
#endif

}  // namespace
