// The process's terminal as a console device: raw input, one write per frame, signals
// through a self-pipe, and the terminal given back on every way out.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "clock.h"
#include "encoding_probe.h"
#include "keydecoder.h"
#include "signals.h"
#include "terminal.h"
#include "terminfo.h"

namespace {

struct termios gSavedModes {};  // the modes found, given back on every way out

// Once the program is ending (an ending signal came, or the terminal is being given back),
// output waits at most this long for a terminal that takes nothing, then is given up: a
// stalled link never holds the program.
constexpr int64_t EndingOutputMicros = 300000;

// The terminal's rows and columns; a terminal that reports 0x0 is taken as 80x25.
void ReadSize(int fd, int& rows, int& cols) {
  winsize size{};
  rows = ScreenRows;
  cols = ScreenCols;
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return;
  if (size.ws_row > 0) rows = size.ws_row;
  if (size.ws_col > 0) cols = size.ws_col;
}

// Poll's timeout from microseconds (-1: none).
timespec* ToTimespec(int64_t micros, timespec& ts) {
  if (micros < 0) return nullptr;
  ts.tv_sec = static_cast<time_t>(micros / 1000000);
  ts.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
  return &ts;
}

// Everything the one terminal of the process holds while it is open.
struct TerminalState {
  bool open = false;
  bool hasInput = false;    // raw keys are read from standard input
  bool inputEnded = false;  // end of file, read error, hang-up or failed output
  bool outputFailed = false;
  bool outputAbandoned = false;  // a stalled terminal while ending: no more waiting for it
  int outFd = -1;                // where frames go: non-blocking where it can be had
  int wakeRead = -1;
  Presenter presenter{TerminalMode{}};
  KeyDecoder decoder;
  Screen last{};  // the grid last presented, for repaints after a resize or a stop
  bool haveLast = false;
  int64_t lastByteAt = 0;
  int64_t escTimeout = KeyDecoder::EscTimeoutMicros;  // the decoder's own, for this session
  int64_t stragglersUntil = 0;  // till then a probe report may still come torn apart
  bool latin1 = false;          // the line-drawing set may be on: switched back on a crash
  // The encoding probe, asked at the open and answered while the program goes on: till its
  // answer is taken (or its time is up) what the terminal sends goes to the reply.
  bool probing = false;
  int64_t probeDeadline = 0;
  ProbeReply probeReply;
  bool backColourErase = true;  // from the terminfo entry, looked up while the answer comes
};
// Made when first used: a program without a terminal never builds one.
TerminalState& Term() {
  static TerminalState state;
  return state;
}

// A descriptor of its own for the terminal's output, opened by its name and non-blocking,
// so a terminal that stops reading can be waited on in poll beside the self-pipe; the
// shell's shared descriptor keeps its blocking mode. Standard output when none can be had.
int OpenOutput() {
  const char* name = ttyname(STDOUT_FILENO);
  if (name == nullptr) return STDOUT_FILENO;
  const int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return STDOUT_FILENO;
  struct stat mine {};
  struct stat theirs {};
  if (fstat(fd, &mine) == 0 && fstat(STDOUT_FILENO, &theirs) == 0 &&
      mine.st_rdev == theirs.st_rdev) {
    return fd;
  }
  close(fd);
  return STDOUT_FILENO;
}

// One write that never blocks. Where the terminal has no descriptor of its own (its name
// cannot be opened, as after su to another user), standard output is made non-blocking for
// just this call, so a stalled terminal cannot hold the program there either.
ssize_t WriteNow(std::string_view bytes) {
  if (Term().outFd != STDOUT_FILENO) return write(Term().outFd, bytes.data(), bytes.size());
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
  const int error = errno;
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(STDOUT_FILENO, F_SETFL, flags);
  errno = error;
  return n;
}

// Waits until the terminal takes output, a signal wakes the self-pipe, or the deadline
// (-1: none) passes.
void WaitForOutput(int64_t deadline) {
  pollfd fds[2] = {{Term().outFd, POLLOUT, 0}, {Term().wakeRead, POLLIN, 0}};
  timespec ts{};
  const int64_t wait = deadline < 0 ? -1 : std::max<int64_t>(0, deadline - MonotonicMicros());
  if (ppoll(fds, 2, ToTimespec(wait, ts), nullptr) <= 0) return;
  if (fds[1].revents != 0) DrainWakePipe();  // the flags stay set for HandleSignals
  if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) Term().outputFailed = true;
}

