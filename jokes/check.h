// The checks of a joke database: the line rules, the pairing into jokes and the duplicates,
// found in one parallel pass over the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The longest line the door's status screen shows whole.
constexpr size_t LongestShownLine = 74;

// One problem: its line (1-based) and what is wrong there.
struct Finding {
  uint64_t line = 0;
  std::string text;
};

// The most memory the repeat search takes for each joke: the hashes of its two lines
// (10 bytes), which its key and number (10 bytes) then replace, its share of the line
// offsets kept to read jokes again (a quarter of a byte: one for every 64 lines), and of
// the tables of the partitions being searched at the time. Beside it, whatever the file's
// size and its lines' lengths, each thread has the scratch of one piece of 65,536 lines
// and at most a block's more (8 bytes for each line's hash and 5 for its half of a key:
// 832 KiB for ordinary jokes, 2.5 MiB at most), its block, its partition's table and at most
// 256 KiB of texts read again; the repeats listed are kept in one list for all threads.
constexpr uint64_t RepeatSearchJokeBytes = 12;

struct CheckOptions {
  unsigned threads = 0;      // 0: one per processor
  uint64_t chunkBytes = 0;   // 0: a few chunks for each thread, 2 MiB at least
  size_t listLimit = 10000;  // problems listed at most (all are counted)
  // The repeat search's memory at most (RepeatSearchJokeBytes a joke); a database that
  // needs more is checked without it. 1 GiB (89 million jokes), 256 MiB on a 32-bit system,
  // whose programs have 2 to 3 GiB of room in all.
  uint64_t duplicateTableBytes = sizeof(void*) >= 8 ? uint64_t{1} << 30 : uint64_t{256} << 20;
  // Tests: the keys cut to their low keyBits bits (of 48), so that different jokes share keys.
  unsigned keyBits = 48;
  // Tests: called on every worker thread as it starts; what it throws ends the check.
  std::function<void()> workerStarts;
};

struct CheckReport {
  int error = 0;         // the DosError when the file could not be opened or read
  bool changed = false;  // the file changed while it was read
  uint64_t lines = 0;
  uint64_t jokes = 0;
  uint64_t problems = 0;          // every problem found, listed or not
  std::vector<Finding> listed;    // the first listLimit problems, in line order
  bool duplicatesChecked = true;  // false when the jokes were too many for the table
  std::string failure;            // not empty when the check could not be done (no memory left)
};

// Reads the whole database once and reports what is wrong with it.
CheckReport CheckJokeDatabase(std::string_view database, const CheckOptions& options = {});

// What is wrong with a stored total for a database of that many jokes, and what the door
// then does; empty when nothing is.
std::string TotalProblem(float stored, uint64_t counted);
