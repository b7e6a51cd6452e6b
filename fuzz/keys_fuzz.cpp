// Any bytes from a terminal, fed in pieces with pauses between them: the decoder takes
// every byte, never hangs, and delivers only keys the programs know, in UTF-8 and raw
// mode, on a local and a remote session. The same pieces through the encoding probe's
// reply reader lose no byte: what is not the report is kept, in order.
#include <cstdlib>
#include <string>
#include <string_view>

#include "encoding_probe.h"
#include "keydecoder.h"

namespace {

// Decodes the pieces; aborts on a hang or a key that is no key.
void DecodeAll(const uint8_t* data, size_t size, bool utf8, int64_t timeout) {
  KeyDecoder decoder(utf8, timeout);
  size_t at = 0;
  while (at < size) {
    // The first byte of each piece says how long it is and whether a pause follows.
    const size_t length = 1 + data[at] % 8;
    const bool pause = data[at] & 0x80;
    ++at;
    const size_t take = length < size - at ? length : size - at;
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + at), take));
    at += take;
    Key key;
    for (int guard = 0;; ++guard) {
      if (guard > 1000) abort();
      const auto result = decoder.Next(key, pause ? timeout : 0);
      if (result != KeyDecoder::Result::GotKey) break;
      if (key.ch == 0 && key.scan == 0) abort();
    }
  }
  // Once input stops for good every pending byte resolves.
  Key key;
  for (int guard = 0; decoder.Next(key, timeout) == KeyDecoder::Result::GotKey; ++guard) {
    if (guard > 100000) abort();
  }
  if (decoder.Next(key, timeout) == KeyDecoder::Result::NeedMore) abort();
}

// Feeds the bytes to the probe's reader in pieces of 1 to 8; checks nothing is lost.
void ReadAsProbeReply(const uint8_t* data, size_t size) {
  ProbeReply reply;
  const std::string all(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < size;) {
    const size_t take = 1 + data[at] % 8 < size - at ? 1 + data[at] % 8 : size - at;
    reply.Feed(std::string_view(all).substr(at, take));
    at += take;
  }
  const bool answered = reply.Answered();
  const std::string typed = reply.TakeTyped();
  if (!answered && typed != all) abort();
  if (answered && typed.size() >= all.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) == 0;
  const bool remote = (data[0] & 2) != 0;
  DecodeAll(data + 1, size - 1, utf8,
            remote ? KeyDecoder::RemoteEscTimeoutMicros : KeyDecoder::EscTimeoutMicros);
  ReadAsProbeReply(data + 1, size - 1);
  return 0;
}
