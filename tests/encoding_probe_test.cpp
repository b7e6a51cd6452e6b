// The encoding probe: its request, the report taken out of the terminal's bytes, and the
// keys typed meanwhile kept for the decoder.
#include "encoding_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(EncodingProbe, RequestPutsTheCursorBackAndBlanksWhatItWrote) {
  // Cursor saved, row 2 column 1, the two bytes of U+00E2, the report asked for, the same
  // place again, two blanks over whatever the character took, cursor restored.
  EXPECT_EQ(EncodingProbeRequest(), std::string_view("\x1b"
                                                     "7\x1b[2H\xc3\xa2\x1b[6n\x1b[2H  \x1b"
                                                     "8"));
  EXPECT_EQ(ProbeRow, 2);
  // Neither byte of the character is an 8-bit control in a Latin-1 terminal.
  EXPECT_GE(static_cast<uint8_t>(EncodingProbeRequest()[6]), 0xA0);
  EXPECT_GE(static_cast<uint8_t>(EncodingProbeRequest()[7]), 0xA0);
}

TEST(EncodingProbe, ReportGivesTheEncodingAndTypedBytesAreKept) {
  struct Case {
    std::vector<std::string> pieces;
    ProbedEncoding encoding;
    std::string typed;
  };
  const std::vector<Case> cases = {
      {{"\x1b[12;2R"}, ProbedEncoding::Utf8, ""},
      {{"\x1b[12;3R"}, ProbedEncoding::SingleByte, ""},
      {{"\x1b[25;4R"}, ProbedEncoding::SingleByte, ""},
      // Row 1 is Shift+F3 (and Alt+F3): the probe asks on row 2, so it is a key.
      {{"\x1b[1;2R"}, ProbedEncoding::NoAnswer, "\x1b[1;2R"},
      {{"\x1b[1;3R\x1b[2;3R"}, ProbedEncoding::SingleByte, "\x1b[1;3R"},
      {{"\x1b[3;1R"}, ProbedEncoding::NoAnswer, ""},  // did not move at all: no sense in it
      {{"ab\x1b[3;2Rcd"}, ProbedEncoding::Utf8, "abcd"},
      {{"\x1b", "[", "12;", "2", "R"}, ProbedEncoding::Utf8, ""},
      {{"\x1b[A", "\x1b[5;3R"}, ProbedEncoding::SingleByte, "\x1b[A"},
      {{"\x1b[1;5A\x1b[2;2R"}, ProbedEncoding::Utf8, "\x1b[1;5A"},
      {{"\x1b[21~\x1b[9;2R"}, ProbedEncoding::Utf8, "\x1b[21~"},
      {{"\x1b\x1b[4;2R"}, ProbedEncoding::Utf8, "\x1b"},
      {{"\x1b[2;2Rq", "z"}, ProbedEncoding::Utf8, "qz"},
      {{"\x1b[2;2R\x1b[2;3R"}, ProbedEncoding::Utf8, "\x1b[2;3R"},  // only the first one
      {{"\x1bx"}, ProbedEncoding::NoAnswer, "\x1bx"},
      {{"\x1b[12"}, ProbedEncoding::NoAnswer, "\x1b[12"},  // unfinished: the decoder's now
      {{"\x1b[12;"}, ProbedEncoding::NoAnswer, "\x1b[12;"},
      {{"\x1b[;2R"}, ProbedEncoding::NoAnswer, "\x1b[;2R"},
      {{"\x1b[123456;2R"}, ProbedEncoding::NoAnswer, "\x1b[123456;2R"},
      {{"\xc3\xa9"}, ProbedEncoding::NoAnswer, "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    ProbeReply reply;
    for (const std::string& piece : c.pieces) reply.Feed(piece);
    std::string where = testing::PrintToString(c.pieces);
    EXPECT_EQ(reply.Encoding(), c.encoding) << where;
    EXPECT_EQ(reply.TakeTyped(), c.typed) << where;
  }
}

#ifndef _WIN32
// The wait reads a terminal; the Windows console has a device of its own.
TEST(EncodingProbe, WaitReadsTheReportOrGivesUp) {
  struct Case {
    std::string sent;
    bool closeAfter;
    ProbedEncoding encoding;
    std::string typed;
  };
  const std::vector<Case> cases = {
      {"k\x1b[4;2R", false, ProbedEncoding::Utf8, "k"},
      {"\x1b[4;3R", false, ProbedEncoding::SingleByte, ""},
      {"", false, ProbedEncoding::NoAnswer, ""},   // silence: the wait runs out
      {"q", true, ProbedEncoding::NoAnswer, "q"},  // end of input ends the wait
      {"\x1b[4", true, ProbedEncoding::NoAnswer, "\x1b[4"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    if (c.closeAfter) close(fds[1]);
    std::string typed;
    EXPECT_EQ(AwaitProbeReply(fds[0], 20000, typed), c.encoding) << testing::PrintToString(c.sent);
    EXPECT_EQ(typed, c.typed);
    close(fds[0]);
    if (!c.closeAfter) close(fds[1]);
  }
}
#endif

}  // namespace
