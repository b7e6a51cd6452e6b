// The line reader's scan: every newline counter the processor runs, and counts and skips
// shared among threads, against a plain reading of the same bytes.
#include "linereader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "doserror.h"
#include "fileutil.h"
#include "test_files.h"

namespace {

class LineScanTest : public TempFolderTest {
 protected:
  LineScanTest() : TempFolderTest("grinbox-scan") {}
};

size_t PlainCount(const char* bytes, size_t size) {
  size_t count = 0;
  for (size_t at = 0; at < size; ++at) count += bytes[at] == '\n';
  return count;
}

// The lines of the bytes as the joke files define them, split the slow and obvious way.
std::vector<std::string> PlainLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (const char byte : bytes) {
    if (byte != '\n') {
      line += byte;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Lines of varied lengths (empty ones, CR LF and lone LF), so line ends fall at every offset
// of a small block or segment.
std::string MixedLines(size_t lines) {
  std::string bytes;
  for (size_t line = 0; line < lines; ++line) {
    bytes += std::string(line * 5 % 11, static_cast<char>('a' + line % 26));
    bytes += line % 3 == 0 ? "\n" : "\r\n";
  }
  return bytes;
}

TEST(NewlineCounters, EachAgreesWithAPlainCount) {
  // Sizes around every vector width and round, and runs long enough to fill a lane's
  // byte counter (255 rounds) several times over.
  std::vector<std::string> blocks = {"", "\n", "a", "\r\n\r\n", std::string(100000, '\n')};
  for (size_t size : {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 320})
    blocks.push_back(std::string(size, '\n'));
  std::string mixed;
  for (size_t at = 0; at < 70000; ++at) mixed += at % 3 == 0 || at % 7 == 0 ? '\n' : 'x';
  blocks.push_back(mixed);
  const std::vector<NewlineCounter> counters = NewlineCountersHere();
  ASSERT_GE(counters.size(), 2u);
  EXPECT_EQ(CountNewlines(mixed.data(), mixed.size()), PlainCount(mixed.data(), mixed.size()));
  for (const NewlineCounter& counter : counters) {
    for (const std::string& block : blocks) {
      EXPECT_EQ(counter.count(block.data(), block.size()), PlainCount(block.data(), block.size()))
          << counter.name << " " << block.size();
    }
    // From every start within a vector and to every end: no byte is counted twice or
    // missed at either edge, and no byte past the end is read.
    for (size_t from = 0; from < 70; ++from) {
      for (size_t size = 0; size + from <= 600; size += 13) {
        const std::string piece = mixed.substr(from, size);
        EXPECT_EQ(counter.count(piece.data(), piece.size()), PlainCount(piece.data(), size))
            << counter.name << " from " << from << " size " << size;
      }
    }
  }
}

// Scans small enough that a few hundred bytes cross many blocks and segments, with one to
// four threads.
std::vector<LineScan> SmallScans() {
  std::vector<LineScan> scans;
  for (unsigned threads : {2u, 4u}) {
    for (size_t block : {1u, 8u}) {
      for (uint64_t segment : {1u, 5u, 64u}) scans.push_back({block, 0, segment, threads});
    }
  }
  return scans;
}

const std::vector<std::string>& ScanFiles() {
  static const std::vector<std::string> files = {
      "",
      "\n",
      "x",
      "\r\n\r\n",
      "one\r\ntwo",
      "1234567\n",  // the line end is the last byte of an 8-byte block
      "1234\r\n6789abcdef\r",
      std::string(64, '\n'),
      std::string(63, 'q') + "\n" + std::string(64, 'r'),  // ends unended on a segment edge
      MixedLines(150),
      MixedLines(151) + "tail without an end",
  };
  return files;
}

TEST_F(LineScanTest, CountsSharedAmongThreadsMatchAPlainReading) {
  for (const std::string& bytes : ScanFiles()) {
    WriteFile("LINES.DAT", bytes);
    const uint64_t expected = PlainLines(bytes).size();
    for (const LineScan& scan : SmallScans()) {
      LineReader reader(scan);
      ASSERT_TRUE(reader.Open("LINES.DAT"));
      std::vector<uint64_t> reports;
      uint64_t lines = 99;
      EXPECT_TRUE(reader.CountLines(lines, [&](uint64_t soFar) { reports.push_back(soFar); }));
      const std::string plan = " block " + std::to_string(scan.blockSize) + " segment " +
                               std::to_string(scan.segmentSize) + " threads " +
                               std::to_string(scan.threads) + " file of " +
                               std::to_string(bytes.size());
      EXPECT_EQ(lines, expected) << plan;
      // The running count only grows and never passes the total.
      for (size_t at = 1; at < reports.size(); ++at) EXPECT_GE(reports[at], reports[at - 1]);
      if (!reports.empty()) {
        EXPECT_LE(reports.back(), expected) << plan;
      }
    }
  }
}

TEST_F(LineScanTest, SkipsSharedAmongThreadsLandOnTheRightLine) {
  for (const std::string& bytes : ScanFiles()) {
    WriteFile("LINES.DAT", bytes);
    const std::vector<std::string> expected = PlainLines(bytes);
    for (const LineScan& scan : SmallScans()) {
      // Every landing place, and one and two past the last line.
      for (size_t skip = 0; skip <= expected.size() + 1; skip += 1 + skip / 8) {
        LineReader reader(scan);
        ASSERT_TRUE(reader.Open("LINES.DAT"));
        const std::string plan =
            "skip " + std::to_string(skip) + " segment " + std::to_string(scan.segmentSize) +
            " block " + std::to_string(scan.blockSize) + " file of " + std::to_string(bytes.size());
        EXPECT_EQ(reader.SkipLines(skip), skip <= expected.size()) << plan;
        std::string line, next;
        EXPECT_EQ(reader.ReadLine(line), skip < expected.size()) << plan;
        if (skip < expected.size()) {
          EXPECT_EQ(line, expected[skip]) << plan;
        }
        if (skip + 1 < expected.size()) {
          ASSERT_TRUE(reader.ReadLine(next)) << plan;
          EXPECT_EQ(next, expected[skip + 1]) << plan;
        }
      }
    }
  }
}

TEST(LineScan, BytesInMemoryReadAsAFileWould) {
  for (const std::string& bytes : ScanFiles()) {
    const std::vector<std::string> expected = PlainLines(bytes);
    for (const LineScan& scan : {LineScan{}, LineScan{3, 0, 5, 2}}) {
      LineReader reader(scan);
      reader.OpenBytes(bytes);
      std::vector<std::string> lines;
      std::string line;
      while (reader.ReadLine(line)) lines.push_back(line);
      EXPECT_EQ(lines, expected) << bytes.size();
      LineReader counter(scan);
      counter.OpenBytes(bytes);
      uint64_t count = 0;
      EXPECT_TRUE(counter.CountLines(count, nullptr));
      EXPECT_EQ(count, expected.size());
      LineReader skipper(scan);
      skipper.OpenBytes(bytes);
      EXPECT_EQ(skipper.SkipLines(expected.size() / 2), true);
      EXPECT_EQ(skipper.ReadLine(line), expected.size() / 2 < expected.size());
    }
  }
}

TEST_F(LineScanTest, ALineReadBeforeACountOrSkipIsNotCountedAgain) {
  const std::string bytes = MixedLines(200);
  WriteFile("LINES.DAT", bytes);
  const std::vector<std::string> expected = PlainLines(bytes);
  const LineScan scan{4, 0, 16, 3};
  LineReader counter(scan);
  ASSERT_TRUE(counter.Open("LINES.DAT"));
  std::string line;
  ASSERT_TRUE(counter.ReadLine(line));
  ASSERT_TRUE(counter.ReadLine(line));
  uint64_t lines = 0;
  EXPECT_TRUE(counter.CountLines(lines, nullptr));
  EXPECT_EQ(lines, expected.size() - 2);
  LineReader skipper(scan);
  ASSERT_TRUE(skipper.Open("LINES.DAT"));
  ASSERT_TRUE(skipper.SkipLines(7));
  ASSERT_TRUE(skipper.SkipLines(100));
  ASSERT_TRUE(skipper.ReadLine(line));
  EXPECT_EQ(line, expected[107]);
}

TEST_F(LineScanTest, AThrowingProgressStopsEveryThreadAndClosesTheFile) {
  // Large enough that the caller, which reports, gets blocks of its own beside the helpers.
  WriteFile("JOKES.DAT", MixedLines(400000));
  const size_t before = OpenDescriptors();
  for (unsigned threads : {2u, 8u, 16u}) {
    for (int throwAt : {1, 5}) {
      int reports = 0;
      bool thrown = false;
      try {
        LineReader reader(LineScan{512, 0, 1024, threads});
        ASSERT_TRUE(reader.Open("JOKES.DAT"));
        uint64_t lines = 0;
        reader.CountLines(lines, [&](uint64_t) {
          if (++reports == throwAt) throw std::runtime_error("F10");
        });
      } catch (const std::runtime_error&) {
        thrown = true;
      }
      // The first report always comes. How many follow depends on how many blocks the
      // helpers leave the caller (under an emulator they may take nearly all), so a count
      // may end before a later report; one that reaches it must stop there.
      EXPECT_TRUE(thrown || (throwAt > 1 && reports < throwAt))
          << "the progress exception was swallowed";
      if (thrown) {
        EXPECT_EQ(reports, throwAt);
      }
      EXPECT_EQ(OpenDescriptors(), before) << threads;
    }
  }
}

// A stop request set while the threads count one round of segments (the whole file) ends
// the count before the round is done, and nothing is reported after it; one set before
// the count lets no thread count a segment.
TEST_F(LineScanTest, AStopRequestEndsAThreadedCountWithinItsSegments) {
  const std::string bytes = MixedLines(2000000);
  WriteFile("JOKES.DAT", bytes);
  const uint64_t total = PlainCount(bytes.data(), bytes.size());
  const LineScan scan{512, 0, 16384, 4};  // 16 KiB segments: the file is one round
  std::atomic<int> stop{0};
  SetFileStopFlag(&stop);
  LineReader reader(scan);
  ASSERT_TRUE(reader.Open("JOKES.DAT"));
  uint64_t lines = 0;
  int reportsAfter = 0;
  const bool counted = reader.CountLines(lines, [&](uint64_t) {
    if (stop != 0) ++reportsAfter;
    stop = 1;  // as the signal handler sets it
  });
  EXPECT_FALSE(counted);
  EXPECT_EQ(reader.error(), DosGeneralFailure);
  EXPECT_EQ(reportsAfter, 0);
  EXPECT_LT(lines, total);
  LineReader late(scan);
  ASSERT_TRUE(late.Open("JOKES.DAT"));
  EXPECT_FALSE(late.CountLines(lines, nullptr));
  EXPECT_EQ(lines, 0u);
  SetFileStopFlag(nullptr);
}

TEST_F(LineScanTest, TheProgramsOwnScanEndsItsRunningCountAtTheTotal) {
  // Large enough that the usual scan shares it among threads: the last report is the
  // total whatever order the threads finish in.
  const std::string line = "Why do sysops never sleep? The modem keeps ringing\r\n";
  std::string bytes;
  while (bytes.size() < LineScan{}.threadsFrom + (1u << 20)) bytes += line;
  bytes += "an unended last line";
  WriteFile("JOKES.DAT", bytes);
  const uint64_t expected = PlainCount(bytes.data(), bytes.size()) + 1;
  LineReader reader;
  ASSERT_TRUE(reader.Open("JOKES.DAT"));
  std::vector<uint64_t> reports;
  uint64_t lines = 0;
  ASSERT_TRUE(reader.CountLines(lines, [&](uint64_t soFar) { reports.push_back(soFar); }));
  EXPECT_EQ(lines, expected);
  // How many reports come before the last depends on how the threads were scheduled (on a
  // busy machine the helpers may count every segment first); the count only ever grows.
  ASSERT_FALSE(reports.empty());
  for (size_t at = 1; at < reports.size(); ++at) EXPECT_GT(reports[at], reports[at - 1]);
  EXPECT_EQ(reports.back(), expected - 1);  // the unended line is added after the scan
  LineReader picker;
  ASSERT_TRUE(picker.Open("JOKES.DAT"));
  ASSERT_TRUE(picker.SkipLines(expected - 2));
  std::string text;
  ASSERT_TRUE(picker.ReadLine(text));
  EXPECT_EQ(text + "\r\n", line);
  ASSERT_TRUE(picker.ReadLine(text));
  EXPECT_EQ(text, "an unended last line");
  EXPECT_FALSE(picker.ReadLine(text));
}

}  // namespace

namespace {

// A move to any line's start, on a page or a few bytes into one, reads on from that line, in
// a file and in bytes, however small the reader's block.
TEST_F(LineScanTest, AMoveToALineStartReadsOnFromThatLine) {
  std::string bytes;
  std::vector<uint64_t> starts;
  for (int k = 0; k < 3000; ++k) {
    starts.push_back(bytes.size());
    bytes += "line " + std::to_string(k) + std::string(static_cast<size_t>(k % 13), '.') + "\r\n";
  }
  WriteFile("LINES.DAT", bytes);
  const std::vector<std::string> lines = PlainLines(bytes);
  for (const size_t block : {size_t{7}, size_t{4096}, LineReaderBlockSize}) {
    LineScan scan;
    scan.blockSize = block;
    LineReader reader(scan);
    ASSERT_TRUE(reader.Open("LINES.DAT"));
    for (const size_t k :
         {size_t{0}, size_t{1}, size_t{245}, size_t{246}, size_t{1999}, size_t{2999}}) {
      ASSERT_TRUE(reader.MoveTo(starts[k]));
      EXPECT_EQ(reader.Position(), starts[k]);
      std::string line;
      ASSERT_TRUE(reader.ReadLine(line));
      EXPECT_EQ(line, lines[k]) << "block " << block;
      if (k + 1 < lines.size()) {
        ASSERT_TRUE(reader.SkipLines(0) && reader.ReadLine(line));
        EXPECT_EQ(line, lines[k + 1]);
        EXPECT_EQ(reader.Position(), k + 2 < starts.size() ? starts[k + 2] : bytes.size());
      }
    }
  }
}

}  // namespace
