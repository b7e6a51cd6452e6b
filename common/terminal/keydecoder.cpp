// Terminal input bytes to DOS keys: the key-sequence tables and the decoder that reads them.
#include "keydecoder.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include "cp437.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kLongestSequence = 32;  // longer unfinished sequences are garbage

// The modifier bits of xterm's parameter (the parameter is 1 + these bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;  // taken as Alt
constexpr int kMostModifiers = 15;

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

// ESC [ <final> and ESC [ 1;<mod> <final> (xterm); a-d are rxvt's Shift+arrows, which the
// PC keyboard reports as the arrows themselves.
constexpr std::array<FinalKey, 15> kCsiFinals = {{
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
    {'a', KeyUp},
    {'b', KeyDown},
    {'c', KeyRight},
    {'d', KeyLeft},
}};

// ESC [ <number> ~ and ESC [ <number>;<mod> ~ (VT220, rxvt, the Linux console).
constexpr std::array<NumberKey, 20> kTildeNumbers = {{
    {1, KeyHome},         {2, KeyIns},          {3, KeyDel},          {4, KeyEnd},
    {5, KeyPgUp},         {6, KeyPgDn},         {7, KeyHome},         {8, KeyEnd},
    {11, KeyF1},          {12, FunctionKey(2)}, {13, FunctionKey(3)}, {14, FunctionKey(4)},
    {15, FunctionKey(5)}, {17, FunctionKey(6)}, {18, FunctionKey(7)}, {19, FunctionKey(8)},
    {20, FunctionKey(9)}, {21, KeyF10},         {23, KeyF11},         {24, KeyF12},
}};

// ESC [ <number> z: xterm's Sun function-key mode.
constexpr std::array<NumberKey, 20> kSunNumbers = {{
    {2, KeyIns},           {3, KeyDel},           {192, KeyF11},         {193, KeyF12},
    {214, KeyHome},        {216, KeyPgUp},        {220, KeyEnd},         {222, KeyPgDn},
    {224, KeyF1},          {225, FunctionKey(2)}, {226, FunctionKey(3)}, {227, FunctionKey(4)},
    {228, FunctionKey(5)}, {229, FunctionKey(6)}, {230, FunctionKey(7)}, {231, FunctionKey(8)},
    {232, FunctionKey(9)}, {233, KeyF10},         {1, KeyHome},          {4, KeyEnd},
}};

// ESC O <final>: xterm's cursor keys in application mode, F1-F4, the keypad; a-d are
// rxvt's Ctrl+arrows.
constexpr std::array<FinalKey, 31> kSs3Finals = {{
    {'A', KeyUp},          {'B', KeyDown},        {'C', KeyRight},     {'D', KeyLeft},
    {'H', KeyHome},        {'F', KeyEnd},         {'P', KeyF1},        {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)}, {'S', FunctionKey(4)}, {'M', KeyEnter},     {'j', CharKey('*')},
    {'k', CharKey('+')},   {'l', CharKey(',')},   {'m', CharKey('-')}, {'n', CharKey('.')},
    {'o', CharKey('/')},   {'p', CharKey('0')},   {'q', CharKey('1')}, {'r', CharKey('2')},
    {'s', CharKey('3')},   {'t', CharKey('4')},   {'u', CharKey('5')}, {'v', CharKey('6')},
    {'w', CharKey('7')},   {'x', CharKey('8')},   {'y', CharKey('9')}, {'a', KeyCtrlUp},
    {'b', KeyCtrlDown},    {'c', KeyCtrlRight},   {'d', KeyCtrlLeft},
}};

// ESC [ [ <final>: the Linux console's F1-F5.
constexpr std::array<FinalKey, 5> kLinuxFinals = {{
    {'A', KeyF1},
    {'B', FunctionKey(2)},
    {'C', FunctionKey(3)},
    {'D', FunctionKey(4)},
    {'E', FunctionKey(5)},
}};

// The cursor and editing keys as the PC reports them with Ctrl and with Alt.
struct ModifiedForms {
  Key plain;
  Key ctrl;
  Key alt;
};
constexpr std::array<ModifiedForms, 10> kCursorForms = {{
    {KeyUp, KeyCtrlUp, KeyAltUp},
    {KeyDown, KeyCtrlDown, KeyAltDown},
    {KeyLeft, KeyCtrlLeft, KeyAltLeft},
    {KeyRight, KeyCtrlRight, KeyAltRight},
    {KeyHome, KeyCtrlHome, KeyAltHome},
    {KeyEnd, KeyCtrlEnd, KeyAltEnd},
    {KeyPgUp, KeyCtrlPgUp, KeyAltPgUp},
    {KeyPgDn, KeyCtrlPgDn, KeyAltPgDn},
    {KeyIns, KeyCtrlIns, KeyAltIns},
    {KeyDel, KeyCtrlDel, KeyAltDel},
}};

