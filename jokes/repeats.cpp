// The repeat search. A partition's keys are taken piece by piece in line order, so the
// first joke with a key is the earliest; a joke whose key was seen is compared with that
// first joke, and where the texts differ, with every other text the key has had.
#include "repeats.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "checkread.h"
#include "crew.h"

namespace {

// The lines of jokes read again from the file as the check reads them, byte by byte: a
// line without its line end (LF, or CR LF), a CR at the very end of the file kept.
class JokeText {
 public:
  JokeText(const RangeFile& file, const LineMarks& marks, uint32_t joke)
      : reader_(file, block_, sizeof block_) {
    uint64_t mark = 0, before = 0;
    marks.Find(2 * (uint64_t{joke} - 1), mark, before);
    reader_.Seek(mark);
    for (; before > 0; --before)
      while (Next() >= 0) {
      }
  }
  // The next byte of the line, LineEnd after its last one, or NoMore (file end, read error).
  static constexpr int LineEnd = -1, NoMore = -2;
  int Next() {
    if (ended_) return NoMore;
    const int byte = Take();
    if (byte == '\n') return LineEnd;
    if (byte < 0) {
      ended_ = true;
      return LineEnd;  // a last line without a line end
    }
    if (byte == '\r' && Peek() == '\n') {
      Take();
      return LineEnd;
    }
    return byte;
  }

 private:
  int Peek() {
    if (reader_.left() == 0 && !reader_.Refill()) return -1;
    return static_cast<unsigned char>(*reader_.next());
  }
  int Take() {
    const int byte = Peek();
    if (byte >= 0) reader_.Take(1);
    return byte;
  }

  alignas(PageSize) char block_[PageSize];
  PageReader reader_;
  bool ended_ = false;
};

// True when the two jokes' questions and answers are the same bytes.
bool SameJokeText(const RangeFile& file, const LineMarks& marks, uint32_t a, uint32_t b) {
  JokeText first(file, marks, a), second(file, marks, b);
  for (int lines = 0; lines < 2;) {
    const int byte = first.Next();
    if (byte != second.Next() || byte == JokeText::NoMore) return false;
    if (byte == JokeText::LineEnd) ++lines;
  }
  return true;
}

// Reads jokes again from the file as the check reads them, their question and answer
// joined by a line feed: forward from where the last one ended when the next is near,
// else from the nearest kept offset.
class JokeWalker {
 public:
  // Texts longer than this are compared as they stream instead (SameJokeText).
  static constexpr size_t Longest = 64 * 1024;

  JokeWalker(const RangeFile& file, const LineMarks& marks)
      : marks_(marks), block_(NewBlock()), reader_(file, block_.get(), BlockSize) {}

  // False when the joke cannot be read or is longer than Longest.
  bool Read(uint32_t joke, std::string& text) {
    const uint64_t question = 2 * (uint64_t{joke} - 1);
    if (question < next_ || question - next_ > 2 * LinesPerMark) Seek(question);
    for (; next_ < question; ++next_)
      if (!SkipLine()) return Lost();
    text.clear();
    if (!TakeLine(text)) return Lost();
    text += '\n';
    if (!TakeLine(text)) return Lost();
    next_ += 2;
    return true;
  }

 private:
  void Seek(uint64_t line) {
    uint64_t mark = 0, before = 0;
    marks_.Find(line, mark, before);
    reader_.Seek(mark);
    next_ = line - before;
  }
  bool Lost() {
    next_ = UINT64_MAX;  // the next read seeks
    return false;
  }
  bool SkipLine() {
    bool any = false;
    for (;;) {
      if (reader_.left() == 0 && !reader_.Refill()) return any;  // a last line without its end
      any = true;
      const char* begin = reader_.next();
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', reader_.left()));
      if (newline != nullptr) {
        reader_.Take(static_cast<size_t>(newline - begin) + 1);
        return true;
      }
      reader_.Take(reader_.left());
    }
  }
  // Appends the line without its line end; a CR at the very end of the file is kept.
  bool TakeLine(std::string& text) {
    const size_t start = text.size();
    bool any = false;
    for (;;) {
      if (reader_.left() == 0 && !reader_.Refill()) return any;
      any = true;
      const char* begin = reader_.next();
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', reader_.left()));
      const size_t size =
          newline == nullptr ? reader_.left() : static_cast<size_t>(newline - begin);
      if (text.size() - start + size > Longest) return false;
      text.append(begin, size);
      reader_.Take(size);
      if (newline == nullptr) continue;
      reader_.Take(1);
      if (text.size() > start && text.back() == '\r') text.pop_back();
      return true;
    }
  }

  const LineMarks& marks_;
  Block block_;
  PageReader reader_;
  uint64_t next_ = UINT64_MAX;  // the line that starts at the reader's next byte
};

// One partition's run of keys in one piece.
using KeyRun = std::pair<const StoredKey*, const StoredKey*>;

// The partition's runs of keys in every piece that has some, in line order, and how many
// keys they hold.
std::vector<KeyRun> PartitionRuns(const std::vector<ChunkKeys>& chunks, size_t partition,
                                  size_t& keys) {
  std::vector<KeyRun> runs;
  keys = 0;
  for (const ChunkKeys& chunk : chunks) {
    for (const KeyPiece& piece : chunk.pieces) {
      const KeyRun run = piece.Partition(partition);
      if (run.first == run.second) continue;
      runs.push_back(run);
      keys += static_cast<size_t>(run.second - run.first);
    }
  }
  return runs;
}

// The search of one partition.
class PartitionSearch {
 public:
  // room: the thread's own for the table, reused from partition to partition.
  PartitionSearch(const RangeFile& file, const LineMarks& marks, size_t keys, size_t listLimit,
                  std::vector<StoredKey>& room)
      : file_(file),
        marks_(marks),
        listLimit_(listLimit),
        table_(keys, room),
        later_(file, marks),
        earlier_(file, marks) {}

