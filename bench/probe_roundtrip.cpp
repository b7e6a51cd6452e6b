// The encoding probe's round trip in the terminal this runs in: sends the probe request
// a number of times in raw mode and times each answer. Writes one line to the file named
// by its argument: "<encoding> <answers>/<tries> min <us> median <us> max <us>".
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock.h"
#include "encoding_probe.h"

namespace {

const char* Name(ProbedEncoding encoding) {
  switch (encoding) {
    case ProbedEncoding::Utf8:
      return "utf8";
    case ProbedEncoding::SingleByte:
      return "single-byte";
    default:
      return "no-answer";
  }
}

// One probe: the request written, the answer awaited; its round trip in microseconds.
int64_t OneRoundTrip(ProbedEncoding& encoding) {
  std::string_view request = EncodingProbeRequest();
  int64_t start = MonotonicMicros();
  if (write(STDOUT_FILENO, request.data(), request.size()) < 0) return -1;
  std::string typed;
  encoding = AwaitProbeReply(STDIN_FILENO, ProbeTimeoutMicros, typed);
  return MonotonicMicros() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int tries = argc > 2 ? std::atoi(argv[2]) : 20;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::vector<int64_t> times;
  ProbedEncoding encoding = ProbedEncoding::NoAnswer;
  for (int i = 0; i < tries; ++i) {
    ProbedEncoding got = ProbedEncoding::NoAnswer;
    int64_t micros = OneRoundTrip(got);
    if (got != ProbedEncoding::NoAnswer) {
      times.push_back(micros);
      encoding = got;
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::sort(times.begin(), times.end());
  std::fprintf(out, "%s %zu/%d", Name(encoding), times.size(), tries);
  if (!times.empty()) {
    std::fprintf(out, " min %lld median %lld max %lld", static_cast<long long>(times.front()),
                 static_cast<long long>(times[times.size() / 2]),
                 static_cast<long long>(times.back()));
  }
  std::fprintf(out, "\n");
  std::fclose(out);
  return 0;
}
