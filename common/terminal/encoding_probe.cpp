// The encoding probe: the request bytes and the report parser.
#include "encoding_probe.h"

namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kLongestReport = 16;  // ESC [ 9999 ; 9999 R, with room to spare

// How a report starts at the front of the bytes: whole (length set, column read), not
// yet whole, or no report at all.
enum class Report { Whole, Partial, None };

// Reads digits from text at i; false when there are none.
bool ReadNumber(std::string_view text, size_t& i, int& number) {
  size_t start = i;
  number = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5) {
    number = number * 10 + (text[i] - '0');
    ++i;
  }
  return i > start;
}

// Whether text starts with ESC [ row ; col R.
Report MatchReport(std::string_view text, size_t& length, int& column) {
  constexpr std::string_view kIntro = "\x1b[";
  if (text.size() < kIntro.size()) {
    return kIntro.substr(0, text.size()) == text ? Report::Partial : Report::None;
  }
  if (text.substr(0, 2) != kIntro) return Report::None;
  size_t i = 2;
  int row = 0;
  if (!ReadNumber(text, i, row)) return i == text.size() ? Report::Partial : Report::None;
  if (i == text.size()) return Report::Partial;
  if (text[i++] != ';') return Report::None;
  if (!ReadNumber(text, i, column)) return i == text.size() ? Report::Partial : Report::None;
  if (i == text.size()) return Report::Partial;
  if (text[i] != 'R' || row == 1) return Report::None;  // row 1: F3 with a modifier
  length = i + 1;
  return Report::Whole;
}

}  // namespace

std::string_view EncodingProbeRequest() {
  return "\x1b"
         "7\x1b[2H\xc3\xa2\x1b[6n\x1b[2H  \x1b"
         "8";
}

void ProbeReply::Feed(std::string_view bytes) {
  if (answered_) {
    typed_.append(bytes);
    return;
  }
  held_.append(bytes);
  Scan();
}

// Moves bytes from held_ to typed_ up to the report (consumed) or up to a beginning that
// may still become one.
void ProbeReply::Scan() {
  size_t at = 0;
  while (at < held_.size()) {
    size_t esc = held_.find(kEsc, at);
    if (esc == std::string::npos) {
      at = held_.size();
      break;
    }
    size_t length = 0;
    Report report = MatchReport(std::string_view(held_).substr(esc), length, column_);
    if (report == Report::Whole) {
      typed_.append(held_, 0, esc);
      typed_.append(held_, esc + length);
      held_.clear();
      answered_ = true;
      return;
    }
    if (report == Report::Partial && held_.size() - esc < kLongestReport) {
      at = esc;
      typed_.append(held_, 0, at);
      held_.erase(0, at);
      return;
    }
    at = esc + 1;
  }
  typed_.append(held_);
  held_.clear();
}

ProbedEncoding ProbeReply::Encoding() const {
  if (!answered_ || column_ < 2) return ProbedEncoding::NoAnswer;
  return column_ == 2 ? ProbedEncoding::Utf8 : ProbedEncoding::SingleByte;
}

std::string ProbeReply::TakeTyped() {
  std::string typed = typed_ + held_;
  typed_.clear();
  held_.clear();
  return typed;
}
