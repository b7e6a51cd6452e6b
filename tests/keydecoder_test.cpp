// The key decoder: terminal byte sequences to DOS keys, the lone ESC timeout, UTF-8 text.
#include "keydecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every key the bytes make once the ESC timeout has passed with nothing after them.
std::vector<Key> Decode(std::string_view bytes, bool utf8 = true, bool latin1 = false) {
  KeyDecoder decoder(utf8, KeyDecoder::EscTimeoutMicros, latin1);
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
          {"\x1b[1;1A", {KeyUp}},  // a modifier parameter that holds no modifier
          {"\x1b[3;1~", {KeyDel}},
          // with Shift the PC reports the cursor keys as they are
          {"\x1b[1;2H", {KeyHome}},
          {"\x1b[2$", {KeyIns}},
          {"\x1b[a", {KeyUp}},  // rxvt's Shift+Up
          {"\x1b[d", {KeyLeft}},
      },
      true);
}

TEST(KeyDecoder, FunctionKeysInEveryEncoding) {
  std::vector<Case> cases = {
      {"\x1bOP", {KeyF1}},           {"\x1bOQ", {FunctionKey(2)}},  {"\x1bOR", {FunctionKey(3)}},
      {"\x1bOS", {FunctionKey(4)}},  {"\x1b[1P", {KeyF1}},          {"\x1b[1;1S", {FunctionKey(4)}},
      {"\x1b[[A", {KeyF1}},          {"\x1b[[B", {FunctionKey(2)}}, {"\x1b[[C", {FunctionKey(3)}},
      {"\x1b[[D", {FunctionKey(4)}}, {"\x1b[[E", {FunctionKey(5)}}, {"\x1b[23~", {KeyF11}},
      {"\x1b[24~", {KeyF12}},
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
          {"\x1b\x1b", {KeyEsc, KeyEsc}},
          {"\x1b\x1b\x1b", {KeyEsc, KeyEsc, KeyEsc}},
          {"\x1b\x1b[A", {KeyEsc, KeyUp}},  // ESC pressed just before Up, in one read
          {"\x1b\x1b[21~", {KeyEsc, KeyF10}},
          {"\x1b\r", {KeyEsc, KeyEnter}},
          {"\x1b\t", {KeyEsc, KeyTab}},
          {"\x1b\x03", {KeyEsc, CharKey(3)}},
          {"\x1b\x1bx", {KeyEsc, AltKey(45)}},
          {"x\x1b", {CharKey('x'), KeyEsc}},
          // timed out before it was finished: Alt+[ and Alt+O are keys of their own, a
          // longer beginning is a key torn apart and no ESC
          {"\x1b[", {AltKey(26)}},
          {"\x1bO", {AltKey(24)}},
          {"\x1b[1;5", {}},
          {"\x1b[[", {}},
          {"\x1bO5", {}},
          {"\x1b\x1b[", {KeyEsc, AltKey(26)}},
      },
      true);
}

TEST(KeyDecoder, AltWithAPrintableByteIsTheAltKey) {
  ExpectCases(
      {
          {"\x1bx", {AltKey(45)}},  // Alt+X, the habit of every DOS user who wants out
          {"\x1bX", {AltKey(45)}},
          {"\x1bq", {AltKey(16)}},
          {"\x1bp", {AltKey(25)}},
          {"\033a", {AltKey(30)}},  // \033 is ESC where a hex digit follows
          {"\x1bl", {AltKey(38)}},
          {"\x1bz", {AltKey(44)}},
          {"\x1bm", {AltKey(50)}},
          {"\0331", {AltKey(120)}},
          {"\0339", {AltKey(128)}},
          {"\0330", {AltKey(129)}},
          {"\x1b!", {AltKey(120)}},  // Shift does not change the Alt code of a key
          {"\x1b-", {AltKey(130)}},
          {"\x1b=", {AltKey(131)}},
          {"\x1b]", {AltKey(27)}},
          {"\x1b;", {AltKey(39)}},
          {"\x1b'", {AltKey(40)}},
          {"\x1b`", {AltKey(41)}},
          {"\x1b\\", {AltKey(43)}},
          {"\x1b,", {AltKey(51)}},
          {"\x1b.", {AltKey(52)}},
          {"\x1b/", {AltKey(53)}},
          {"\x1b?", {AltKey(53)}},
          {"\x1b\x7f", {KeyAltBackspace}},
          {"\x1b\b", {KeyAltBackspace}},
          {"\x1b ", {KeyUnassigned}},             // no Alt code on the PC
          {"\x1b\xc3\xa9", {KeyUnassigned}},      // Alt+é
          {"\x1b\xe2\x82\xac", {KeyUnassigned}},  // Alt with a character CP437 lacks
          {"\x1b\xc3", {}},                       // torn: neither ESC nor a letter
          {"\x1b\xa9", {KeyEsc}},                 // no character: ESC, and the byte dropped
          {"\x1bxy", {AltKey(45), CharKey('y')}},
      },
      true);
  ExpectCases({{"\x1b\xe9", {KeyUnassigned}}, {"\x1bx", {AltKey(45)}}}, false);
}

