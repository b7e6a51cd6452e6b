// The bounded wait for the terminal's answer to the encoding probe.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "clock.h"
#include "encoding_probe.h"

ProbedEncoding AwaitProbeReply(int fd, int64_t timeoutMicros, std::string& typed) {
  ProbeReply reply;
  const int64_t deadline = MonotonicMicros() + timeoutMicros;
  for (int64_t left = timeoutMicros; left > 0 && !reply.Answered();
       left = deadline - MonotonicMicros()) {
    pollfd in{fd, POLLIN, 0};
    timespec wait{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    int ready = ppoll(&in, 1, &wait, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (in.revents & POLLIN) == 0) break;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // end of input or an error: the terminal layer sees it again
    reply.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  typed += reply.TakeTyped();
  return reply.Encoding();
}