// Writes bytes to the terminal, waiting while it takes no more. Once the program is ending
// (restoring, or an ending signal came) a terminal that takes nothing for a while is given
// up. A failure means the terminal is gone, which ends input too.
void WriteOut(std::string_view bytes, bool restoring = false) {
  int64_t giveUpAt = -1;
  while (!bytes.empty() && !Term().outputFailed) {
    const ssize_t n = WriteNow(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      giveUpAt = -1;
      continue;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      Term().outputFailed = true;
      break;
    }
    if (restoring || EndSignal() != 0) {
      if (Term().outputAbandoned) return;
      const int64_t now = MonotonicMicros();
      if (giveUpAt < 0) giveUpAt = now + EndingOutputMicros;
      if (now >= giveUpAt) {
        Term().outputAbandoned = true;
        return;
      }
    }
    WaitForOutput(giveUpAt);
  }
  if (Term().outputFailed) Term().inputEnded = true;
}

// Switches standard input to raw keys, Ctrl+C still raising SIGINT. The quit character is
// off: Ctrl+\ is a key like any other, not an abort with a core file.
void EnterRawMode() {
  struct termios raw = gSavedModes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | ISTRIP);
  raw.c_lflag |= ISIG;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  SetCrashModes(&gSavedModes, Term().latin1);
}

// Paints the whole last grid again (after a resize or coming back from a stop).
void Repaint() {
  int rows = 0;
  int cols = 0;
  ReadSize(STDOUT_FILENO, rows, cols);
  Term().presenter.Resize(rows, cols);
  Term().presenter.Invalidate();
  if (Term().haveLast) WriteOut(Term().presenter.Frame(Term().last));
}

// Ctrl+Z: the terminal given back, the process stopped; on return raw mode and a repaint.
void StopHere() {
  WriteOut(Term().presenter.Release());
  if (Term().hasInput) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &action, &mine);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
}

// Acts on the flags the signal handlers set (never inside a handler).
void HandleSignals() {
  bool continued = false;
  if (TakeStopAsked()) {
    StopHere();
    continued = true;  // back from the stop: raw mode again and a repaint
  }
  bool repaint = false;
  if (TakeContinued() || continued) {
    if (Term().hasInput) EnterRawMode();
    repaint = true;
  }
  if (TakeResized()) repaint = true;
  if (repaint) Repaint();
}

// A probe report that comes after the probe's wait may come a byte at a time, further apart
// than a local key's bytes: for a while after a probe that got no answer the decoder waits
// as long as over a remote link, so the report is dropped whole instead of turning into ESC
// and letters. (A terminal that answered in time keeps the local ESC timeout.)
constexpr int64_t ProbeStragglerMicros = 1000000;
void PaceDecoder(int64_t now) {
  const bool stragglers = now < Term().stragglersUntil;
  Term().decoder.SetEscTimeout(stragglers
                                   ? std::max(Term().escTimeout, KeyDecoder::RemoteEscTimeoutMicros)
                                   : Term().escTimeout);
}

// Takes every key the decoder can give now; true when at least one came.
bool DrainKeys(std::deque<Key>& keys) {
  PaceDecoder(MonotonicMicros());
  int64_t since =
      Term().inputEnded ? Term().decoder.EscTimeout() : MonotonicMicros() - Term().lastByteAt;
  bool got = false;
  Key key;
  while (Term().decoder.Next(key, since) == KeyDecoder::Result::GotKey) {
    keys.push_back(key);
    got = true;
  }
  return got;
}

// One wait in poll for input or a wake-up, at most waitMicros (-1: none). Reads what came.
void PollOnce(int64_t waitMicros) {
  pollfd fds[2] = {{Term().wakeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  nfds_t count = Term().hasInput && !Term().inputEnded ? 2 : 1;
  timespec ts{};
  if (ppoll(fds, count, ToTimespec(waitMicros, ts), nullptr) <= 0) return;
  if (fds[0].revents != 0) DrainWakePipe();
  if (count < 2 || fds[1].revents == 0) return;
  char buffer[4096];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    Term().decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    Term().lastByteAt = MonotonicMicros();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    Term().inputEnded = true;  // end of file or a hang-up: never poll this input again
  }
}

// How long the next poll may wait: up to the deadline (-1: none), and no longer than the
// rest of the ESC timeout while the decoder holds the start of a sequence.
int64_t WaitMicros(int64_t now, int64_t deadline) {
  PaceDecoder(now);
  int64_t wait = deadline < 0 ? -1 : std::max<int64_t>(0, deadline - now);
  if (Term().decoder.HasPending()) {
    int64_t escLeft = std::max<int64_t>(0, Term().decoder.EscTimeout() - (now - Term().lastByteAt));
    wait = wait < 0 ? escLeft : std::min(wait, escLeft);
  }
  return wait;
}

// True unless this process is a background job on its terminal, where a mode change or a
// frame would stop it (SIGTTOU) before it did any work.
bool InForeground() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    const pid_t group = tcgetpgrp(fd);
    if (group > 0 && group != getpgrp()) return false;
  }
  return true;
}

