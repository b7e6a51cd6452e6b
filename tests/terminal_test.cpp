// The terminal device on a real pseudo-terminal: raw mode and its restore, keys through
// poll, the end of input, signals that wake a wait, and the headless device.
#include "terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "encoding_probe.h"
#include "headless.h"
#include "scoped_process.h"
#include "signals.h"

namespace {

// A child process whose standard input and output are a pseudo-terminal; it reports back
// through a pipe, one line per fact, and a watchdog ends it if it ever hangs.
class PtyChild {
 public:
  explicit PtyChild(const std::function<void(int report)>& body,
                    const char* term = "xterm-256color") {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    winsize size{25, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      close(fds[0]);
      alarm(20);
      // Signals ignored by whoever started the tests (nohup, a background job) stay ignored
      // for the program, as they should; the child starts from the defaults instead.
      for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) {
        signal(number, SIG_DFL);
      }
      setenv("TERM", term, 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      body(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    report_ = fds[0];
  }
  ~PtyChild() {
    if (master_ >= 0) close(master_);
    close(report_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The next line the child reported ("" once it reports no more).
  std::string Line() {
    std::string line;
    char c;
    while (read(report_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Everything the child sent to its terminal up to and including `until`.
  std::string OutputUntil(std::string_view until) { return OutputFrom(0, until); }
  // The same, looking for `until` only from an offset of the output on.
  std::string OutputFrom(size_t from, std::string_view until) {
    char buffer[4096];
    while (output_.find(until, from) == std::string::npos) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return output_;
  }
  void Type(std::string_view bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void SetSize(int rows, int cols) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void HangUp() {
    close(master_);
    master_ = -1;
  }
  // The child's exit status (-1 when a signal ended it).
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  // The child has been waited for elsewhere.
  void Forget() { pid_ = -1; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  std::string output_;
};

void Report(int fd, const std::string& line) {
  std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

std::string KeyText(const Key& key) {
  return key.IsExtended() ? "0," + std::to_string(key.scan) : std::to_string(key.ch);
}

// Reads keys until `count` have come or input ends, and reports them on one line.
void ReportKeys(ConsoleDevice& device, int fd, size_t count) {
  std::deque<Key> keys;
  bool open = true;
  while (keys.size() < count && open) open = device.ReadKeys(keys, -1);
  std::string line;
  for (const Key& key : keys) line += KeyText(key) + " ";
  Report(fd, line + (open ? "open" : "ended"));
}

TEST(TerminalDevice, RawModeWhileOpenAndTheModesGivenBack) {
  PtyChild child([](int fd) {
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    Report(fd, device ? "opened" : "refused");
    Report(fd, std::to_string((raw.c_lflag & ICANON) != 0) +
                   std::to_string((raw.c_lflag & ECHO) != 0) +
                   std::to_string((raw.c_lflag & ISIG) != 0) +
                   std::to_string((raw.c_iflag & IXON) != 0) +
                   std::to_string((raw.c_iflag & ICRNL) != 0) + " " +
                   std::to_string(raw.c_cc[VMIN]) + std::to_string(raw.c_cc[VTIME]));
    RestoreTerminal();
    RestoreTerminal();  // a second call does nothing
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    Report(fd, before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
                       before.c_cc[VMIN] == after.c_cc[VMIN]
                   ? "restored"
                   : "not restored");
  });
  EXPECT_EQ(child.Line(), "opened");
  EXPECT_EQ(child.Line(), "00100 10");  // ICANON ECHO off, ISIG on, IXON ICRNL off
  EXPECT_EQ(child.Line(), "restored");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(TerminalDevice, KeysArriveDecoded) {
  PtyChild child([](int fd) {
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    Report(fd, "ready");
    ReportKeys(*device, fd, 6);
  });
  ASSERT_EQ(child.Line(), "ready");
  child.Type("\x1b[A\x1bOP\xc3\xa9\r\x7f");
  child.Type("\x1b");  // a lone ESC: the key once nothing follows it
  EXPECT_EQ(child.Line(), "0,72 0,59 130 13 8 27 open");
}

// A poll that finds a lone ESC just arrived waits it out and delivers it, so that a
// FlushKeys right after takes it away instead of leaving it to act later.
TEST(TerminalDevice, PollDeliversAKeyHalfArrived) {
  for (const char* session : {"local", "remote"}) {
    const bool remote = std::string(session) == "remote";
    PtyChild child([remote](int fd) {
      if (remote) setenv("SSH_TTY", "/dev/pts/9", 1);
      std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
      device->Present(Screen{});  // the first frame takes the probe's answer: none
      Report(fd, "ready");
      pollfd in{STDIN_FILENO, POLLIN, 0};
      poll(&in, 1, 10000);  // the ESC has arrived, unread
      std::deque<Key> keys;
      device->ReadKeys(keys, 0);
      std::string line;
      for (const Key& key : keys) line += KeyText(key) + " ";
      Report(fd, line + "polled");
    });
    ASSERT_EQ(child.Line(), "ready");
    child.Type("\x1b");
    EXPECT_EQ(child.Line(), "27 polled") << session;
  }
}

TEST(TerminalDevice, HangUpEndsInputForGood) {
  PtyChild child([](int fd) {
    signal(SIGHUP, SIG_IGN);  // as under nohup: the hang-up shows only as the end of input
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    Report(fd, "ready");
    ReportKeys(*device, fd, 1);
    ReportKeys(*device, fd, 1);
    std::deque<Key> keys;
    Report(fd, device->ReadKeys(keys, 1000000) ? "open" : "still ended");  // at once, no wait
  });
  ASSERT_EQ(child.Line(), "ready");
  child.Type("q");
  EXPECT_EQ(child.Line(), "113 open");
  child.HangUp();
  EXPECT_EQ(child.Line(), "ended");
  EXPECT_EQ(child.Line(), "still ended");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(TerminalDevice, EndingSignalWakesAWaitAndIsReported) {
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    PtyChild child([](int fd) {
      std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
      Report(fd, "ready");
      std::deque<Key> keys;
      bool open = device->ReadKeys(keys, -1);
      Report(fd, std::string(open ? "open " : "ended ") + std::to_string(device->PendingSignal()));
    });
    ASSERT_EQ(child.Line(), "ready");
    kill(child.pid(), number);
    EXPECT_EQ(child.Line(), "open " + std::to_string(number));
    EXPECT_EQ(child.Wait(), 0);
  }
}

// Ctrl+\ is a key like any other: the quit character is off in raw mode, so the byte 0x1C
// neither ends the program nor writes a core file.
TEST(TerminalDevice, QuitCharacterIsAnOrdinaryKey) {
  PtyChild child([](int fd) {
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    Report(fd, raw.c_cc[VQUIT] == _POSIX_VDISABLE ? "quit off" : "quit on");
    ReportKeys(*device, fd, 3);
    Report(fd, "signal " + std::to_string(device->PendingSignal()));
    RestoreTerminal();
  });
  ASSERT_EQ(child.Line(), "quit off");
  child.Type("\x1c\x1cx");
  EXPECT_EQ(child.Line(), "28 28 120 open");
  EXPECT_EQ(child.Line(), "signal 0");
  EXPECT_EQ(child.Wait(), 0);
}

// Waits until the bytes waiting on the terminal's master side stop growing: the child's
// output has filled the terminal and its writes can go no further.
void WaitUntilStalled(int master) {
  int before = -1;
  for (int round = 0; round < 500; ++round) {
    int queued = 0;
    ioctl(master, FIONREAD, &queued);
    if (queued > 0 && queued == before) return;
    before = queued;
    usleep(20000);
  }
}

// The exit status of the child, or -2 when it has not ended within the limit: a child that
// stays blocked on its terminal never ends by itself.
int WaitAtMost(pid_t pid, int64_t limitMicros, int64_t& tookMicros) {
  const int64_t start = MonotonicMicros();
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      tookMicros = MonotonicMicros() - start;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (MonotonicMicros() - start > limitMicros) return -2;
    usleep(2000);
  }
}

// A terminal that stops reading (a stalled link) does not hold the program: an ending
// signal ends it while its output is blocked, and the terminal's modes come back although
// the output cannot drain.
// Also where the terminal cannot be opened by its name (as after su to another user), so its
// output goes through the shared standard output.
TEST(TerminalDevice, StalledTerminalStillEndsOnASignal) {
  const struct {
    int number;
    bool byName;
  } cases[] = {{SIGTERM, true}, {SIGHUP, true},   {SIGINT, true},
               {SIGQUIT, true}, {SIGTERM, false}, {SIGHUP, false}};
  for (const auto& c : cases) {
    const int number = c.number;
    PtyChild child([byName = c.byName](int fd) {
      termios before{};
      tcgetattr(STDIN_FILENO, &before);
      if (!byName) {
        // No one may open the terminal's node; root becomes nobody to be bound by that.
        fchmod(STDOUT_FILENO, 0);
        if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(3);
      }
      std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
      Report(fd, "ready");
      Screen screen;
      for (int frame = 0; device->PendingSignal() == 0; ++frame) {
        for (Cell& cell : screen.cells) cell.ch = static_cast<uint8_t>('A' + frame % 26);
        device->Present(screen);
      }
      const int ended = device->PendingSignal();
      RestoreTerminal();
      termios after{};
      tcgetattr(STDIN_FILENO, &after);
      Report(fd, "signal " + std::to_string(ended) +
                     (after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                              after.c_cc[VQUIT] == before.c_cc[VQUIT]
                          ? " restored"
                          : " not restored"));
    });
    ASSERT_EQ(child.Line(), "ready");
    WaitUntilStalled(child.master());
    kill(child.pid(), number);
    int64_t took = 0;
    const int status = WaitAtMost(child.pid(), 5000000, took);
    if (status == -2) {
      ADD_FAILURE() << "signal " << number << (c.byName ? "" : ", standard output")
                    << ": the child stayed blocked on its terminal";
      continue;  // the child is killed as it goes
    }
    child.Forget();
    EXPECT_EQ(status, 0) << "signal " << number << " " << c.byName;
    EXPECT_EQ(child.Line(), "signal " + std::to_string(number) + " restored");
    RecordProperty("microseconds from signal " + std::to_string(number) + " to exit",
                   std::to_string(took));
  }
}

// Fills the terminal's output until it takes no more, as a link that stopped reading.
void FillTerminal() {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(STDOUT_FILENO, block.data(), block.size()) > 0) {
  }
  fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// A crash on a stalled terminal still gives the modes back and dies by its signal; the
// crash handler never waits for the terminal.
TEST(TerminalDevice, CrashOnAStalledTerminalStillEnds) {
#ifdef GRINBOX_UNDER_EMULATOR
  // qemu-user writes its own report of the crash to the stalled terminal and waits there.
  GTEST_SKIP() << "under an emulator, the crash is the emulator's";
#endif
  PtyChild child([](int fd) {
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    pid_t crasher = fork();
    if (crasher == 0) {
      alarm(20);
      const struct rlimit noCore { 0, 0 };
      setrlimit(RLIMIT_CORE, &noCore);
      std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
      FillTerminal();
      // An abort: a crash that the sanitizers, when built in, leave to the program.
      raise(SIGABRT);
      _exit(0);
    }
    int status = 0;
    const int64_t start = MonotonicMicros();
    while (waitpid(crasher, &status, WNOHANG) == 0 && MonotonicMicros() - start < 5000000) {
      usleep(2000);
    }
    if (waitpid(crasher, &status, WNOHANG) == 0) {
      Report(fd, "held");
      kill(crasher, SIGKILL);
      waitpid(crasher, &status, 0);
      return;
    }
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    Report(fd, (WIFSIGNALED(status) ? "died by " + std::to_string(WTERMSIG(status)) : "exited") +
                   (after.c_lflag == before.c_lflag ? " restored" : " raw"));
  });
  EXPECT_EQ(child.Line(), "died by " + std::to_string(SIGABRT) + " restored");
}

// A background job of the terminal (started with & from an interactive shell) gets no
// terminal device, so it runs headless instead of being stopped by SIGTTOU.
TEST(TerminalDevice, BackgroundJobGetsNoTerminalAndIsNotStopped) {
  PtyChild child([](int fd) {
    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    modes.c_lflag |= TOSTOP;  // as after stty tostop: even a frame would stop a background job
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    pid_t job = fork();
    if (job == 0) {
      alarm(20);
      setpgid(0, 0);  // a job of its own, not the terminal's foreground
      std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
      Report(fd, device ? "opened" : "refused");
      _exit(0);
    }
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    Report(fd, WIFSTOPPED(status) ? "stopped" : "ended");
    if (WIFSTOPPED(status)) kill(job, SIGKILL);
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    Report(fd, (after.c_lflag & ICANON) != 0 ? "cooked" : "raw");
  });
  EXPECT_EQ(child.Line(), "refused");
  EXPECT_EQ(child.Line(), "ended");
  EXPECT_EQ(child.Line(), "cooked");
}

TEST(TerminalDevice, FramesGoOutAndTheTerminalIsGivenBackAtTheCursor) {
  PtyChild child([](int fd) {
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    Screen screen;
    screen.cells[0] = Cell{0xC9, 0x1F};
    screen.cursorRow = 4;
    screen.cursorCol = 1;
    screen.cursorVisible = false;
    device->Present(screen);
    Report(fd, "presented");
    RestoreTerminal();
    Report(fd, "restored");
  });
  EXPECT_EQ(child.Line(), "presented");
  std::string output = child.OutputUntil("\x1b[?25h");
  // The encoding probe goes first (nobody answers it here), then the first frame.
  EXPECT_EQ(output.find(EncodingProbeRequest()), 0u);
  EXPECT_EQ(output.find("\x1b[?7l"), EncodingProbeRequest().size());
  EXPECT_NE(output.find("\x1b[0;97;44m╔"), std::string::npos);
  EXPECT_NE(output.find("\x1b[4H\x1b[0m\x1b[?7h\x1b[?25h"), std::string::npos);
  EXPECT_EQ(child.Line(), "restored");
}

// The terminal's own answer to the probe chooses the encoding of the frames and of the
// typed text, whatever the locale says; keys typed around the answer stay keys.
TEST(TerminalDevice, TheTerminalsAnswerChoosesTheEncoding) {
  struct Case {
    const char* locale;
    std::string answer;
    std::string typedChar;  // é as that encoding sends it
    std::string glyph;      // the frame's character 201 as that encoding shows it
  };
  const std::vector<Case> cases = {
      {"C", "\x1b[7;2R", "\xc3\xa9", "\x1b[0;97;44m╔"},
      {"C.UTF-8", "\x1b[7;3R", "\x82", "\x1b[0;97;44m\xc9"},
      {"C", "\x1b[2;2R", "\xc3\xa9", "\x1b[0;97;44m╔"},  // the row the probe asks on
      {"C", "", "\x82", "\x1b[0;97;44m\xc9"},            // no answer: the locale decides
  };
  for (const Case& c : cases) {
    const char* locale = c.locale;
    PtyChild child([locale](int fd) {
      setenv("LC_ALL", locale, 1);
      std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
      Screen screen;
      screen.cells[0] = Cell{0xC9, 0x1F};
      device->Present(screen);
      ReportKeys(*device, fd, 2);
      RestoreTerminal();
      Report(fd, "restored");
    });
    child.OutputUntil(EncodingProbeRequest());
    child.Type("x" + c.answer + c.typedChar);
    EXPECT_EQ(child.Line(), "120 130 open") << c.locale << testing::PrintToString(c.answer);
    EXPECT_EQ(child.Line(), "restored");
    std::string output = child.OutputUntil("\x1b[?25h");
    EXPECT_NE(output.find(c.glyph), std::string::npos)
        << c.locale << testing::PrintToString(c.answer);
  }
}

// The open asks and goes on: an answer that the terminal sends only after the open has
// returned, while the program works, still chooses the encoding of the first frame, and the
// keys typed around it stay keys.
TEST(TerminalDevice, TheProbesAnswerIsTakenAtTheFirstFrame) {
  PtyChild child([](int fd) {
    setenv("LC_ALL", "C", 1);
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    Report(fd, "opened");
    pollfd in{STDIN_FILENO, POLLIN, 0};
    poll(&in, 1, 10000);  // the answer has come, unread
    Screen screen;
    screen.cells[0] = Cell{0xC9, 0x1F};
    device->Present(screen);
    ReportKeys(*device, fd, 2);
    RestoreTerminal();
    Report(fd, "restored");
  });
  child.OutputUntil(EncodingProbeRequest());
  ASSERT_EQ(child.Line(), "opened");
  child.Type("x\x1b[2;2R\xc3\xa9");
  EXPECT_EQ(child.Line(), "120 130 open");
  EXPECT_EQ(child.Line(), "restored");
  EXPECT_NE(child.OutputUntil("\x1b[?25h").find("\x1b[0;97;44m╔"), std::string::npos);
}

// A probe report that comes after the probe's wait (late, a second time, or a byte at a time
// further apart than a local key's bytes) is dropped whole, in any session, while F3 with a
// modifier, which ends in R as well, stays a key: the report always names the probe's row.
TEST(TerminalDevice, LateProbeReportsNeverBecomeKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // typed 40 ms apart, after the probe's wait
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"late", {"\x1b[2;2R", "q"}, "113"},
      {"twice", {"\x1b[2;2R\x1b[2;2R", "q"}, "113"},
      {"torn", {"\x1b", "[", "2", ";", "3", "R", "q"}, "113"},
      {"another row", {"\x1b[24;3R", "q"}, "113"},
      {"Shift+F3", {"\x1b[1;2R", "q"}, "0,86 113"},
      {"Alt+F3 torn", {"\x1b[1", ";3R", "q"}, "0,106 113"},
  };
  for (const Case& c : cases) {
    for (const char* session : {"local", "remote"}) {
      const bool remote = std::string(session) == "remote";
      const size_t count = c.keys == "113" ? 1 : 2;
      PtyChild child([remote, count](int fd) {
        if (remote) setenv("SSH_TTY", "/dev/pts/9", 1);
        std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
        device->Present(Screen{});  // the first frame takes the probe's answer: none
        Report(fd, "ready");
        ReportKeys(*device, fd, count);
      });
      ASSERT_EQ(child.Line(), "ready");  // the probe's wait is over: nobody answered
      for (const std::string& piece : c.pieces) {
        child.Type(piece);
        usleep(40000);
      }
      EXPECT_EQ(child.Line(), c.keys + " open") << c.what << " " << session;
    }
  }
}

// The probe's wait watches the signal self-pipe: an ending signal ends it at once (a wait
// that did not would sit out the minute asked for here, and the test's time limit), and a
// signal that does not end the program (a resize) is waited through to the report.
TEST(TerminalDevice, ProbeWaitEndsOnAnEndingSignalOnly) {
  struct Case {
    int signal;
    const char* report;
  };
  for (const Case& c : {Case{SIGTERM, "no answer 15"}, Case{SIGWINCH, "utf8 0"}}) {
    const int number = c.signal;
    PtyChild child([number](int fd) {
      int wake = -1;
      InstallSignals(wake);
      int fds[2];
      if (pipe(fds) != 0) _exit(1);
      raise(number);      // landed before the wait: only the self-pipe tells
      if (fork() == 0) {  // the report, after the signal
        usleep(50000);
        ssize_t ignored = write(fds[1], "\x1b[2;2R", 6);
        (void)ignored;
        _exit(0);
      }
      std::string typed;
      const ProbedEncoding got = AwaitProbeReply(fds[0], 60000000, typed, wake);
      Report(fd, std::string(got == ProbedEncoding::Utf8 ? "utf8 " : "no answer ") +
                     std::to_string(EndSignal()));
    });
    EXPECT_EQ(child.Line(), c.report);
  }
}

// Ctrl+Z gives the terminal back while stopped; on continuing, raw mode and a full repaint.
TEST(TerminalDevice, StopAndContinue) {
  PtyChild child([](int fd) {
    pid_t job = fork();
    if (job == 0) {
      // A job of its own in the foreground, as a shell with job control starts it.
      alarm(20);
      signal(SIGTTOU, SIG_IGN);
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
      Screen screen;
      device->Present(screen);
      Report(fd, "ready");
      std::deque<Key> keys;
      while (keys.empty() && device->ReadKeys(keys, -1)) {
      }
      termios modes{};
      tcgetattr(STDIN_FILENO, &modes);
      Report(fd, (keys.empty() ? "none" : KeyText(keys.front())) +
                     ((modes.c_lflag & ICANON) != 0 ? " cooked" : " raw"));
      _exit(0);
    }
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    Report(fd, std::string(WIFSTOPPED(status) ? "stopped" : "not stopped") +
                   ((modes.c_lflag & ICANON) != 0 ? " cooked" : " raw"));
    kill(job, SIGCONT);
    waitpid(job, &status, 0);
  });
  ASSERT_EQ(child.Line(), "ready");
  child.OutputUntil("\x1b[?25h");
  child.Type("\x1a");  // Ctrl+Z
  EXPECT_EQ(child.Line(), "stopped cooked");
  std::string output = child.OutputUntil("\x1b[?7h\x1b[?25h");
  size_t released = output.find("\x1b[?7h\x1b[?25h");
  ASSERT_NE(released, std::string::npos);
  child.OutputFrom(released, "\x1b[?7l");  // the repaint after continuing: a first frame
  child.Type("x");
  EXPECT_EQ(child.Line(), "120 raw");
}

// A resize repaints the whole grid, only what fits the new size.
TEST(TerminalDevice, ResizeRepaintsWhatFits) {
  PtyChild child([](int fd) {
    std::unique_ptr<ConsoleDevice> device = OpenTerminal(true);
    Screen screen;
    for (int col = 1; col <= 80; ++col) {
      screen.cells[static_cast<size_t>(CellIndex(1, col))].ch =
          static_cast<uint8_t>('0' + col % 10);
    }
    const std::string low = "ROW TWENTY";
    for (size_t i = 0; i < low.size(); ++i) {
      screen.cells[static_cast<size_t>(CellIndex(20, 1)) + i].ch = static_cast<uint8_t>(low[i]);
    }
    screen.cursorRow = 25;
    screen.cursorCol = 80;
    device->Present(screen);
    Report(fd, "ready");
    std::deque<Key> keys;
    while (keys.empty() && device->ReadKeys(keys, -1)) {
    }
    Report(fd, "done");
  });
  ASSERT_EQ(child.Line(), "ready");
  std::string first = child.OutputUntil("\x1b[?25h");
  EXPECT_NE(first.find("ROW TWENTY"), std::string::npos);
  child.SetSize(10, 40);
  std::string all = child.OutputFrom(first.size(), "\x1b[10;40H");  // the cursor kept inside
  std::string repaint = all.substr(first.size());
  EXPECT_EQ(repaint.find("\x1b[?7l\x1b[0;40m\x1b[2J"), 0u);
  EXPECT_NE(repaint.find("1234567890123456789012345678901234567890"), std::string::npos);
  EXPECT_EQ(repaint.find("12345678901234567890123456789012345678901"), std::string::npos);
  EXPECT_EQ(repaint.find("ROW TWENTY"), std::string::npos);
  child.Type("q");
  EXPECT_EQ(child.Line(), "done");
}

TEST(TerminalDevice, NoTerminalForADumbOne) {
  PtyChild child(
      [](int fd) {
        Report(fd, OpenTerminal(true) ? "opened" : "refused");
        termios modes{};
        tcgetattr(STDIN_FILENO, &modes);
        Report(fd, (modes.c_lflag & ICANON) != 0 ? "cooked" : "raw");
      },
      "dumb");
  EXPECT_EQ(child.Line(), "refused");
  EXPECT_EQ(child.Line(), "cooked");
}

TEST(TerminalMode, FromLocaleAndTerm) {
  struct Case {
    const char* term;  // nullptr: unset
    bool brightAsBold;
  };
  ScopedEnv term("TERM");
  for (const Case& c : std::vector<Case>{{nullptr, true},
                                         {"", true},
                                         {"ansi", true},
                                         {"ansi-bbs", true},
                                         {"pcansi", true},
                                         {"linux", true},
                                         {"xterm-256color", false},
                                         {"screen", false},
                                         {"tmux-256color", false}}) {
    term.Set(c.term);
    EXPECT_EQ(DetectTerminalMode().brightAsBold, c.brightAsBold) << (c.term ? c.term : "unset");
  }
  std::setlocale(LC_CTYPE, "C");
}

TEST(TerminalMode, Utf8OnlyInAUtf8Locale) {
  ScopedEnv all("LC_ALL", "C");
  EXPECT_FALSE(DetectTerminalMode().utf8);
  all.Set("C.UTF-8");
  EXPECT_TRUE(DetectTerminalMode().utf8);
  all.Set("POSIX");
  EXPECT_FALSE(DetectTerminalMode().utf8);
  std::setlocale(LC_CTYPE, "C");
}

// Raw CP437 bytes 128-159 go out as they are only where the terminal shows them as glyphs.
TEST(TerminalMode, EightBitControlsOutsideAnsiBbsTerminals) {
  struct Case {
    const char* term;
    const char* locale;
    bool c1Controls;
  };
  ScopedEnv term("TERM");
  ScopedEnv all("LC_ALL");
  for (const Case& c : std::vector<Case>{{"linux", "C", true},
                                         {"xterm", "C", true},
                                         {"ansi", "C", false},
                                         {"ansi-bbs", "C", false},
                                         {"pcansi", "C", false},
                                         {"", "C", false},
                                         {"linux", "C.UTF-8", false},
                                         {"xterm", "C.UTF-8", false}}) {
    term.Set(c.term);
    all.Set(c.locale);
    EXPECT_EQ(DetectTerminalMode().c1Controls, c.c1Controls) << c.term << " " << c.locale;
  }
  std::setlocale(LC_CTYPE, "C");
}

// Run in a child of its own: the device handles the ending signals for as long as the
// process lives, as the door needs.
TEST(HeadlessDevice, PresentsNothingAndNeverHangs) {
  PtyChild child([](int fd) {
    std::unique_ptr<ConsoleDevice> device = OpenHeadless();
    struct sigaction pipeAction {};
    sigaction(SIGPIPE, nullptr, &pipeAction);
    Report(fd, pipeAction.sa_handler == SIG_IGN ? "pipe ignored" : "pipe kills");
    Screen screen;
    device->Present(screen);
    std::deque<Key> keys;
    Report(fd, device->ReadKeys(keys, -1) ? "endless wait" : "no keyboard");
    Report(fd, std::string(device->ReadKeys(keys, 0) && device->ReadKeys(keys, 1000) && keys.empty()
                               ? "waits, no keys"
                               : "keys"));
    Report(fd, "signal " + std::to_string(device->PendingSignal()));
    const int64_t before = device->NowMicros();
    const double seconds = device->SecondsSinceMidnight();
    Report(fd, device->NowMicros() >= before && seconds >= 0.0 && seconds < 86401.0 ? "clock"
                                                                                    : "no clock");
  });
  EXPECT_EQ(child.Line(), "pipe ignored") << "a closed output pipe must not kill the door";
  EXPECT_EQ(child.Line(), "no keyboard") << "an endless wait must end input";
  EXPECT_EQ(child.Line(), "waits, no keys");
  EXPECT_EQ(child.Line(), "signal 0");
  EXPECT_EQ(child.Line(), "clock");
  EXPECT_EQ(child.Wait(), 0);
}

// Headless, an ending signal does not kill the program: it cuts a wait short and is
// reported, so the door can end its own way (status 0, no temporary file). One that the
// parent left ignored stays ignored.
TEST(HeadlessDevice, EndingSignalsEndAWaitInsteadOfTheProcess) {
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    PtyChild child([](int fd) {
      std::unique_ptr<ConsoleDevice> device = OpenHeadless();
      Report(fd, "ready");
      std::deque<Key> keys;
      const int64_t before = device->NowMicros();
      device->ReadKeys(keys, 15000000);
      Report(fd, std::string(device->NowMicros() - before < 10000000 ? "cut short " : "waited ") +
                     std::to_string(device->PendingSignal()));
    });
    ASSERT_EQ(child.Line(), "ready");
    kill(child.pid(), number);
    EXPECT_EQ(child.Line(), "cut short " + std::to_string(number));
    EXPECT_EQ(child.Wait(), 0);
  }
  PtyChild ignoring([](int fd) {
    signal(SIGHUP, SIG_IGN);  // started under nohup
    std::unique_ptr<ConsoleDevice> device = OpenHeadless();
    raise(SIGHUP);
    Report(fd, "signal " + std::to_string(device->PendingSignal()));
  });
  EXPECT_EQ(ignoring.Line(), "signal 0");
  EXPECT_EQ(ignoring.Wait(), 0);
}

}  // namespace
