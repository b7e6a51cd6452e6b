// Any bytes as a joke database: counting and picking agree on how many lines there are.
#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "jokedb.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = FuzzFile(data, size);
  uint64_t lines = 0;
  if (!CountJokeLines(name, lines, [](uint64_t) {})) abort();
  if (lines > size) abort();
  const int64_t jokes = static_cast<int64_t>(JokesForLines(lines));
  std::string question, answer;
  // The last whole joke can be picked; the one after it cannot.
  if (jokes > 0 && !PickJoke(name, jokes, question, answer)) abort();
  if (PickJoke(name, jokes + 1, question, answer)) abort();
  return 0;
}
