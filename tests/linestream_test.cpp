// The line reader on streams (standard input, a pipe named as an import's input): the line
// limit kept, an end at the first NUL byte and at the stream limit, and devices refused.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <thread>
#include <vector>

#include "doserror.h"
#include "linereader.h"
#include "sysfile.h"
#include "test_files.h"

namespace {

class LineStreamTest : public TempFolderTest {
 protected:
  LineStreamTest() : TempFolderTest("grinbox-stream") {}
};

// What a stream of these bytes gives: its lines, and why it ended.
struct StreamRead {
  std::vector<std::string> lines;
  std::vector<uint64_t> lengths;  // each line's whole length
  bool sawNul = false, overLimit = false;
};

StreamRead ReadAsStream(const std::string& bytes, uint64_t limit) {
  WriteFile("STREAM", bytes);
  const int fd = SysOpenRead("STREAM");
  EXPECT_GE(fd, 0);
  LineScan scan;
  scan.blockSize = 7;  // streams read in small blocks reach every boundary
  scan.streamLimit = limit;
  LineReader reader(scan);
  reader.OpenStream(fd);
  StreamRead read;
  std::string line;
  while (reader.ReadLine(line)) {
    read.lines.push_back(line);
    read.lengths.push_back(reader.lineLength());
  }
  EXPECT_EQ(reader.error(), 0);
  read.sawNul = reader.sawNul();
  read.overLimit = reader.overLimit();
  reader.Close();
  SysClose(fd);  // the reader leaves a stream it was handed open
  return read;
}

TEST_F(LineStreamTest, AStreamEndsAtItsFirstNulOrItsLimit) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t limit;
    std::vector<std::string> lines;
    bool sawNul, overLimit;
  };
  const std::vector<Case> cases = {
      {"whole", "Q1\r\nA1\nQ2", 100, {"Q1", "A1", "Q2"}, false, false},
      {"exactly the limit", "Q1\r\nA1\r\n", 8, {"Q1", "A1"}, false, false},
      {"one byte over", "Q1\r\nA1\r\nX", 8, {"Q1", "A1"}, false, true},
      {"cut in a line", "Q1\r\nA1 and more", 6, {"Q1", "A1"}, false, true},
      {"a NUL mid-line", std::string("Q1\nA\0more\nQ3\n", 13), 100, {"Q1", "A"}, true, false},
      {"a NUL first", std::string("\0Q1\n", 4), 100, {}, true, false},
      {"a NUL past the limit", std::string("Q1\nA1\n\0", 7), 4, {"Q1", "A"}, false, true},
  };
  for (const Case& c : cases) {
    const StreamRead read = ReadAsStream(c.bytes, c.limit);
    EXPECT_EQ(read.lines, c.lines) << c.name;
    EXPECT_EQ(read.sawNul, c.sawNul) << c.name;
    EXPECT_EQ(read.overLimit, c.overLimit) << c.name;
  }
}

// A line is cut to the limit, and its whole length is still told.
TEST_F(LineStreamTest, AStreamKeepsTheLineLimit) {
  const StreamRead read =
      ReadAsStream(std::string(3 * MaxLineLength, 'x') + "\r\nnext\nlast\r", 1 << 20);
  ASSERT_EQ(read.lines.size(), 3u);
  EXPECT_EQ(read.lines[0], std::string(MaxLineLength, 'x'));
  EXPECT_EQ(read.lines[1], "next");
  EXPECT_EQ(read.lines[2], "last\r");  // a CR without its LF is no line end
  EXPECT_EQ(read.lengths, (std::vector<uint64_t>{3 * MaxLineLength, 4, 5}));
}

#ifndef _WIN32  // named pipes and devices by name are POSIX files
TEST_F(LineStreamTest, StreamsMayBePipesButNeverDevices) {
  LineScan scan;
  scan.streams = true;
  LineReader reader(scan);
  EXPECT_FALSE(reader.Open("/dev/zero"));
  EXPECT_EQ(reader.error(), DosAccessDenied);
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  LineReader boardFile;  // the board's own files are regular files only
  EXPECT_FALSE(boardFile.Open("PIPE"));
}

// A named pipe is read from its writer's first line to its close, however late the writer
// opens it: the open waits for it, so no read takes the writer still to come for the end.
TEST_F(LineStreamTest, ANamedPipeIsReadUntilItsWriterClosesIt) {
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  std::thread writer([] {
    const int fd = open("PIPE", O_WRONLY);  // returns once the reader has the pipe open
    if (fd < 0) return;
    for (const char* line : {"Q1\n", "A1\n", "Q2\n", "A2\n"})
      if (write(fd, line, 3) != 3) break;
    close(fd);
  });
  LineScan scan;
  scan.streams = true;
  LineReader reader(scan);
  std::vector<std::string> lines;
  if (reader.Open("PIPE")) {
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
  }
  writer.join();
  EXPECT_EQ(reader.error(), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"Q1", "A1", "Q2", "A2"}));
}
#endif

}  // namespace
