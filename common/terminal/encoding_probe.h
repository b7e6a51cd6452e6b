// Asking the terminal which encoding it shows: one multi-byte UTF-8 character and a
// cursor position report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the terminal's answer says about its character set.
enum class ProbedEncoding { NoAnswer, Utf8, SingleByte };

// How long a terminal is given to answer. Real terminals answer well within a
// millisecond (bench/probe_bench.sh); one that says nothing for this long never will, and
// the locale decides. Over ssh or a board's link the answer also crosses the link, whose
// round trip can pass 200 ms between continents, so a remote session waits longer.
constexpr int64_t ProbeTimeoutMicros = 200000;
constexpr int64_t RemoteProbeTimeoutMicros = 500000;

// The bytes that ask, in one write: the cursor saved, row 2 column 1, "â" (two bytes in
// UTF-8, both printable in CP437 and Latin-1, one column wide in every UTF-8 terminal), the
// cursor position asked for, the two columns blanked and the cursor put back. The first
// frame erases the screen right after, so the row it is asked on is free to choose.
std::string_view EncodingProbeRequest();

// The row the probe asks on. Its report, ESC [ 2 ; col R, is told from a key by that row:
// the keys that end in R are F3 with modifiers, ESC [ 1 ; mod R, always on row 1. So a
// report that comes late, twice or torn apart is dropped by the key decoder as it is by
// the probe's wait, and Shift+F3 pressed in the first moments stays a key.
constexpr int ProbeRow = 2;

// Takes the terminal's bytes apart while the probe waits: the report ESC [ row ; col R (row
// not 1) is consumed, everything else (keys typed meanwhile) is kept, in order, for the key
// decoder.
class ProbeReply {
 public:
  void Feed(std::string_view bytes);
  bool Answered() const { return answered_; }
  // Utf8 when the character moved the cursor one column, SingleByte when it moved it
  // further, NoAnswer before the report (or for a report that makes no sense).
  ProbedEncoding Encoding() const;
  // The bytes that were no part of the report; an unfinished beginning of one counts as
  // typed once the wait is over.
  std::string TakeTyped();

 private:
  void Scan();
  std::string held_;   // bytes not yet known to be typed or the report
  std::string typed_;  // bytes known to be no part of the report
  bool answered_ = false;
  int column_ = 0;
};

// Waits up to timeoutMicros on fd (a terminal in raw mode that was sent
// EncodingProbeRequest) for the report, feeding reply what comes; with 0, takes only what
// has come by now. A wake-up on the signal self-pipe wakeFd (-1: none) ends the wait at once
// when an ending signal came and is otherwise waited through, as is a read a signal
// interrupts. The end of input or a failed read ends it too: the terminal layer sees it again.
void AwaitProbeReply(int fd, int64_t timeoutMicros, ProbeReply& reply, int wakeFd = -1);
// The same from a fresh reply: its encoding, and the other bytes that came into typed.
ProbedEncoding AwaitProbeReply(int fd, int64_t timeoutMicros, std::string& typed, int wakeFd = -1);
