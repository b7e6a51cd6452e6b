// Any bytes as a joke database, read from memory with blocks and segments of a few bytes so
// that every line end falls on a boundary: the count, skips and reads agree with a plain
// splitting of the bytes, and so do the picker and the counter of the programs on the same
// bytes in a file. The first two bytes choose the block and the segment.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_file.h"
#include "jokedb.h"
#include "linereader.h"

namespace {

// The lines as the joke files define them, split the plain way.
std::vector<std::string> PlainLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t at = 0; at < size; ++at) {
    if (data[at] != '\n') {
      line += static_cast<char>(data[at]);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

uint64_t Hash(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t at = 0; at < size; ++at) hash = (hash ^ data[at]) * 1099511628211ull;
  return hash;
}

void Check(bool holds) {
  if (!holds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  LineScan scan;
  scan.blockSize = 1 + data[0] % 64;
  scan.segmentSize = 1 + data[1] % 256;
  scan.threadsFrom = 0;
  // Threads take long to start under the sanitizers: one input in 64, chosen by a hash of
  // the whole input, so that mutations of an input that used them mostly do not.
  scan.threads = Hash(data, size) % 64 == 0 ? 2 + data[0] % 3 : 1;
  data += 2;
  size -= 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> expected = PlainLines(data, size);

  LineReader counter(scan);
  counter.OpenBytes(bytes);
  uint64_t lines = 0, last = 0;
  Check(counter.CountLines(lines, [&](uint64_t soFar) {
    Check(soFar >= last && soFar <= expected.size());
    last = soFar;
  }));
  Check(lines == expected.size());

  LineReader reader(scan);
  reader.OpenBytes(bytes);
  std::string line;
  for (const std::string& want : expected) Check(reader.ReadLine(line) && line == want);
  Check(!reader.ReadLine(line) && reader.error() == 0);

  // Skips to the first, a middle, the last and past the last line.
  for (const size_t skip : {size_t{0}, expected.size() / 2, expected.size() - (expected.size() > 0),
                            expected.size(), expected.size() + 1}) {
    LineReader skipper(scan);
    skipper.OpenBytes(bytes);
    Check(skipper.SkipLines(skip) == (skip <= expected.size()));
    Check(skipper.ReadLine(line) == (skip < expected.size()));
    if (skip < expected.size()) Check(line == expected[skip]);
  }

  // The programs' own picker and counter agree on the same bytes in a file.
  const std::string name = FuzzFile(data, size);
  Check(CountJokeLines(name, lines, [](uint64_t) {}) && lines == expected.size());
  const auto jokes = static_cast<int64_t>(JokesForLines(lines));
  std::string question, answer;
  if (jokes > 0) {
    Check(PickJoke(name, jokes, question, answer));
    Check(question == expected[2 * static_cast<size_t>(jokes) - 2]);
    Check(answer == expected[2 * static_cast<size_t>(jokes) - 1]);
  }
  Check(!PickJoke(name, jokes + 1, question, answer));
  return 0;
}
