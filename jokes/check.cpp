// The database check. The file is cut into chunks that a crew of threads shares, and read
// once: every line's rules are checked and its hash is put aside. Once every chunk knows
// the number of its first line, the hashes are paired into the jokes' keys, from which the
// repeats are found (repeats.h). Jokes that share a key are compared by their texts, read
// again from the file, before any is reported.
#include "check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "checkkeys.h"
#include "checkread.h"
#include "crew.h"
#include "doserror.h"
#include "jokedb.h"
#include "rangefile.h"
#include "repeats.h"
#include "settings.h"

namespace {

// Below this a chunk is not worth a thread of its own; above the largest, a share of the
// file would be too coarse for the threads to finish together.
constexpr uint64_t SmallestChunk = 2 * 1024 * 1024;
constexpr uint64_t LargestChunk = 8 * 1024 * 1024;
constexpr unsigned MostThreads = 16;

// The problems of one line, in the order they are listed for it.
enum Kind : uint8_t { Blank, Control, LoneCr, Utf8, Long, NoLineEnd, OddLines, Repeat };

// A problem found by a thread, kept small; its text is made only when it is listed.
struct Problem {
  uint64_t line;  // 1-based
  Kind kind;
  uint8_t byte;    // Control: the first control byte
  uint64_t where;  // Control, LoneCr: its column; Long: the length; Repeat: the earlier joke
  uint64_t count;  // Control, LoneCr: how many in the line
};

bool operator<(const Problem& a, const Problem& b) {
  return a.line != b.line ? a.line < b.line : a.kind < b.kind;
}

// A share of the file, read by one thread.
struct Chunk {
  uint64_t begin = 0, end = 0;  // owns the lines that start in [begin, end)
  uint64_t lines = 0;           // the lines that start there
  // Its first listLimit problems, their lines counted from its own first line till every
  // chunk before it is read.
  std::vector<Problem> problems;
  uint64_t problemCount = 0;
  bool failed = false;
};

// Reads a chunk's lines once: their problems, and with repeats looked for, their hashes
// and marks.
class ChunkChecker {
 public:
  ChunkChecker(const RangeFile& file, Chunk& chunk, const CheckOptions& options,
               PieceKeeper& keeper)
      : file_(file), chunk_(chunk), listLimit_(options.listLimit), keeper_(keeper) {}

  // buffer: BlockSize bytes of room. Called, not built into the crew's loop around it: the
  // line loop then keeps its hasher and cursor in registers (measured).
  [[gnu::noinline]] void Run(char* buffer) {
    LineCursor cursor(file_, chunk_.begin, buffer);
    if (!cursor.SkipToLineStart()) {
      chunk_.failed = cursor.failed();
      return;
    }
    const bool keep = keeper_.keeping();
    uint64_t line = 0;  // within the chunk
    const LineHasher fresh;
    LineFacts facts;
    for (;;) {
      cursor.PlainLines(chunk_.end, fresh, [&](uint64_t start, size_t length, uint64_t hash) {
        if (length == 0) {
          Add(line, Blank);
        } else if (length > LongestShownLine) {
          Add(line, Long, length);
        }
        if (keep) keeper_.Keep(line, start, hash);
        ++line;
      });
      if (keep) keeper_.Between();
      const uint64_t start = cursor.position();
      if (start >= chunk_.end || !cursor.NextLine(facts)) break;
      CheckLine(line, facts);
      if (keep) keeper_.Keep(line, start, facts.hasher.Finish());
      ++line;
    }
    chunk_.lines = line;
    chunk_.failed = cursor.failed();
    if (keep) keeper_.Finish();
  }

 private:
  void Add(uint64_t line, Kind kind, uint64_t where = 0, uint64_t count = 0, uint8_t byte = 0) {
    ++chunk_.problemCount;
    // The lines of a chunk come in order, so its first problems are the ones to keep.
    if (chunk_.problems.size() < listLimit_)
      chunk_.problems.push_back(Problem{line + 1, kind, byte, where, count});
  }

  void CheckLine(uint64_t line, const LineFacts& facts) {
    if (facts.length == 0) Add(line, Blank);
    if (facts.special) {
      if (facts.controls > 0)
        Add(line, Control, facts.firstControl, facts.controls, facts.firstControlByte);
      if (facts.crs > 0) Add(line, LoneCr, facts.firstCr, facts.crs);
      if (facts.nonAscii && facts.utf8.Valid()) Add(line, Utf8);
    }
    if (facts.length > LongestShownLine) Add(line, Long, facts.length);
  }

