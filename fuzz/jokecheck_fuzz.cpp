// Any bytes as a joke database and as a fortune file: the check agrees with the counter and
// gives the same findings however the file is cut among threads; every joke taken from a
// record fits a database line.
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "fortune.h"
#include "fuzz_file.h"
#include "jokedb.h"

namespace {

void CheckDatabase(const std::string& name, uint64_t chunkBytes) {
  uint64_t lines = 0;
  if (!CountJokeLines(name, lines, {})) abort();
  CheckOptions whole;
  whole.threads = 1;
  const CheckReport one = CheckJokeDatabase(name, whole);
  if (one.error != 0 || one.lines != lines || one.problems != one.listed.size()) abort();
  CheckOptions cut;
  cut.threads = 3;
  cut.chunkBytes = chunkBytes;
  const CheckReport many = CheckJokeDatabase(name, cut);
  if (many.problems != one.problems || many.listed.size() != one.listed.size()) abort();
  for (size_t i = 0; i < one.listed.size(); ++i)
    if (many.listed[i].line != one.listed[i].line || many.listed[i].text != one.listed[i].text)
      abort();
}

// Every joke is two non-empty lines of at most 74 characters, no control bytes.
void CheckPart(const std::string& part) {
  if (part.empty() || part.size() > LongestShownLine) abort();
  for (const char c : part)
    if (static_cast<unsigned char>(c) < 32 || c == 127) abort();
}

void ReadAsFortunes(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  NextLine next = [&](std::string& line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  // As UTF-8 with the rules for records, and as code page 437 taking any two lines.
  RecordRules anyCp437;
  anyCp437.encoding = TextEncoding::Cp437;
  anyCp437.anyPair = true;
  ReadRecords(next, [&anyCp437](uint64_t, const std::vector<std::string>& lines) {
    for (const RecordRules& rules : {RecordRules{}, anyCp437}) {
      const RecordJoke joke = JokeFromRecord(lines, rules);
      if (joke.ok) {
        CheckPart(joke.question);
        CheckPart(joke.answer);
      } else if (joke.reason.empty()) {
        abort();
      }
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks how finely the file is cut: up to nine chunks.
  const uint64_t chunkBytes = size == 0 ? 1 : 1 + size / (1 + data[0] % 8);
  CheckDatabase(FuzzFile(data, size), chunkBytes);
  ReadAsFortunes(data, size);
  return 0;
}