// True when the environment variable is set to something.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether this terminal fills an erase with the current background, from its terminfo
// entry and the multiplexers' own variables (GNU screen sets STY and WINDOW, tmux TMUX).
// Looked up once, when the terminal is opened.
bool TerminalErasesInBackground() {
  EraseHints hints;
  hints.term = std::getenv("TERM");
  hints.inScreen = IsSet("STY") || IsSet("WINDOW");
  hints.inTmux = IsSet("TMUX");
  if (hints.term != nullptr) {
    const TerminfoPlaces places{std::getenv("TERMINFO"), std::getenv("HOME"),
                                std::getenv("TERMINFO_DIRS")};
    hints.terminfoBce = LookUpBackColourErase(hints.term, places);
  }
  return BackColourErase(hints);
}

// Whether the locale names an ISO-8859 character set (ISO-8859-1, ISO8859-15 and so on).
bool Iso8859Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strncasecmp(codeset, "ISO-8859", 8) == 0 || strncasecmp(codeset, "ISO8859", 7) == 0);
}

// The mode for the terminal's character set, from its own answer or from the locale.
// latin1: the terminal answered as a single-byte one (see ProbeMode).
TerminalMode ModeWithCharset(bool utf8, bool latin1 = false) {
  TerminalMode mode;
  mode.utf8 = utf8;
  const char* term = std::getenv("TERM");
  bool ansiBbs = AnsiBbsTerm(term);
  mode.brightAsBold = ansiBbs || std::strcmp(term, "linux") == 0;
  mode.c1Controls = !mode.utf8 && !ansiBbs;
  // A caller's ANSI-BBS terminal shows CP437 whatever the board's own locale is.
  mode.latin1 = !utf8 && latin1 && !ansiBbs;
  return mode;
}

// A session over ssh, or a caller's ANSI-BBS terminal behind the board's link: the bytes
// of one key may arrive apart, so the ESC timeout is the remote one.
bool RemoteSession() {
  for (const char* name : {"SSH_CONNECTION", "SSH_TTY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return AnsiBbsTerm(std::getenv("TERM"));
}

// Asks the terminal for its character set. The answer is taken when it is first needed (the
// first frame, a wait for a key, the terminal given back), so the round trip to the terminal
// overlaps the program's start-up and the door's file work.
void AskForCharset(bool remote) {
  WriteOut(EncodingProbeRequest());
  Term().probing = true;
  Term().probeDeadline =
      MonotonicMicros() + (remote ? RemoteProbeTimeoutMicros : ProbeTimeoutMicros);
}

// The presenter and the key decoder for the terminal's character set: from its answer, or
// the locale's when it gave none (the locale is read only then, or for a single-byte
// answer). A single-byte terminal in an ISO-8859 locale is a Latin-1 one (xterm -en
// ISO-8859-1); in any other it is taken to show CP437. Without an answer in time, one may
// still come, torn apart: the decoder is paced for it for a while. Keys typed before the
// answer go to the decoder now.
void SetUpCharset(ProbedEncoding probed, std::string_view typed) {
  TerminalMode mode;
  if (probed == ProbedEncoding::NoAnswer) {
    mode = DetectTerminalMode();
    if (Term().hasInput) Term().stragglersUntil = MonotonicMicros() + ProbeStragglerMicros;
  } else {
    const bool utf8 = probed == ProbedEncoding::Utf8;
    mode = ModeWithCharset(utf8, !utf8 && Iso8859Locale());
  }
  mode.backColourErase = Term().backColourErase;
  Term().presenter = Presenter(mode);
  Term().latin1 = mode.latin1;
  if (Term().hasInput) SetCrashModes(&gSavedModes, mode.latin1);
  int rows = 0;
  int cols = 0;
  ReadSize(STDOUT_FILENO, rows, cols);
  Term().presenter.Resize(rows, cols);
  Term().decoder = KeyDecoder(mode.utf8, Term().escTimeout, mode.latin1);
  Term().decoder.Feed(typed);
  Term().lastByteAt = MonotonicMicros();
}

// Takes the probe's answer, once: what has come by now, or with wait, whatever comes until
// its time is up. Without wait, an answer still on its way is left for a later call. Once an
// ending signal has come, nothing more is waited for.
void TakeProbeAnswer(bool wait) {
  TerminalState& t = Term();
  if (!t.probing) return;
  const int64_t left =
      EndSignal() != 0 ? 0 : std::max<int64_t>(0, t.probeDeadline - MonotonicMicros());
  AwaitProbeReply(STDIN_FILENO, wait ? left : 0, t.probeReply, t.wakeRead);
  if (!wait && !t.probeReply.Answered() && left > 0 && EndSignal() == 0) return;
  t.probing = false;
  const ProbedEncoding probed = t.probeReply.Encoding();
  SetUpCharset(probed, t.probeReply.TakeTyped());
}

class TerminalDevice : public ConsoleDevice {
 public:
  ~TerminalDevice() override { RestoreTerminal(); }

  void Present(const Screen& screen) override {
    if (!Term().open) return;
    TakeProbeAnswer(true);
    HandleSignals();
    Term().last = screen;
    Term().haveLast = true;
    std::string frame = Term().presenter.Frame(screen);
    if (!frame.empty()) WriteOut(frame);
  }

  bool ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) override {
    if (!Term().open || Term().inputEnded) return false;
    if (!Term().hasInput && timeoutMicros < 0) return false;  // no key will ever come
    // A look for keys takes the probe's answer if it has come; a wait waits for it.
    TakeProbeAnswer(timeoutMicros != 0);
    if (Term().probing) return true;  // keys typed meanwhile come with the answer
    int64_t deadline = timeoutMicros < 0 ? -1 : MonotonicMicros() + timeoutMicros;
    for (bool polled = false;; polled = true) {
      HandleSignals();
      if (DrainKeys(keys)) return true;
      if (Term().inputEnded) return false;
      if (EndSignal() != 0) return true;
      int64_t now = MonotonicMicros();
      // A key half arrived is waited for (at most the ESC timeout), so that a poll or the
      // end of a timed wait never leaves it to act after a FlushKeys.
      if (polled && deadline >= 0 && now >= deadline && !Term().decoder.HasPending()) return true;
      PollOnce(WaitMicros(now, deadline));
    }
  }

  int64_t NowMicros() override { return MonotonicMicros(); }
  // Only the door's seed reads this clock, and nobody sees the time: universal time seeds
  // as well and spares reading the time zone before the first frame.
  double SecondsSinceMidnight() override { return UniversalSecondsSinceMidnight(); }
  int PendingSignal() override { return EndSignal(); }
  void BeginFinalScreen() override {
    TakeProbeAnswer(true);
    Term().presenter.BeginFinalScreen();
  }
};

}  // namespace