  const RangeFile& file_;
  Chunk& chunk_;
  size_t listLimit_;
  PieceKeeper& keeper_;
};

// The number of threads that share the work.
unsigned Workers(const CheckOptions& options) {
  if (options.threads != 0) return options.threads;
  return std::clamp(UsableProcessors(), 1u, MostThreads);
}

// Threads for the repeat search: one for a small database, where starting more costs more
// than it saves.
unsigned RepeatWorkers(const CheckOptions& options, uint64_t jokes) {
  constexpr uint64_t JokesPerWorker = 256 * 1024;
  return static_cast<unsigned>(std::min<uint64_t>(Workers(options), 1 + jokes / JokesPerWorker));
}

std::vector<Chunk> CutIntoChunks(uint64_t size, const CheckOptions& options) {
  const unsigned threads = Workers(options);
  uint64_t chunkBytes = options.chunkBytes;
  if (chunkBytes == 0) {
    // Several chunks per thread, so a thread the system holds back leaves its share to
    // the others.
    constexpr uint64_t ChunksPerThread = 32;
    chunkBytes = std::clamp<uint64_t>(size / (uint64_t{threads} * ChunksPerThread), SmallestChunk,
                                      LargestChunk);
    // Whole blocks, so that every read of the file starts on a page.
    chunkBytes = (chunkBytes + BlockSize - 1) / BlockSize * BlockSize;
  }
  std::vector<Chunk> chunks;
  for (uint64_t begin = 0; begin < size || chunks.empty(); begin += chunkBytes) {
    Chunk chunk;
    chunk.begin = begin;
    chunk.end = std::min(size, begin + chunkBytes);
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

// The repeats as problems at their questions' lines, each naming the joke's first
// appearance.
void AddRepeats(const Repeats& found, CheckReport& report, std::vector<Problem>& problems) {
  report.problems += found.count;
  for (const RepeatSeen& repeat : found.first)
    problems.push_back(Problem{2 * uint64_t{repeat.joke} - 1, Repeat, 0, repeat.earlier, 0});
}

std::string JokeLineText(uint64_t line) {
  const uint64_t joke = (line + 1) / 2;
  return (line % 2 == 1 ? "the question of joke " : "the answer of joke ") + std::to_string(joke);
}

std::string ProblemText(const Problem& problem) {
  switch (problem.kind) {
    case Blank:
      return "blank line (" + JokeLineText(problem.line) +
             "): every later question and answer is shifted by one line";
    case Control: {
      std::string text = "control character " + std::to_string(problem.byte) + " at column " +
                         std::to_string(problem.where);
      if (problem.count > 1) text += " (" + std::to_string(problem.count) + " in the line)";
      return text;
    }
    case LoneCr:
      return "lone CR at column " + std::to_string(problem.where) +
             " (a CR without LF ends no line)";
    case Utf8:
      return "UTF-8 text, not code page 437: a CP437 board shows other characters";
    case Long:
      return "line of " + std::to_string(problem.where) + " characters, over " +
             std::to_string(LongestShownLine) + ": the status screen cuts it";
    case NoLineEnd:
      return "no line end after the last line";
    case OddLines:
      return "odd number of lines: the last question has no answer";
    case Repeat:
      return "joke " + std::to_string((problem.line + 1) / 2) + " repeats joke " +
             std::to_string(problem.where) + " (line " + std::to_string(2 * problem.where - 1) +
             ")";
  }
  return "";
}

// Each chunk's lines numbered from the file's first: its first line's number, and its
// problems'. The total of lines.
uint64_t NumberLines(std::vector<Chunk>& chunks, std::vector<ChunkKeys>& keys) {
  uint64_t lines = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    keys[i].firstLine = lines;
    for (KeyPiece& piece : keys[i].pieces) piece.firstLine += lines;
    for (Problem& problem : chunks[i].problems) problem.line += lines;
    lines += chunks[i].lines;
  }
  return lines;
}

// The jokes' keys of every piece, made from its hashes by the threads, each piece's last
// question answered by the first line of the pieces after it. The answers are taken before
// any piece's keys take its hashes' place.
void PairIntoKeys(std::vector<ChunkKeys>& chunks, const CheckOptions& options) {
  const uint64_t keyMask =
      options.keyBits >= KeyBits ? KeyMask : (uint64_t{1} << options.keyBits) - 1;
  std::vector<KeyPiece*> pieces;
  for (ChunkKeys& chunk : chunks)
    for (KeyPiece& piece : chunk.pieces) pieces.push_back(&piece);
  std::vector<std::optional<uint64_t>> answers(pieces.size());
  for (size_t i = pieces.size(); i-- > 1;)
    answers[i - 1] = StoredHashes(pieces[i]->hashes, pieces[i]->hashCount)[0];
  ShareItems<std::vector<StoredKey>>(
      Workers(options), pieces.size(),
      [&](size_t i, std::vector<StoredKey>& made) {
        MakeKeys(*pieces[i], answers[i], keyMask, made);
      },
      options.workerStarts);
}

// What a thread of the pass keeps from chunk to chunk: its block, and its hashes of the
// piece it reads.
struct ScanScratch {
  Block block = NewBlock();
  std::vector<uint64_t> hashes;
};

// The one pass over the open file; false when a read failed. With repeats looked for, the
// chunks' keys are left in partitions in the arena, and their lines' marks kept.
bool ScanChunks(const RangeFile& file, const CheckOptions& options, std::vector<Chunk>& chunks,
                std::vector<ChunkKeys>& keys, HashArena& arena, CheckReport& report) {
  // The hashes are kept while they fit the repeat search's memory; past it the search is
  // given up.
  const uint64_t mostLines = 2 * (options.duplicateTableBytes / RepeatSearchJokeBytes);
  // Word-sized, so no processor needs a library for it (ARMv5 has no 64-bit atomics): it
  // stops growing once past mostLines, a few hundred million at most.
  std::atomic<size_t> hashedLines{0};
  std::atomic<bool> keyed{true};
  ShareItems<ScanScratch>(
      Workers(options), chunks.size(),
      [&](size_t i, ScanScratch& scratch) {
        PieceKeeper keeper(keys[i], keyed ? &arena : nullptr, scratch.hashes);
        ChunkChecker(file, chunks[i], options, keeper).Run(scratch.block.get());
        // A chunk of at most a few MiB holds fewer lines than a word can count.
        if (keeper.keeping() && (hashedLines += static_cast<size_t>(chunks[i].lines)) > mostLines)
          keyed = false;
      },
      options.workerStarts);
  for (const Chunk& chunk : chunks)
    if (chunk.failed) return false;
  const uint64_t lines = NumberLines(chunks, keys);
  char last = '\n';
  if (file.size() > 0 && file.ReadAt(file.size() - 1, &last, 1) != 1) return false;
  report.lines = lines;
  report.jokes = JokesForLines(lines);
  report.duplicatesChecked = keyed && report.jokes < UINT32_MAX &&
                             report.jokes <= options.duplicateTableBytes / RepeatSearchJokeBytes;
  if (report.duplicatesChecked) PairIntoKeys(keys, options);
  Chunk& final = chunks.back();
  if (last != '\n') final.problems.push_back(Problem{lines, NoLineEnd, 0, 0, 0});
  if (lines % 2 == 1) final.problems.push_back(Problem{lines, OddLines, 0, 0, 0});
  final.problemCount += (last != '\n' ? 1 : 0) + lines % 2;
  return true;
}

// The check of the open file; throws when memory or threads run out.
void CheckOpenFile(const RangeFile& file, const CheckOptions& options, CheckReport& report) {
  std::vector<Chunk> chunks = CutIntoChunks(file.size(), options);
  std::vector<ChunkKeys> keys(chunks.size());
  // Large pages pay from a few of them on.
  HashArena arena(file.size() >= (64u << 20));
  const bool read = ScanChunks(file, options, chunks, keys, arena, report);
  Repeats repeats;
  if (read && report.duplicatesChecked) {
    repeats = FindRepeats(file, keys, options.listLimit, RepeatWorkers(options, report.jokes),
                          options.workerStarts);
  }
  // A file that changed under the reader is reported as such, even where a read failed
  // because it got shorter.
  report.changed = !file.Unchanged();
  if (!read || report.changed) {
    if (!report.changed) report.error = DosGeneralFailure;
    return;
  }
  std::vector<Problem> problems;
  for (const Chunk& chunk : chunks) {
    report.problems += chunk.problemCount;
    problems.insert(problems.end(), chunk.problems.begin(), chunk.problems.end());
  }
  AddRepeats(repeats, report, problems);
  std::sort(problems.begin(), problems.end());
  report.listed.clear();
  for (size_t i = 0; i < problems.size() && i < options.listLimit; ++i)
    report.listed.push_back(Finding{problems[i].line, ProblemText(problems[i])});
}

}  // namespace

CheckReport CheckJokeDatabase(std::string_view database, const CheckOptions& options) {
  CheckReport report;
  RangeFile file;
  if (!file.Open(database)) {
    report.error = file.error();
    return report;
  }
  try {
    CheckOpenFile(file, options, report);
  } catch (const std::bad_alloc&) {
    report = CheckReport{};
    report.failure = "not enough memory for the check";
  } catch (const std::system_error& error) {
    report = CheckReport{};
    report.failure = std::string("the check could not go on: ") + error.what();
  }
  return report;
}

std::string TotalProblem(float stored, uint64_t counted) {
  if (counted == 0 && stored == 0)
    return "the database holds no jokes: the door stops with error 3";
  if (counted > 0 && stored == TotalJokesFor(counted)) return "";
  std::string shown = FormatNumber(stored);
  shown.erase(0, shown.find_first_not_of(' '));
  shown.erase(shown.find_last_not_of(' ') + 1);
  const std::string head =
      "stored total " + shown + " differs from the " + std::to_string(counted) + " jokes counted: ";
  if (stored == 0) return head + "the door stops with error 3";
  if (stored < 1) return head + "most runs of the door show an empty joke";
  if (std::ceil(static_cast<double>(stored)) > static_cast<double>(counted))
    return head + "runs that pick a joke above " + std::to_string(counted) +
           " end at the door's general error";
  return head + "jokes above " + shown + " are never picked";
}
