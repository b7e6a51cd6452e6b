// Terminal input bytes to DOS keys: the key-sequence tables and the decoder that reads them.
#include "keydecoder.h"

#include <algorithm>
#include <array>

#include "cp437.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr Key KeyShiftTab{0, 15};
constexpr size_t kLongestSequence = 32;  // longer unfinished sequences are garbage

// What the bytes at the front of the input make.
enum class Match { Key, Drop, NeedMore, NotASequence };

struct FinalKey {
  char final;
  Key key;
};
struct NumberKey {
  int number;
  Key key;
};

// ESC [ <final> and ESC [ 1;<mod> <final> (xterm).
constexpr std::array<FinalKey, 11> kCsiFinals = {{
    {'A', KeyUp},
    {'B', KeyDown},
    {'C', KeyRight},
    {'D', KeyLeft},
    {'H', KeyHome},
    {'F', KeyEnd},
    {'P', KeyF1},
    {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)},
    {'S', FunctionKey(4)},
    {'Z', KeyShiftTab},
}};

// ESC [ <number> ~ and ESC [ <number>;<mod> ~ (VT220, rxvt, the Linux console).
constexpr std::array<NumberKey, 20> kTildeNumbers = {{
    {1, KeyHome},         {2, KeyIns},          {3, KeyDel},          {4, KeyEnd},
    {5, KeyPgUp},         {6, KeyPgDn},         {7, KeyHome},         {8, KeyEnd},
    {11, KeyF1},          {12, FunctionKey(2)}, {13, FunctionKey(3)}, {14, FunctionKey(4)},
    {15, FunctionKey(5)}, {17, FunctionKey(6)}, {18, FunctionKey(7)}, {19, FunctionKey(8)},
    {20, FunctionKey(9)}, {21, KeyF10},         {23, KeyF11},         {24, KeyF12},
}};

// ESC O <final>: xterm's cursor keys in application mode, F1-F4, the keypad.
constexpr std::array<FinalKey, 27> kSs3Finals = {{
    {'A', KeyUp},          {'B', KeyDown},        {'C', KeyRight},     {'D', KeyLeft},
    {'H', KeyHome},        {'F', KeyEnd},         {'P', KeyF1},        {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)}, {'S', FunctionKey(4)}, {'M', KeyEnter},     {'j', CharKey('*')},
    {'k', CharKey('+')},   {'l', CharKey(',')},   {'m', CharKey('-')}, {'n', CharKey('.')},
    {'o', CharKey('/')},   {'p', CharKey('0')},   {'q', CharKey('1')}, {'r', CharKey('2')},
    {'s', CharKey('3')},   {'t', CharKey('4')},   {'u', CharKey('5')}, {'v', CharKey('6')},
    {'w', CharKey('7')},   {'x', CharKey('8')},   {'y', CharKey('9')},
}};

// ESC [ [ <final>: the Linux console's F1-F5.
constexpr std::array<FinalKey, 5> kLinuxFinals = {{
    {'A', KeyF1},
    {'B', FunctionKey(2)},
    {'C', FunctionKey(3)},
    {'D', FunctionKey(4)},
    {'E', FunctionKey(5)},
}};

// Looks a final byte up in a table.
template <size_t N>
Match Lookup(const std::array<FinalKey, N>& table, char final, Key& key) {
  for (const FinalKey& entry : table) {
    if (entry.final == final) {
      key = entry.key;
      return Match::Key;
    }
  }
  return Match::Drop;
}

// Looks a tilde number up.
Match LookupNumber(int number, Key& key) {
  for (const NumberKey& entry : kTildeNumbers) {
    if (entry.number == number) {
      key = entry.key;
      return Match::Key;
    }
  }
  return Match::Drop;
}

