// The bounded wait for the terminal's answer to the encoding probe.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "clock.h"
#include "encoding_probe.h"
#include "signals.h"

void AwaitProbeReply(int fd, int64_t timeoutMicros, ProbeReply& reply, int wakeFd) {
  const int64_t deadline = MonotonicMicros() + timeoutMicros;
  // Polled once at least, so a wait of 0 takes what has come.
  for (int64_t left = timeoutMicros; left >= 0 && !reply.Answered();
       left = deadline - MonotonicMicros()) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    timespec wait{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    int ready = ppoll(fds, wakeFd >= 0 ? 2 : 1, &wait, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (wakeFd >= 0 && fds[1].revents != 0) {
      DrainWakePipe();  // the flags stay set for the device
      if (EndSignal() != 0) break;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

ProbedEncoding AwaitProbeReply(int fd, int64_t timeoutMicros, std::string& typed, int wakeFd) {
  ProbeReply reply;
  AwaitProbeReply(fd, timeoutMicros, reply, wakeFd);
  typed += reply.TakeTyped();
  return reply.Encoding();
}