TEST(KeyDecoder, ModifiedKeysGiveThePcCodes) {
  std::vector<Case> cases = {
      // xterm: CSI 1;<mod> X and CSI <n>;<mod> ~, mod = 1 + Shift 1 + Alt 2 + Ctrl 4
      {"\x1b[1;5A", {KeyCtrlUp}},
      {"\x1b[1;5B", {KeyCtrlDown}},
      {"\x1b[1;5C", {KeyCtrlRight}},
      {"\x1b[1;5D", {KeyCtrlLeft}},
      {"\x1b[1;5H", {KeyCtrlHome}},
      {"\x1b[1;5F", {KeyCtrlEnd}},
      {"\x1b[5;5~", {KeyCtrlPgUp}},
      {"\x1b[6;5~", {KeyCtrlPgDn}},
      {"\x1b[2;5~", {KeyCtrlIns}},
      {"\x1b[3;5~", {KeyCtrlDel}},
      {"\x1b[1;3A", {KeyAltUp}},
      {"\x1b[1;3B", {KeyAltDown}},
      {"\x1b[1;3C", {KeyAltRight}},
      {"\x1b[1;3D", {KeyAltLeft}},
      {"\x1b[1;3H", {KeyAltHome}},
      {"\x1b[1;3F", {KeyAltEnd}},
      {"\x1b[5;3~", {KeyAltPgUp}},
      {"\x1b[6;3~", {KeyAltPgDn}},
      {"\x1b[2;3~", {KeyAltIns}},
      {"\x1b[3;3~", {KeyAltDel}},
      {"\x1b[1;9A", {KeyAltUp}},   // Meta is Alt
      {"\x1b[1;7A", {KeyAltUp}},   // Ctrl+Alt: Alt wins
      {"\x1b[1;6A", {KeyCtrlUp}},  // Ctrl+Shift: Ctrl wins
      {"\x1b[1;2A", {KeyUp}},
      {"\x1b[3;2~", {KeyDel}},
      {"\x1b[1;2Z", {KeyShiftTab}},
      {"\x1b[1;5Z", {KeyUnassigned}},
      {"\x1b[1;2P", {ShiftFunctionKey(1)}},
      {"\x1b[1;5P", {CtrlFunctionKey(1)}},
      {"\x1b[1;3P", {AltFunctionKey(1)}},
      {"\x1b[1;5S", {CtrlFunctionKey(4)}},
      {"\x1b[21;2~", {ShiftFunctionKey(10)}},
      {"\x1b[21;5~", {CtrlFunctionKey(10)}},
      {"\x1b[21;3~", {AltFunctionKey(10)}},
      {"\x1b[23;2~", {KeyShiftF11}},
      {"\x1b[24;2~", {KeyShiftF12}},
      {"\x1b[23;5~", {KeyCtrlF11}},
      {"\x1b[24;5~", {KeyCtrlF12}},
      {"\x1b[23;3~", {KeyAltF11}},
      {"\x1b[24;3~", {KeyAltF12}},
      // old xterm and SS3 forms: ESC O <mod> X, ESC O 1;<mod> X
      {"\x1bO5D", {KeyCtrlLeft}},
      {"\x1bO2P", {ShiftFunctionKey(1)}},
      {"\x1bO1;5Q", {CtrlFunctionKey(2)}},
      // rxvt: $ Shift, ^ Ctrl, @ both; ESC O a-d Ctrl+arrows
      {"\x1b[3^", {KeyCtrlDel}},
      {"\x1b[5^", {KeyCtrlPgUp}},
      {"\x1b[7^", {KeyCtrlHome}},
      {"\x1b[8@", {KeyCtrlEnd}},
      {"\x1b[11^", {CtrlFunctionKey(1)}},
      {"\x1b[21^", {CtrlFunctionKey(10)}},
      {"\x1b[21$", {ShiftFunctionKey(10)}},
      {"\x1b[21@", {CtrlFunctionKey(10)}},
      {"\x1bOa", {KeyCtrlUp}},
      {"\x1bOb", {KeyCtrlDown}},
      {"\x1bOc", {KeyCtrlRight}},
      {"\x1bOd", {KeyCtrlLeft}},
      // a modifier outside xterm's range is no key: a cursor report on row 1 stays out
      {"\x1b[1;40R", {}},
      {"\x1b[1;17A", {}},
      {"\x1b[1;0A", {}},
  };
  // Every function key in every form with Shift, Ctrl and Alt.
  const char* csi[] = {"1;%dP",  "1;%dQ",  "1;%dR",  "1;%dS",  "15;%d~",
                       "17;%d~", "18;%d~", "19;%d~", "20;%d~", "21;%d~"};
  const char* tilde[] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21"};
  for (int n = 1; n <= 10; ++n) {
    const Key forms[] = {ShiftFunctionKey(n), AltFunctionKey(n), CtrlFunctionKey(n)};
    const int mods[] = {2, 3, 5};
    for (int m = 0; m < 3; ++m) {
      char text[16];
      std::snprintf(text, sizeof text, csi[n - 1], mods[m]);
      cases.push_back({std::string("\x1b[") + text, {forms[m]}});
      cases.push_back(
          {std::string("\x1b[") + tilde[n - 1] + ";" + std::to_string(mods[m]) + "~", {forms[m]}});
    }
  }
  ExpectCases(cases, true);
  EXPECT_EQ(ShiftFunctionKey(1), (Key{0, 84}));
  EXPECT_EQ(CtrlFunctionKey(10), (Key{0, 103}));
  EXPECT_EQ(AltFunctionKey(10), (Key{0, 113}));
}