  // The runs are short (a few dozen keys) and lie far apart, where the processor's own
  // prefetching finds neither the next run nor the table's slots: the whole next run is
  // asked for ahead, a step of under a cache line at a time, and each key's slot a few keys
  // before its turn.
  Repeats Run(const std::vector<KeyRun>& runs) {
    constexpr ptrdiff_t Ahead = 8;
    constexpr ptrdiff_t KeysPerStep = 64 / sizeof(StoredKey);
    for (size_t run = 0; run < runs.size(); ++run) {
      if (run + 1 < runs.size()) {
        const auto [nextBegin, nextEnd] = runs[run + 1];
        for (ptrdiff_t key = 0; key < nextEnd - nextBegin; key += KeysPerStep)
          __builtin_prefetch(nextBegin + key);
      }
      const auto [begin, end] = runs[run];
      for (const StoredKey* at = begin; at < end; ++at) {
        if (end - at > Ahead) table_.Prefetch(at[Ahead].key());
        if (const uint32_t first = table_.Enter(*at); first != 0) Seen(at->joke(), first);
      }
    }
    return std::move(found_);
  }

 private:
  // A joke whose key the joke first was seen with: a repeat of the earliest joke of the
  // same text, or a text of its own that the key has not had.
  void Seen(uint32_t joke, uint32_t first) {
    haveText_ = later_.Read(joke, text_);
    uint32_t original = Same(joke, first) ? first : 0;
    for (size_t other = 0; original == 0 && other < others_.size(); ++other) {
      if (others_[other].first == first && Same(joke, others_[other].second))
        original = others_[other].second;
    }
    if (original == 0) {
      others_.emplace_back(first, joke);
    } else if (found_.count++ < listLimit_) {
      found_.first.push_back(RepeatSeen{joke, original});
    }
  }

  // True when the joke's text (text_ where it could be read whole) is the other's.
  bool Same(uint32_t joke, uint32_t other) {
    if (!haveText_) return SameJokeText(file_, marks_, joke, other);
    const std::string* earlier = EarlierText(other);
    if (earlier == nullptr) return SameJokeText(file_, marks_, joke, other);
    return text_ == *earlier;
  }

  // The text of a joke that others repeat, read again once and then kept while the texts
  // kept stay small; nullptr when it cannot be read whole.
  const std::string* EarlierText(uint32_t joke) {
    constexpr size_t MostKeptBytes = 256 * 1024;
    if (const auto kept = kept_.find(joke); kept != kept_.end()) return &kept->second;
    if (!earlier_.Read(joke, earlierText_)) return nullptr;
    // A kept text costs its bytes and its entry in the map (a few words).
    const size_t cost = earlierText_.size() + 64;
    if (keptBytes_ + cost > MostKeptBytes) return &earlierText_;
    keptBytes_ += cost;
    return &kept_.emplace(joke, earlierText_).first->second;
  }

  const RangeFile& file_;
  const LineMarks& marks_;
  const size_t listLimit_;
  KeyTable table_;
  JokeWalker later_, earlier_;  // the later jokes are read again in file order
  std::string text_, earlierText_;
  bool haveText_ = false;
  std::unordered_map<uint32_t, std::string> kept_;  // earlier texts, by their jokes
  size_t keptBytes_ = 0;
  // The other texts of keys seen with more than one, as the jokes that first had them:
  // (first of the key, joke).
  std::vector<std::pair<uint32_t, uint32_t>> others_;
  Repeats found_;
};

// The first listLimit of the repeats that the partitions found, in joke order, kept in one
// list that the threads add to as each partition is done: its memory is the same however
// many there are.
class RepeatList {
 public:
  explicit RepeatList(size_t listLimit) : listLimit_(listLimit) {}

  void Add(Repeats&& partition) {
    const std::lock_guard<std::mutex> guard(lock_);
    all_.count += partition.count;
    all_.first.insert(all_.first.end(), partition.first.begin(), partition.first.end());
    if (all_.first.size() >= 2 * listLimit_ + 1024) Keep();
  }
  Repeats Done() {
    Keep();
    std::sort(all_.first.begin(), all_.first.end(), Earlier);
    return std::move(all_);
  }

 private:
  static bool Earlier(const RepeatSeen& a, const RepeatSeen& b) { return a.joke < b.joke; }
  void Keep() {
    if (all_.first.size() <= listLimit_) return;
    std::nth_element(all_.first.begin(), all_.first.begin() + static_cast<ptrdiff_t>(listLimit_),
                     all_.first.end(), Earlier);
    all_.first.resize(listLimit_);
  }

  const size_t listLimit_;
  std::mutex lock_;
  Repeats all_;
};

}  // namespace

Repeats FindRepeats(const RangeFile& file, const std::vector<ChunkKeys>& chunks, size_t listLimit,
                    unsigned threads, const std::function<void()>& threadStarts) {
  const LineMarks marks(chunks);
  RepeatList found(listLimit);
  ShareItems<std::vector<StoredKey>>(
      threads, Partitions,
      [&](size_t partition, std::vector<StoredKey>& room) {
        size_t keys = 0;
        const std::vector<KeyRun> runs = PartitionRuns(chunks, partition, keys);
        found.Add(PartitionSearch(file, marks, keys, listLimit, room).Run(runs));
      },
      threadStarts);
  return found.Done();
}