bool HasInteractiveTerminal() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

TerminalMode DetectTerminalMode() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return ModeWithCharset(codeset != nullptr &&
                         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0));
}

std::unique_ptr<ConsoleDevice> OpenTerminal(bool wantKeys) {
  const char* term = std::getenv("TERM");
  if (!isatty(STDOUT_FILENO) || (term != nullptr && std::strcmp(term, "dumb") == 0) ||
      !InForeground()) {
    return nullptr;
  }
  RestoreTerminal();  // a second open starts from the terminal as it was found
  Term() = TerminalState{};
  if (!InstallSignals(Term().wakeRead)) return nullptr;
  Term().outFd = OpenOutput();
  Term().hasInput = wantKeys && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &gSavedModes) == 0;
  if (Term().hasInput) EnterRawMode();
  const bool remote = RemoteSession();
  // Asked first, so that the terminfo entry is read while the answer comes.
  if (Term().hasInput) AskForCharset(remote);
  Term().backColourErase = TerminalErasesInBackground();
  Term().escTimeout = remote ? KeyDecoder::RemoteEscTimeoutMicros : KeyDecoder::EscTimeoutMicros;
  if (!Term().probing) SetUpCharset(ProbedEncoding::NoAnswer, {});
  Term().open = true;
  static bool registered = false;
  if (!registered) registered = std::atexit(RestoreTerminal) == 0;
  return std::make_unique<TerminalDevice>();
}

void RestoreTerminal() {
  RestoreTerminal({});
}

void RestoreTerminal(std::string_view lines) {
  if (!Term().open) return;
  // An answer still on its way would reach the shell as typed bytes: it is waited for.
  TakeProbeAnswer(true);
  Term().open = false;
  WriteOut(Term().presenter.Release() + std::string(lines), true);
  // TCSANOW: the modes come back at once, even while the output cannot drain.
  if (Term().hasInput) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
  SetCrashModes(nullptr);
  RemoveSignals();
  if (Term().outFd != STDOUT_FILENO && Term().outFd >= 0) close(Term().outFd);
  Term().outFd = -1;
}

std::string ClippedScreenLine(std::string_view program) {
  int rows = 0;
  int cols = 0;
  return Term().presenter.Clipped(rows, cols) ? ClippedLine(program, rows, cols) : std::string();
}
