// The check's readers: a line's facts, the line cursor's slow paths and the page reader.
#include "checkread.h"

#include <algorithm>
#include <cstring>
#include <utility>

void LineFacts::Feed(const char* bytes, size_t size) {
  if (special) {
    LookAtBytes(bytes, size);
    hasher.Add(bytes, size);
  } else if (hasher.AddAndLookForSpecial(bytes, size)) {
    special = true;
    ResetDetails();
    LookAtBytes(bytes, size);
  }
  length += size;
}

void LineFacts::ResetDetails() {
  controls = firstControl = crs = firstCr = 0;
  firstControlByte = 0;
  nonAscii = false;
  utf8 = Utf8State();
}

// The slow path; the pieces before the first special one held plain ASCII only, so starting
// here loses nothing.
void LineFacts::LookAtBytes(const char* bytes, size_t size) {
  for (size_t at = 0; at < size; ++at) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    const uint64_t column = length + at + 1;
    if (byte == '\r') {
      if (crs++ == 0) firstCr = column;
    } else if (byte < 0x20 || byte == 0x7F) {
      if (controls++ == 0) firstControl = column, firstControlByte = byte;
    }
    if (byte >= 0x80) nonAscii = true;
    utf8.Feed(byte);
  }
}

bool LineCursor::SkipToLineStart() {
  if (offset_ == 0) return true;
  // The line starts here when the byte before it is a line end.
  if (!LoadAt(offset_ - 1)) return false;
  for (;;) {
    if (at_ == have_ && !Refill()) return false;
    const char* begin = buffer_ + at_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', have_ - at_));
    if (newline != nullptr) {
      at_ += static_cast<size_t>(newline - begin) + 1;
      return true;
    }
    at_ = have_;
  }
}

bool LineCursor::NextLine(LineFacts& facts) {
  facts.Reset();
  if (at_ == have_ && !Refill()) return false;
  if (PlainLine(facts)) return true;
  bool any = true, heldCr = false;
  for (;;) {
    if (at_ == have_ && !Refill()) {
      if (!any || failed_) return false;
      if (heldCr) facts.Feed("\r", 1);  // a CR at the very end is no line end
      return true;
    }
    any = true;
    const char* begin = buffer_ + at_;
    const size_t available = have_ - at_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', available));
    if (newline != nullptr) {
      const size_t size = static_cast<size_t>(newline - begin);
      if (!(heldCr && size == 0)) {
        if (heldCr) facts.Feed("\r", 1);
        facts.Feed(begin, size > 0 && begin[size - 1] == '\r' ? size - 1 : size);
      }
      at_ += size + 1;
      facts.ended = true;
      return true;
    }
    // The line goes on past the buffer; a CR at its end may be the start of a CR LF.
    if (heldCr) facts.Feed("\r", 1);
    heldCr = begin[available - 1] == '\r';
    facts.Feed(begin, heldCr ? available - 1 : available);
    at_ = have_;
  }
}

// The fast path of the usual line, plain printable ASCII ended by LF or CR LF within the
// buffer: eight bytes at a time, one test finding the line end and any special byte
// together. True when it read the whole line; otherwise it stops at the first special
// byte (or near the buffer's end), having fed what it passed, and NextLine goes on.
bool LineCursor::PlainLine(LineFacts& facts) {
  const char* const begin = buffer_ + at_;
  const char* const end = buffer_ + have_;
  bool found = false;
  // Found first, then hashed: the hash's multiplications then run without a branch
  // between them.
  const size_t plain = PlainBytes(begin, end, found);
  const char* at = begin + plain / 8 * 8;
  facts.FeedPlainWords(begin, plain / 8);
  if (found) {
    facts.FeedPlainTail(LoadLittle(at), plain % 8);
    at = begin + plain;
    const size_t ending = LineEndAt(at, end);
    if (ending > 0) {
      at_ = static_cast<size_t>(at - buffer_) + ending;
      facts.ended = true;
      return true;
    }
  }
  at_ = static_cast<size_t>(at - buffer_);
  return false;
}

bool LineCursor::Refill() {
  offset_ += have_;
  at_ = have_ = 0;
  if (offset_ >= file_.size()) return false;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(BlockSize, file_.size() - offset_));
  const int64_t got = file_.ReadAt(offset_, buffer_, wanted);
  if (got <= 0) {
    failed_ = true;  // a read error, or the file got shorter
    return false;
  }
  have_ = static_cast<size_t>(got);
  return true;
}

// Fills the buffer from the page that holds the byte at position, the cursor on that
// byte.
bool LineCursor::LoadAt(uint64_t position) {
  offset_ = AlignedDown(position);
  have_ = 0;
  if (!Refill()) return false;
  at_ = static_cast<size_t>(position - offset_);
  if (at_ < have_) return true;
  failed_ = true;  // the file got shorter
  return false;
}

bool PageReader::Refill() {
  offset_ += have_;
  at_ = have_ = 0;
  const size_t wanted = std::min(wanted_, size_);
  wanted_ = 2 * wanted;
  const int64_t got = file_.ReadAt(offset_, block_, wanted);
  if (got <= 0 || static_cast<uint64_t>(got) <= skip_) return false;
  have_ = static_cast<size_t>(got);
  at_ = static_cast<size_t>(std::exchange(skip_, 0));
  return true;
}
