// The key decoder: terminal byte sequences to DOS keys, the lone ESC timeout, UTF-8 text.
#include "keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every key the bytes make once the ESC timeout has passed with nothing after them.
std::vector<Key> Decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  decoder.Feed(bytes);
  std::vector<Key> keys;
  Key key;
  // Every round but the last takes at least one byte once the timeout has passed, so a
  // decoder that needs more rounds than that is stuck: the test fails instead of hanging.
  for (size_t round = 0; round <= bytes.size(); ++round) {
    KeyDecoder::Result result = decoder.Next(key, 0);
    if (result == KeyDecoder::Result::NeedMore) {
      result = decoder.Next(key, KeyDecoder::EscTimeoutMicros);
    }
    if (result == KeyDecoder::Result::Empty) return keys;
    if (result == KeyDecoder::Result::GotKey) keys.push_back(key);
  }
  ADD_FAILURE() << "the decoder still has keys after " << bytes.size() + 1
                << " rounds: " << testing::PrintToString(std::string(bytes));
  return keys;
}

std::string Show(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    text += key.IsExtended() ? "0," + std::to_string(key.scan) : std::to_string(key.ch);
    text += ' ';
  }
  return text;
}

struct Case {
  std::string input;
  std::vector<Key> keys;
};

void ExpectCases(const std::vector<Case>& cases, bool utf8) {
  for (const Case& c : cases) {
    EXPECT_EQ(Show(Decode(c.input, utf8)), Show(c.keys))
        << "input: " << testing::PrintToString(c.input);
  }
}

TEST(KeyDecoder, CursorAndEditingKeysInEveryEncoding) {
  ExpectCases(
      {
          {"\x1b[A", {KeyUp}},
          {"\x1b[B", {KeyDown}},
          {"\x1b[C", {KeyRight}},
          {"\x1b[D", {KeyLeft}},
          {"\x1bOA", {KeyUp}},
          {"\x1bOB", {KeyDown}},
          {"\x1bOC", {KeyRight}},
          {"\x1bOD", {KeyLeft}},
          {"\x1b[H", {KeyHome}},
          {"\x1b[F", {KeyEnd}},
          {"\x1bOH", {KeyHome}},
          {"\x1bOF", {KeyEnd}},
          {"\x1b[1~", {KeyHome}},
          {"\x1b[4~", {KeyEnd}},
          {"\x1b[7~", {KeyHome}},
          {"\x1b[8~", {KeyEnd}},
          {"\x1b[2~", {KeyIns}},
          {"\x1b[3~", {KeyDel}},
          {"\x1b[5~", {KeyPgUp}},
          {"\x1b[6~", {KeyPgDn}},
          // modifiers are ignored: Ctrl+Up is Up
          {"\x1b[1;5A", {KeyUp}},
          {"\x1b[1;2H", {KeyHome}},
          {"\x1b[3;5~", {KeyDel}},
          {"\x1b[5;3~", {KeyPgUp}},
          {"\x1bO5D", {KeyLeft}},
          {"\x1b[2$", {KeyIns}},
          {"\x1b[3^", {KeyDel}},
      },
      true);
}

TEST(KeyDecoder, FunctionKeysInEveryEncoding) {
  std::vector<Case> cases = {
      {"\x1bOP", {KeyF1}},           {"\x1bOQ", {FunctionKey(2)}},  {"\x1bOR", {FunctionKey(3)}},
      {"\x1bOS", {FunctionKey(4)}},  {"\x1b[1;2P", {KeyF1}},        {"\x1b[1;5S", {FunctionKey(4)}},
      {"\x1b[[A", {KeyF1}},          {"\x1b[[B", {FunctionKey(2)}}, {"\x1b[[C", {FunctionKey(3)}},
      {"\x1b[[D", {FunctionKey(4)}}, {"\x1b[[E", {FunctionKey(5)}}, {"\x1b[23~", {KeyF11}},
      {"\x1b[24~", {KeyF12}},        {"\x1b[21;5~", {KeyF10}},      {"\x1b[11^", {KeyF1}},
  };
  const char* tilde[] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21"};
  for (int n = 1; n <= 10; ++n) {
    cases.push_back({std::string("\x1b[") + tilde[n - 1] + "~", {FunctionKey(n)}});
  }
  ExpectCases(cases, true);
  EXPECT_EQ(KeyF10, FunctionKey(10));
}

TEST(KeyDecoder, ControlBytesAndPlainText) {
  ExpectCases(
      {
          {"\r", {KeyEnter}},
          {"\n", {KeyEnter}},
          {"\r\n", {KeyEnter}},  // CR LF is one Enter
          {std::string("\r\0", 2), {KeyEnter}},
          {"\n\n", {KeyEnter, KeyEnter}},
          {"\x7f", {KeyBackspace}},
          {"\b", {KeyBackspace}},
          {"\t", {KeyTab}},
          {"\x03", {CharKey(3)}},
          {"Az 9~", {CharKey('A'), CharKey('z'), CharKey(' '), CharKey('9'), CharKey('~')}},
      },
      true);
}