TEST(KeyDecoder, SunFunctionKeys) {
  std::vector<Case> cases = {
      {"\x1b[192z", {KeyF11}},
      {"\x1b[193z", {KeyF12}},
      {"\x1b[2z", {KeyIns}},
      {"\x1b[3z", {KeyDel}},
      {"\x1b[214z", {KeyHome}},
      {"\x1b[220z", {KeyEnd}},
      {"\x1b[216z", {KeyPgUp}},
      {"\x1b[222z", {KeyPgDn}},
      {"\x1b[218z", {}},
      {"\x1b[233;2z", {ShiftFunctionKey(10)}},
      {"\x1b[224;5z", {CtrlFunctionKey(1)}},
      {"\x1b[194z", {}},
  };
  for (int n = 1; n <= 10; ++n) {
    cases.push_back({"\x1b[" + std::to_string(223 + n) + "z", {FunctionKey(n)}});
  }
  ExpectCases(cases, true);
}

// Bytes of one key with a pause between two reads, on a local and a remote session: the
// pause either falls inside the ESC timeout and the key is whole, or the beginning is
// resolved on its own before the rest arrives.
TEST(KeyDecoder, SplitKeysOnLocalAndRemoteSessions) {
  struct Split {
    int64_t timeout;
    const char* first;
    const char* second;
    int64_t gapMillis;
    std::vector<Key> keys;
  };
  const int64_t local = KeyDecoder::EscTimeoutMicros;
  const int64_t remote = KeyDecoder::RemoteEscTimeoutMicros;
  const std::vector<Split> splits = {
      {local, "\x1b", "[A", 10, {KeyUp}},
      {local, "\x1b", "[A", 60, {KeyEsc, CharKey('['), CharKey('A')}},
      {local, "\x1b", "[A", 140, {KeyEsc, CharKey('['), CharKey('A')}},
      {local, "\x1b[", "A", 10, {KeyUp}},
      {local, "\x1b[", "A", 60, {AltKey(26), CharKey('A')}},
      {local, "\x1b[2", "1~", 10, {KeyF10}},
      {local, "\x1b[2", "1~", 60, {CharKey('1'), CharKey('~')}},
      {local, "\x1b", "x", 10, {AltKey(45)}},
      {local, "\x1b", "x", 60, {KeyEsc, CharKey('x')}},
      {local, "\x1b", "x", 140, {KeyEsc, CharKey('x')}},
      {local, "\x1bO", "P", 60, {AltKey(24), CharKey('P')}},
      {remote, "\x1b", "[A", 10, {KeyUp}},
      {remote, "\x1b", "[A", 60, {KeyUp}},
      {remote, "\x1b", "[A", 100, {KeyUp}},
      {remote, "\x1b", "[A", 140, {KeyEsc, CharKey('['), CharKey('A')}},
      {remote, "\x1b[", "A", 60, {KeyUp}},
      {remote, "\x1b[", "A", 140, {AltKey(26), CharKey('A')}},
      {remote, "\x1b[2", "1~", 60, {KeyF10}},
      {remote, "\x1b[2", "1~", 140, {CharKey('1'), CharKey('~')}},
      {remote, "\x1b[1;", "5A", 60, {KeyCtrlUp}},
      {remote, "\x1bO", "P", 60, {KeyF1}},
      {remote, "\x1b", "x", 60, {AltKey(45)}},
      {remote, "\x1b", "x", 140, {KeyEsc, CharKey('x')}},
      {remote, "\xc3", "\xa9", 60, {CharKey(130)}},
      {remote, "\xc3", "\xa9", 140, {}},
  };
  for (const Split& s : splits) {
    KeyDecoder decoder(true, s.timeout);
    std::vector<Key> keys;
    Key key;
    decoder.Feed(s.first);
    while (decoder.Next(key, s.gapMillis * 1000) == KeyDecoder::Result::GotKey) keys.push_back(key);
    decoder.Feed(s.second);
    for (int64_t since : {int64_t{0}, s.timeout}) {
      while (decoder.Next(key, since) == KeyDecoder::Result::GotKey) keys.push_back(key);
    }
    EXPECT_EQ(Show(keys), Show(s.keys))
        << testing::PrintToString(s.first) << " then " << s.gapMillis << " ms later "
        << testing::PrintToString(s.second) << (s.timeout == remote ? " (remote)" : " (local)");
  }
}