// The byte classes of a CSI sequence: parameters, intermediates, the final byte.
bool IsParameterByte(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediateByte(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinalByte(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// The first number of a parameter string ("15;5" gives 15); -1 when it has none.
int FirstNumber(std::string_view params) {
  int number = -1;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    if (number < 0) number = 0;
    if (number < 10000) number = number * 10 + (c - '0');
  }
  return number;
}

// A complete CSI sequence: its parameters and final byte name a key, or it is dropped.
// Modifiers (the numbers after the first) are ignored: Ctrl+Up is Up.
Match CsiKey(std::string_view params, char final, Key& key) {
  for (char c : params) {
    if (c >= '<' && c <= '?') return Match::Drop;  // private sequences: replies, not keys
  }
  int number = FirstNumber(params);
  // rxvt marks Shift, Ctrl and both with $, ^ and @ where others write ~.
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    return LookupNumber(number, key);
  }
  if (number > 1) return Match::Drop;
  return Lookup(kCsiFinals, final, key);
}

// A sequence that has no final byte yet: more may come, unless it is already too long to
// be a key, when what came is dropped.
Match Unfinished(size_t have, size_t& length) {
  if (have < kLongestSequence) return Match::NeedMore;
  length = have;
  return Match::Drop;
}

// ESC [ ...: a CSI sequence, or the Linux console's ESC [ [ X.
Match MatchCsi(std::string_view in, Key& key, size_t& length) {
  if (in.size() < 3) return Match::NeedMore;
  if (in[2] == '[') {
    if (in.size() < 4) return Match::NeedMore;
    if (!IsFinalByte(static_cast<uint8_t>(in[3]))) {
      length = 3;
      return Match::Drop;
    }
    length = 4;
    return Lookup(kLinuxFinals, in[3], key);
  }
  size_t end = std::min(in.size(), kLongestSequence);
  size_t i = 2;
  while (i < end && IsParameterByte(static_cast<uint8_t>(in[i]))) ++i;
  size_t paramsEnd = i;
  // rxvt's $ ends its sequence, although it is an intermediate byte elsewhere.
  while (i < end && in[i] != '$' && IsIntermediateByte(static_cast<uint8_t>(in[i]))) ++i;
  if (i == end) return Unfinished(i, length);
  uint8_t final = static_cast<uint8_t>(in[i]);
  if (!IsFinalByte(final) && final != '$') {
    length = i;  // broken off: drop what came, decode the byte that broke it afresh
    return Match::Drop;
  }
  length = i + 1;
  if (i != paramsEnd && final != '$') return Match::Drop;
  return CsiKey(in.substr(2, paramsEnd - 2), static_cast<char>(final), key);
}

// ESC O ...: an SS3 sequence, possibly with a modifier number before the final.
Match MatchSs3(std::string_view in, Key& key, size_t& length) {
  size_t end = std::min(in.size(), kLongestSequence);
  size_t i = 2;
  while (i < end && IsParameterByte(static_cast<uint8_t>(in[i]))) ++i;
  if (i == end) return Unfinished(i, length);
  if (!IsFinalByte(static_cast<uint8_t>(in[i]))) {
    length = i;
    return Match::Drop;
  }
  length = i + 1;
  return Lookup(kSs3Finals, in[i], key);
}

// Input that starts with ESC and holds at least one more byte.
Match MatchEscape(std::string_view in, Key& key, size_t& length) {
  if (in[1] == '[') return MatchCsi(in, key, length);
  if (in[1] == 'O') return MatchSs3(in, key, length);
  return Match::NotASequence;
}

// The number of bytes of a UTF-8 character from its first byte; 0 for a byte that starts
// none.
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the byte at position 1 of a character is allowed after its lead byte (no
// overlong forms, no surrogates, nothing past U+10FFFF).
bool SecondByteFits(uint8_t lead, uint8_t second) {
  if (lead == 0xE0) return second >= 0xA0;
  if (lead == 0xED) return second < 0xA0;
  if (lead == 0xF0) return second >= 0x90;
  if (lead == 0xF4) return second < 0x90;
  return true;
}

// A UTF-8 character at the front of the input, as its CP437 byte.
Match MatchUtf8(std::string_view in, Key& key, size_t& length) {
  auto lead = static_cast<uint8_t>(in[0]);
  size_t n = Utf8Length(lead);
  length = 1;
  if (n == 0) return Match::Drop;
  char32_t cp = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if (i == in.size()) return Match::NeedMore;
    auto b = static_cast<uint8_t>(in[i]);
    if ((b & 0xC0) != 0x80 || (i == 1 && !SecondByteFits(lead, b))) return Match::Drop;
    cp = (cp << 6) | (b & 0x3F);
  }
  length = n;
  std::optional<uint8_t> byte = UnicodeToCp437(cp);
  if (!byte) return Match::Drop;
  key = CharKey(*byte);
  return Match::Key;
}

// One byte that is not ESC: a character, or a control key.
Match MatchByte(std::string_view in, Key& key, size_t& length) {
  auto b = static_cast<uint8_t>(in[0]);
  length = 1;
  switch (b) {
    case 0:
      key = Key{0, 3};  // Ctrl+@, as the PC keyboard reports it
      break;
    case 8:
    case 127:
      key = KeyBackspace;
      break;
    case '\n':
      key = KeyEnter;
      break;
    case '\r':
      // Some terminals (and telnet) send Enter as CR LF or CR NUL: one key.
      if (in.size() > 1 && (in[1] == '\n' || in[1] == '\0')) length = 2;
      key = KeyEnter;
      break;
    default:
      key = CharKey(b);
  }
  return Match::Key;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  if (head_ == pending_.size()) {
    pending_.clear();
    head_ = 0;
  }
  pending_.append(bytes);
}

KeyDecoder::Result KeyDecoder::Next(Key& key, int64_t microsSinceLastByte) {
  bool timedOut = microsSinceLastByte >= EscTimeoutMicros;
  while (HasPending()) {
    std::string_view in = std::string_view(pending_).substr(head_);
    auto first = static_cast<uint8_t>(in[0]);
    size_t length = 1;
    Match match;
    if (first == kEsc) {
      match = in.size() == 1 ? Match::NeedMore : MatchEscape(in, key, length);
      // A lone ESC, or ESC before something that is no sequence, is the ESC key itself.
      if (match == Match::NotASequence || (match == Match::NeedMore && timedOut)) {
        key = KeyEsc;
        length = 1;
        match = Match::Key;
      }
    } else if (first >= 0x80 && utf8_) {
      match = MatchUtf8(in, key, length);
      if (match == Match::NeedMore && timedOut) match = Match::Drop;  // a torn character
    } else {
      match = MatchByte(in, key, length);
    }
    if (match == Match::NeedMore) return Result::NeedMore;
    head_ += length;
    if (match == Match::Key) return Result::GotKey;
  }
  pending_.clear();
  head_ = 0;
  return Result::Empty;
}
