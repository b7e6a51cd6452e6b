// The checks of a joke database: the line rules, the pairing into jokes and the duplicates,
// found in one parallel pass over the file.
#pragma once

#include <cstddef>
#include <cstdint>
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

struct CheckOptions {
  unsigned threads = 0;      // 0: one per processor
  uint64_t chunkBytes = 0;   // 0: a few chunks for each thread, 8 MiB at least
  size_t listLimit = 10000;  // problems listed at most (all are counted)
  uint64_t duplicateTableBytes = uint64_t{1} << 30;  // above this, duplicates go unchecked
};

struct CheckReport {
  int error = 0;         // the DosError when the file could not be opened or read
  bool changed = false;  // the file changed while it was read
  uint64_t lines = 0;
  uint64_t jokes = 0;
  uint64_t problems = 0;          // every problem found, listed or not
  std::vector<Finding> listed;    // the first listLimit problems, in line order
  bool duplicatesChecked = true;  // false when the jokes were too many for the table
};

// Reads the whole database once and reports what is wrong with it.
CheckReport CheckJokeDatabase(std::string_view database, const CheckOptions& options = {});

// What is wrong with a stored total for a database of that many jokes, and what the door
// then does; empty when nothing is.
std::string TotalProblem(float stored, uint64_t counted);