TEST(KeyDecoder, LoneEscOnARemoteSessionWaitsLonger) {
  KeyDecoder decoder(true, KeyDecoder::RemoteEscTimeoutMicros);
  Key key;
  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.EscTimeout(), KeyDecoder::RemoteEscTimeoutMicros);
  EXPECT_EQ(decoder.Next(key, 100000), KeyDecoder::Result::NeedMore);
  ASSERT_EQ(decoder.Next(key, KeyDecoder::RemoteEscTimeoutMicros), KeyDecoder::Result::GotKey);
  EXPECT_EQ(key, KeyEsc);
  EXPECT_LE(KeyDecoder::RemoteEscTimeoutMicros, 150000);  // ESC still acts within 150 ms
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

// A Latin-1 terminal types é as 233, which is CP437's 130; a letter CP437 lacks and the
// 8-bit controls 128-159 are no text.
TEST(KeyDecoder, Latin1TextBecomesCp437) {
  const Case cases[] = {
      {"\xe9", {CharKey(130)}},
      {"\xc4\xe4\xdf", {CharKey(142), CharKey(132), CharKey(225)}},
      {"\xa3\xb0", {CharKey(156), CharKey(248)}},
      {"\xde", {}},  // Þ
      {"a\x9b"
       "2J",
       {CharKey('a'), CharKey('2'), CharKey('J')}},
      {"\x1b[A\xfc", {KeyUp, CharKey(129)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(Decode(c.input, false, true)), Show(c.keys))
        << "input: " << testing::PrintToString(c.input);
  }
}

// A probe report is no key, whenever it comes; F3 with a modifier ends in R as well, but
// always on row 1, which the probe never asks on.
TEST(KeyDecoder, CursorReportsAreDroppedAndModifiedF3Kept) {
  ExpectCases(
      {
          {"\x1b[2;2R", {}},
          {"\x1b[2;3Rq", {CharKey('q')}},
          {"\x1b[2;2R\x1b[2;2R", {}},
          {"\x1b[1;2R", {ShiftFunctionKey(3)}},
          {"\x1b[1;5R", {CtrlFunctionKey(3)}},
          {"\x1b[1;3R", {AltFunctionKey(3)}},
      },
      true);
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
