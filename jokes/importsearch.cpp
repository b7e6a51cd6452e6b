// The import's repeat search: every pair of neighbouring lines of the database keyed as the
// check keys a joke, and looked up among the keys of the jokes to add; the pairs that start
// a joke and whose keys are there are read again and compared.
#include "importsearch.h"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_map>
#include <utility>

#include "checkread.h"
#include "crew.h"
#include "doserror.h"
#include "jokehash.h"
#include "linereader.h"
#include "rangefile.h"

namespace {

constexpr uint64_t ChunkBytes = 32 * BlockSize;

// The keys of the jokes to add, for a quick look whether a pair of lines may be one of them.
class WantedKeys {
 public:
  explicit WantedKeys(const JokeList& jokes)
      : slots_(std::bit_ceil(std::max<size_t>(64, 4 * jokes.size())), 0) {
    for (size_t joke = 0; joke < jokes.size(); ++joke) {
      const uint64_t key = JokeKey(HashLine(jokes[joke].first), HashLine(jokes[joke].second));
      jokes_.emplace(key, joke);
      size_t at = Home(key);
      while (slots_[at] != 0 && slots_[at] != key) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = key;
    }
  }
  bool Has(uint64_t key) const {
    for (size_t at = Home(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == key) return true;
      if (slots_[at] == 0) return false;  // keys are never 0
    }
  }
  // The jokes to add that have the key.
  auto JokesWith(uint64_t key) const { return jokes_.equal_range(key); }

 private:
  size_t Home(uint64_t key) const { return static_cast<size_t>(key >> 20) & (slots_.size() - 1); }
  std::vector<uint64_t> slots_;
  std::unordered_multimap<uint64_t, size_t> jokes_;
};

// A pair of neighbouring lines whose key is among the wanted: its first line (within its
// chunk, then within the file), where that line starts, and the key.
struct Hit {
  uint64_t line, offset, key;
};

// What a chunk's lines hold for the search.
struct ChunkPairs {
  uint64_t begin = 0, end = 0;  // owns the lines that start in [begin, end)
  uint64_t lines = 0;
  uint64_t firstHash = 0, lastHash = 0, lastStart = 0;
  std::vector<Hit> hits;
  bool failed = false;
};

// Reads one chunk's lines through the thread's block, keying each with the line before it.
void ScanChunk(const RangeFile& file, const WantedKeys& wanted, ChunkPairs& chunk, char* block) {
  LineCursor cursor(file, chunk.begin, block);
  if (!cursor.SkipToLineStart()) {
    chunk.failed = cursor.failed();
    return;
  }
  auto take = [&](uint64_t start, uint64_t hash) {
    if (chunk.lines == 0) {
      chunk.firstHash = hash;
    } else if (const uint64_t key = JokeKey(chunk.lastHash, hash); wanted.Has(key)) {
      chunk.hits.push_back(Hit{chunk.lines - 1, chunk.lastStart, key});
    }
    chunk.lastHash = hash;
    chunk.lastStart = start;
    ++chunk.lines;
  };
  const LineHasher fresh;
  LineFacts facts;
  for (;;) {
    cursor.PlainLines(chunk.end, fresh,
                      [&](uint64_t start, size_t, uint64_t hash) { take(start, hash); });
    const uint64_t start = cursor.position();
    if (start >= chunk.end || !cursor.NextLine(facts)) break;
    take(start, facts.hasher.Finish());
  }
  chunk.failed = cursor.failed();
}

// The hits that start a joke (an even line, from 0), in line order, the pairs across chunk
// ends among them.
std::vector<Hit> JokeHits(std::vector<ChunkPairs>& chunks, const WantedKeys& wanted) {
  std::vector<Hit> hits;
  uint64_t line = 0;
  const ChunkPairs* previous = nullptr;  // the last chunk with lines
  for (ChunkPairs& chunk : chunks) {
    if (chunk.lines == 0) continue;
    if (previous != nullptr && (line - 1) % 2 == 0) {
      const uint64_t key = JokeKey(previous->lastHash, chunk.firstHash);
      if (wanted.Has(key)) hits.push_back(Hit{line - 1, previous->lastStart, key});
    }
    for (const Hit& hit : chunk.hits)
      if ((line + hit.line) % 2 == 0) hits.push_back(Hit{line + hit.line, hit.offset, hit.key});
    line += chunk.lines;
    previous = &chunk;
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.line < b.line; });
  return hits;
}

// Reads the joke at each hit and keeps, for every joke to add with its text, the first.
int Confirm(std::string_view database, const std::vector<Hit>& hits, const WantedKeys& wanted,
            const JokeList& jokes, std::vector<uint64_t>& found) {
  LineReader reader;
  if (!hits.empty() && !reader.Open(database)) return reader.error();
  std::string question, answer;
  for (const Hit& hit : hits) {
    if (!reader.MoveTo(hit.offset) || !reader.ReadLine(question) || !reader.ReadLine(answer))
      return reader.error() != 0 ? reader.error() : DosGeneralFailure;
    const auto [from, to] = wanted.JokesWith(hit.key);
    for (auto at = from; at != to; ++at) {
      if (found[at->second] == 0 && jokes[at->second].first == question &&
          jokes[at->second].second == answer)
        found[at->second] = hit.line / 2 + 1;
    }
  }
  return DosOk;
}

}  // namespace

int FindJokesInDatabase(std::string_view database, const JokeList& jokes,
                        std::vector<uint64_t>& found) {
  found.assign(jokes.size(), 0);
  RangeFile file;
  if (!file.Open(database)) return file.error();
  const WantedKeys wanted(jokes);
  std::vector<ChunkPairs> chunks;
  for (uint64_t begin = 0; begin < file.size(); begin += ChunkBytes) {
    chunks.emplace_back();
    chunks.back().begin = begin;
    chunks.back().end = std::min(file.size(), begin + ChunkBytes);
  }
  struct Scratch {
    Block block = NewBlock();
  };
  ShareItems<Scratch>(std::min(UsableProcessors(), 16u), chunks.size(),
                      [&](size_t chunk, Scratch& scratch) {
                        ScanChunk(file, wanted, chunks[chunk], scratch.block.get());
                      });
  for (const ChunkPairs& chunk : chunks)
    if (chunk.failed) return DosGeneralFailure;
  // Jokes other writers append meanwhile are not searched (the size is the open's): the
  // import is no writer yet, and an append never changes what lies before it.
  return Confirm(database, JokeHits(chunks, wanted), wanted, jokes, found);
}
