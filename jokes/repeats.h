// The check's repeat search: every partition of the jokes' keys searched on its own, and
// the jokes that share a key compared by their texts, read again from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "checkkeys.h"
#include "rangefile.h"

// A joke whose question and answer an earlier joke has, and the earliest such joke.
struct RepeatSeen {
  uint32_t joke, earlier;
};

// The repeats found: how many, and the first listLimit in joke order.
struct Repeats {
  uint64_t count = 0;
  std::vector<RepeatSeen> first;
};

// Searches every partition of the chunks' keys (paired, MakeKeys) on up to `threads`
// threads, each of which first runs threadStarts (may be empty). Throws when memory runs
// out.
Repeats FindRepeats(const RangeFile& file, const std::vector<ChunkKeys>& chunks, size_t listLimit,
                    unsigned threads, const std::function<void()>& threadStarts);
