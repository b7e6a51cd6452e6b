// Any bytes from a terminal, fed in pieces with pauses between them: the decoder takes
// every byte, never hangs, and delivers only keys the programs know.
#include <cstdlib>
#include <string_view>

#include "keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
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
      const auto result = decoder.Next(key, pause ? KeyDecoder::EscTimeoutMicros : 0);
      if (result != KeyDecoder::Result::GotKey) break;
      if (key.ch == 0 && key.scan == 0) abort();
    }
  }
  // Once input stops for good every pending byte resolves.
  Key key;
  for (int guard = 0; decoder.Next(key, KeyDecoder::EscTimeoutMicros) == KeyDecoder::Result::GotKey;
       ++guard) {
    if (guard > 100000) abort();
  }
  if (decoder.Next(key, KeyDecoder::EscTimeoutMicros) == KeyDecoder::Result::NeedMore) abort();
  return 0;
}