// The rows of the US keyboard with the scan code of their first key: Alt with any
// character of a row, shifted or not, is the scan code of its key.
struct KeyRow {
  std::string_view plain;
  std::string_view shifted;
  uint8_t firstScan;
};
constexpr std::array<KeyRow, 4> kAltRows = {{
    {"1234567890-=", "!@#$%^&*()_+", 120},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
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

// Looks a number up in a table of numbered keys.
template <size_t N>
Match LookupNumber(const std::array<NumberKey, N>& table, int number, Key& key) {
  for (const NumberKey& entry : table) {
    if (entry.number == number) {
      key = entry.key;
      return Match::Key;
    }
  }
  return Match::Drop;
}

// Alt with a character: the scan code of its key; Alt+Backspace 0,14; anything else
// (Alt+Space, Alt with a control byte) a key no screen uses.
Key AltOfChar(uint8_t ch) {
  if (ch == 8 || ch == 127) return KeyAltBackspace;
  for (const KeyRow& row : kAltRows) {
    for (std::string_view keys : {row.plain, row.shifted}) {
      size_t at = keys.find(static_cast<char>(ch));
      if (at != std::string_view::npos) return AltKey(static_cast<uint8_t>(row.firstScan + at));
    }
  }
  return KeyUnassigned;
}

// F1-F10, F11 and F12 with modifiers; false for other keys.
bool ModifiedFunctionKey(Key plain, bool alt, bool ctrl, Key& key) {
  if (plain.IsExtended() && plain.scan >= KeyF1.scan && plain.scan <= KeyF10.scan) {
    int n = plain.scan - KeyF1.scan + 1;
    key = alt ? AltFunctionKey(n) : ctrl ? CtrlFunctionKey(n) : ShiftFunctionKey(n);
    return true;
  }
  if (plain == KeyF11) key = alt ? KeyAltF11 : ctrl ? KeyCtrlF11 : KeyShiftF11;
  if (plain == KeyF12) key = alt ? KeyAltF12 : ctrl ? KeyCtrlF12 : KeyShiftF12;
  return plain == KeyF11 || plain == KeyF12;
}

// A key with xterm's modifier bits, as the PC reports it. Alt wins over Ctrl, Ctrl over
// Shift; Shift leaves the cursor keys as they are, as on the PC.
Key Modified(Key plain, int mods) {
  if (mods == 0) return plain;
  const bool alt = (mods & (kAlt | kMeta)) != 0;
  const bool ctrl = (mods & kCtrl) != 0;
  Key key;
  if (ModifiedFunctionKey(plain, alt, ctrl, key)) return key;
  for (const ModifiedForms& forms : kCursorForms) {
    if (forms.plain == plain) return alt ? forms.alt : ctrl ? forms.ctrl : plain;
  }
  if (!alt && !ctrl) return plain;
  if (alt && !ctrl && !plain.IsExtended()) return AltOfChar(plain.ch);
  return KeyUnassigned;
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

// The first two numbers of a parameter string ("15;5" gives 15 and 5); -1 for a number
// that is not there.
struct Params {
  int first = -1;
  int second = -1;
  bool hasSecond = false;
};
Params ReadParams(std::string_view params) {
  Params read;
  int* number = &read.first;
  for (char c : params) {
    if (c == ';') {
      if (number == &read.second) break;
      number = &read.second;
      read.hasSecond = true;
    } else if (c >= '0' && c <= '9') {
      if (*number < 0) *number = 0;
      if (*number < 10000) *number = *number * 10 + (c - '0');
    }
  }
  return read;
}

// The modifier bits of xterm's modifier parameter (1 + bits); -1 when it names none.
int ModifierBits(int parameter) {
  if (parameter < 0) return 0;
  if (parameter < 1 || parameter > 1 + kMostModifiers) return -1;
  return parameter - 1;
}

// A key found in a table, with modifiers.
Match WithModifiers(Match found, int mods, Key& key) {
  if (found != Match::Key || mods < 0) return Match::Drop;
  key = Modified(key, mods);
  return Match::Key;
}

// A complete CSI sequence: its parameters and final byte name a key, or it is dropped.
Match CsiKey(std::string_view text, char final, Key& key) {
  for (char c : text) {
    if (c >= '<' && c <= '?') return Match::Drop;  // private sequences: replies, not keys
  }
  Params params = ReadParams(text);
  int mods = ModifierBits(params.second);
  switch (final) {
    case '~':
      return WithModifiers(LookupNumber(kTildeNumbers, params.first, key), mods, key);
    case 'z':
      return WithModifiers(LookupNumber(kSunNumbers, params.first, key), mods, key);
    // rxvt marks Shift, Ctrl and both with $, ^ and @ where others write ~.
    case '$':
      return WithModifiers(LookupNumber(kTildeNumbers, params.first, key), kShift, key);
    case '^':
      return WithModifiers(LookupNumber(kTildeNumbers, params.first, key), kCtrl, key);
    case '@':
      return WithModifiers(LookupNumber(kTildeNumbers, params.first, key), kCtrl | kShift, key);
    default:
      if (params.first > 1) return Match::Drop;  // a cursor report, or a move, not a key
      return WithModifiers(Lookup(kCsiFinals, final, key), mods, key);
  }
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

// ESC O ...: an SS3 sequence, possibly with a modifier before the final (ESC O 5 D is
// Ctrl+Left; ESC O 1;5 D the same).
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
  Params params = ReadParams(in.substr(2, i - 2));
  int mods = ModifierBits(params.hasSecond ? params.second : params.first);
  return WithModifiers(Lookup(kSs3Finals, in[i], key), mods, key);
}

// Input that starts with ESC [ or ESC O; NotASequence for anything else.
Match MatchSequence(std::string_view in, Key& key, size_t& length) {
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

// ESC before a character above 127: Alt with a letter the PC keyboard has no Alt code
// for. A broken character leaves ESC as the ESC key.
Match AltNonAscii(std::string_view in, bool utf8, Key& key, size_t& length) {
  size_t charLength = 1;
  Match match = utf8 ? MatchUtf8(in.substr(1), key, charLength) : Match::Key;
  if (match == Match::NeedMore) return match;
  if (match != Match::Key && charLength == 1) return Match::NotASequence;
  key = KeyUnassigned;
  length = 1 + charLength;
  return Match::Key;
}

// Input that starts with ESC and holds at least one more byte, before the ESC timeout.
Match MatchEscape(std::string_view in, bool utf8, Key& key, size_t& length) {
  auto second = static_cast<uint8_t>(in[1]);
  if (second == '[' || second == 'O') return MatchSequence(in, key, length);
  if (second >= 0x80) return AltNonAscii(in, utf8, key, length);
  if ((second >= 0x20 && second < 0x7F) || second == 8 || second == 127) {
    key = AltOfChar(second);
    length = 2;
    return Match::Key;
  }
  return Match::NotASequence;
}

// ESC with what came after it once the ESC timeout has passed without the key being
// finished: a lone ESC is the ESC key, ESC [ and ESC O are Alt+[ and Alt+O, and a longer
// beginning is a key torn apart, dropped whole rather than taken as ESC.
Match EscapeTimedOut(std::string_view in, Key& key, size_t& length) {
  if (in.size() == 1) {
    key = KeyEsc;
    length = 1;
    return Match::Key;
  }
  if (in.size() == 2 && (in[1] == '[' || in[1] == 'O')) {
    key = AltOfChar(static_cast<uint8_t>(in[1]));
    length = 2;
    return Match::Key;
  }
  length = in.size();
  return Match::Drop;
}

// Input that starts with ESC.
Match MatchEscLed(std::string_view in, bool utf8, bool timedOut, Key& key, size_t& length) {
  Match match = in.size() == 1 ? Match::NeedMore : MatchEscape(in, utf8, key, length);
  if (match == Match::NeedMore && timedOut) return EscapeTimedOut(in, key, length);
  if (match == Match::NotASequence) {
    // ESC before a control byte or another ESC: the ESC key, then what follows. ESC ESC [ A
    // stays ESC and Up (rather than rxvt's Alt+Up): ESC pressed just before a cursor or
    // function key often arrives with it in one read.
    key = KeyEsc;
    length = 1;
    return Match::Key;
  }
  return match;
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

// A Latin-1 character as its CP437 byte; 128-159 are controls there, no text.
Match MatchLatin1(std::string_view in, Key& key, size_t& length) {
  length = 1;
  std::optional<uint8_t> byte = UnicodeToCp437(static_cast<uint8_t>(in[0]));
  if (static_cast<uint8_t>(in[0]) < 0xA0 || !byte) return Match::Drop;
  key = CharKey(*byte);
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
  bool timedOut = microsSinceLastByte >= escTimeout_;
  while (HasPending()) {
    std::string_view in = std::string_view(pending_).substr(head_);
    auto first = static_cast<uint8_t>(in[0]);
    size_t length = 1;
    Match match;
    if (first == kEsc) {
      match = MatchEscLed(in, utf8_, timedOut, key, length);
    } else if (first >= 0x80 && utf8_) {
      match = MatchUtf8(in, key, length);
      if (match == Match::NeedMore && timedOut) match = Match::Drop;  // a torn character
    } else if (first >= 0x80 && latin1_) {
      match = MatchLatin1(in, key, length);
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