TEST(KeyDecoder, EscapeThatStartsNoSequence) {
  ExpectCases(
      {
          {"\x1b", {KeyEsc}},
          {"\x1bx", {KeyEsc, CharKey('x')}},  // Alt+x: ESC, then the byte on its own
          {"\x1b\x1b", {KeyEsc, KeyEsc}},
          {"\x1b\x1b[A", {KeyEsc, KeyUp}},
          {"\x1b\r", {KeyEsc, KeyEnter}},
          {"\x1b[", {KeyEsc, CharKey('[')}},  // timed out before it was finished
          {"\x1bO", {KeyEsc, CharKey('O')}},
          {"\x1b[1;5", {KeyEsc, CharKey('['), CharKey('1'), CharKey(';'), CharKey('5')}},
      },
      true);
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  ExpectCases(
      {
          {"\x1b[99~", {}},
          {"\x1b[200~hi\x1b[201~", {CharKey('h'), CharKey('i')}},  // paste brackets
          {"\x1b[?1;2c", {}},                                      // a terminal's reply
          {"\x1b[12;40R", {}},                                     // a cursor report
          {"\x1b[E", {}},                                          // keypad 5
          {"\x1b[2 q", {}},                                        // with an intermediate
          {"\x1bOz", {}},
          {"\x1b[[z", {}},
          {"a\x1b[99~b", {CharKey('a'), CharKey('b')}},
          // broken off by a control byte: what came is dropped, the byte counts
          {"\x1b[1\x03", {CharKey(3)}},
      },
      true);
}

TEST(KeyDecoder, SequencesAmongText) {
  ExpectCases(
      {
          {"ab\x1b[Bc", {CharKey('a'), CharKey('b'), KeyDown, CharKey('c')}},
          {"\x1b[A\x1b[A\x1bOP", {KeyUp, KeyUp, KeyF1}},
          {"\x1b[21~q", {KeyF10, CharKey('q')}},
      },
      true);
}

TEST(KeyDecoder, Utf8TextBecomesCp437) {
  ExpectCases(
      {
          {"\xc3\xa9", {CharKey(130)}},           // é
          {"\xe2\x96\x88", {CharKey(219)}},       // full block
          {"\xe2\x98\xba", {CharKey(1)}},         // the smiley is byte 1
          {"\xc2\xa0", {CharKey(255)}},           // no-break space
          {"\xe2\x82\xac", {}},                   // the euro sign has no CP437 form
          {"\xf0\x9f\x98\x80x", {CharKey('x')}},  // nor has an emoji
          {"\xc2\x80", {}},                       // a C1 control
          {"\xc0\xaf", {}},                       // an overlong slash
          {"\xe0\x80\xaf", {}},                   // another overlong form
          {"\xed\xa0\x80", {}},                   // a surrogate
          {"\xff\xfe", {}},
          {"\xa9", {}},  // a continuation byte alone
          {"\xc3"
           "A",
           {CharKey('A')}},  // a torn character: the rest is decoded afresh
          {"\xc3", {}},      // torn at the end of input
      },
      true);
}

TEST(KeyDecoder, RawCp437BytesOutsideUtf8) {
  ExpectCases(
      {
          {"\x82", {CharKey(130)}},
          {"\xc3\xa9", {CharKey(0xc3), CharKey(0xa9)}},
          {"\xff", {CharKey(255)}},
          {"\x1b[A\xdb", {KeyUp, CharKey(219)}},
      },
      false);
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  Key key;
  EXPECT_EQ(decoder.Next(key, 0), KeyDecoder::Result::Empty);
  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.Next(key, 0), KeyDecoder::Result::NeedMore);
  EXPECT_EQ(decoder.Next(key, KeyDecoder::EscTimeoutMicros - 1), KeyDecoder::Result::NeedMore);
  EXPECT_TRUE(decoder.HasPending());
  ASSERT_EQ(decoder.Next(key, KeyDecoder::EscTimeoutMicros), KeyDecoder::Result::GotKey);
  EXPECT_EQ(key, KeyEsc);
  EXPECT_FALSE(decoder.HasPending());
  EXPECT_EQ(decoder.Next(key, 0), KeyDecoder::Result::Empty);
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  struct Split {
    const char* first;
    const char* second;
    Key key;
  };
  for (const Split& s : std::vector<Split>{{"\x1b", "[A", KeyUp},
                                           {"\x1b[", "A", KeyUp},
                                           {"\x1b[2", "1~", KeyF10},
                                           {"\x1b[[", "A", KeyF1},
                                           {"\x1bO", "P", KeyF1},
                                           {"\xc3", "\xa9", CharKey(130)},
                                           {"\xe2\x96", "\x88", CharKey(219)}}) {
    KeyDecoder decoder;
    Key key;
    decoder.Feed(s.first);
    EXPECT_EQ(decoder.Next(key, 1000), KeyDecoder::Result::NeedMore) << s.first;
    decoder.Feed(s.second);
    ASSERT_EQ(decoder.Next(key, 0), KeyDecoder::Result::GotKey) << s.first << s.second;
    EXPECT_EQ(key, s.key);
    EXPECT_EQ(decoder.Next(key, 0), KeyDecoder::Result::Empty);
  }
}

TEST(KeyDecoder, EndlessSequenceIsGivenUp) {
  KeyDecoder decoder;
  Key key;
  decoder.Feed("\x1b[" + std::string(100, '1'));
  decoder.Feed("x");
  ASSERT_EQ(decoder.Next(key, 0), KeyDecoder::Result::GotKey);
  EXPECT_EQ(key, CharKey('1'));  // the first 32 bytes were dropped, the rest are digits
}

TEST(KeyDecoder, KeysBeforeAnUnfinishedSequenceComeAtOnce) {
  KeyDecoder decoder;
  Key key;
  decoder.Feed("a\x1b");
  ASSERT_EQ(decoder.Next(key, 0), KeyDecoder::Result::GotKey);
  EXPECT_EQ(key, CharKey('a'));
  EXPECT_EQ(decoder.Next(key, 0), KeyDecoder::Result::NeedMore);
}

}  // namespace
