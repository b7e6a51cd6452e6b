/* Runs programs side by side for the benchmarks, A B A B, each in a fresh pseudo-terminal
   (or plain, with no terminal), and times each run from its fork to its exit with nothing
   of a script's own start-up in it.

   ptydrive [-r RUNS] -- GROUP -- GROUP ...
   A GROUP is options, in the order they are to happen, then the program and its arguments:
     -p          plain: no terminal, standard input and output on /dev/null
     -C DIR      run in DIR
     -a CPU      run on that one processor only
     -e NAME=VAL set in the program's environment (TERM, LANG and LC_ALL are set to xterm and C)
     -u          the terminal shows UTF-8: a character's continuation bytes take no column
     -R          answer a cursor position request (ESC [ 6 n) with the model's cursor, as a
                 terminal does; without it the request goes unanswered
     -m TEXT     wait until the output holds TEXT
     -w R:C:TEXT wait until row R, column C of the screen shows TEXT
     -d R:C      wait until a number above 0 shows at row R from column C (a blank, digits)
     -v R:C      note the number showing at row R from column C
     -q MS       wait until the output has been quiet for MS milliseconds
     -k KEYS     send KEYS (\e, \r, \n and \xHH understood)
     -T          start the clock here (it starts at the fork otherwise)
     -E          stop the clock here (it stops at the exit otherwise)
     -H          note the program's peak memory here (at the exit otherwise)
   Prints one line per run: group seconds output-bytes bytes-after-the-last-key peak-KiB
   noted-number (-1 when none). The screen is followed by a small model of the terminal that
   knows cursor moves, erases and colours, the sequences the programs send. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { Rows = 25, Cols = 80, MaxGroups = 8, MaxSteps = 32, LimitSeconds = 600 };

struct Step {
  char kind;
  const char* text;
};

struct Group {
  int plain;
  int utf8;    /* -u */
  int answers; /* -R */
  const char* dir;
  int cpu; /* -1: any */
  const char* env[8];
  int envs;
  struct Step steps[MaxSteps];
  int nsteps;
  char** argv;
};

/* The model terminal and the output of the run in progress. */
static char screen[Rows][Cols];
static int row = 1, col = 1;
static int savedRow = 1, savedCol = 1; /* ESC 7 */
static int modelUtf8;                  /* -u of the run in progress */
static int answerFd = -1;              /* -R: where the reports go; -1 for none */
static char pending[64];
static size_t pendingLength;
static char window[256]; /* the end of the output, for -m */
static size_t windowLength;
static long outputBytes, bytesAfterKey;
static const char* wantedMark; /* -m: set while waiting, markSeen once it has come */
static int markSeen;

static void Fail(const char* what) {
  fprintf(stderr, "ptydrive: %s\n", what);
  exit(1);
}

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void Control(const char* params, char final) {
  int n[4] = {0, 0, 0, 0}, count = 0;
  for (const char* p = params; *p && count < 4; ++p) {
    if (*p == ';') {
      ++count;
    } else if (*p >= '0' && *p <= '9') {
      n[count] = n[count] * 10 + (*p - '0');
    }
  }
  if (final == 'H') {
    row = n[0] ? n[0] : 1;
    col = n[1] ? n[1] : 1;
  } else if (final == 'C') {
    col += n[0] ? n[0] : 1;
    if (col > Cols) col = Cols;
  } else if (final == 'J' && n[0] == 2) {
    memset(screen, ' ', sizeof screen);
  } else if (final == 'n' && n[0] == 6 && answerFd >= 0) {
    char report[32];
    const int length = snprintf(report, sizeof report, "\x1b[%d;%dR", row, col);
    if (write(answerFd, report, (size_t)length) != length) Fail("cannot answer the program");
  }
}

/* An escape that is not a control sequence: ESC 7 and ESC 8 save and restore the cursor;
   a character set choice (ESC ( 0) takes one byte more. True once the escape is whole. */
static int ShortEscape(void) {
  if (pending[1] == '(' || pending[1] == ')') return pendingLength == 3;
  if (pending[1] == '7') {
    savedRow = row;
    savedCol = col;
  } else if (pending[1] == '8') {
    row = savedRow;
    col = savedCol;
  }
  return 1;
}

/* Feeds output bytes to the model; an escape cut by a read waits for its rest. */
static void Feed(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const unsigned char b = (unsigned char)data[i];
    if (pendingLength > 0 || b == 0x1B) {
      if (pendingLength < sizeof pending - 1) pending[pendingLength++] = (char)b;
      if (pendingLength >= 2 && pending[1] != '[') {
        if (ShortEscape()) pendingLength = 0;
        continue;
      }
      if (pendingLength >= 3 && ((b >= '@' && b <= '~') || pendingLength == sizeof pending - 1)) {
        pending[pendingLength] = '\0';
        if (pending[1] == '[') Control(pending + 2, (char)b);
        pendingLength = 0;
      }
      continue;
    }
    if (b == '\r') {
      col = 1;
    } else if (b == '\n') {
      if (row < Rows) ++row;
    } else if (modelUtf8 && (b & 0xC0) == 0x80) {
      /* the rest of a character already given its column */
    } else if (b >= 0x20) {
      if (row >= 1 && row <= Rows && col >= 1 && col <= Cols) screen[row - 1][col - 1] = (char)b;
      if (col < Cols) ++col;
    }
  }
  /* The mark waited for may lie anywhere in this piece or span the one before. */
  static char joined[sizeof window + 65536];
  memcpy(joined, window, windowLength);
  const size_t piece = size < 65536 ? size : 65536;
  memcpy(joined + windowLength, data + size - piece, piece);
  joined[windowLength + piece] = '\0';
  if (wantedMark != NULL && strstr(joined, wantedMark) != NULL) markSeen = 1;
  const size_t keep =
      windowLength + piece < sizeof window - 1 ? windowLength + piece : sizeof window - 1;
  memcpy(window, joined + windowLength + piece - keep, keep);
  windowLength = keep;
  window[windowLength] = '\0';
}

static int ShowsAt(int r, int c, const char* text) {
  const size_t length = strlen(text);
  if (r < 1 || r > Rows || c < 1 || (size_t)(c - 1) + length > Cols) return 0;
  return memcmp(&screen[r - 1][c - 1], text, length) == 0;
}

/* The number shown at row r from column c (a blank, then digits), or -1. */
static long NumberAt(int r, int c) {
  if (r < 1 || r > Rows || c < 1 || c >= Cols || screen[r - 1][c - 1] != ' ') return -1;
  long value = -1;
  for (int at = c; at < Cols && screen[r - 1][at] >= '0' && screen[r - 1][at] <= '9'; ++at) {
    value = (value < 0 ? 0 : value * 10) + (screen[r - 1][at] - '0');
  }
  return value;
}

/* Reads what the program wrote within the timeout; 0 once it has closed its side. */
static int Pump(int fd, int timeoutMs) {
  struct pollfd p = {fd, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0) return 1;
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got <= 0) return got < 0 && errno == EINTR;
  outputBytes += got;
  bytesAfterKey += got;
  Feed(buffer, (size_t)got);
  return 1;
}

/* Gives up on a wait, showing the screen as the model has it. */
static void Lost(const char* condition) {
  fprintf(stderr, "ptydrive: never saw %s in %ld bytes; the screen:\n", condition, outputBytes);
  for (int r = 0; r < Rows; ++r) fprintf(stderr, "%.*s\n", Cols, screen[r]);
  exit(1);
}

/* Waits, reading output, until the condition holds. */
#define WAIT_FOR(fd, condition)                                \
  do {                                                         \
    const double deadline = Now() + LimitSeconds;              \
    while (!(condition)) {                                     \
      if (Now() > deadline || !Pump(fd, 50)) Lost(#condition); \
    }                                                          \
  } while (0)

static size_t Unescape(const char* text, char* out) {
  size_t n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p != '\\' || p[1] == '\0') {
      out[n++] = *p;
      continue;
    }
    ++p;
    if (*p == 'e') {
      out[n++] = 0x1B;
    } else if (*p == 'r') {
      out[n++] = '\r';
    } else if (*p == 'n') {
      out[n++] = '\n';
    } else if (*p == 'x' && p[1] && p[2]) {
      char hex[3] = {p[1], p[2], 0};
      out[n++] = (char)strtol(hex, NULL, 16);
      p += 2;
    } else {
      out[n++] = *p;
    }
  }
  return n;
}

static long PeakKib(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "r");
  long kib = -1;
  while (status && fgets(line, sizeof line, status)) {
    if (strncmp(line, "VmHWM:", 6) == 0) kib = strtol(line + 6, NULL, 10);
  }
  if (status) fclose(status);
  return kib;
}

static void Child(const struct Group* g) {
  if (g->dir && chdir(g->dir) != 0) _exit(126);
  if (g->cpu >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(g->cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
  }
  setenv("TERM", "xterm", 1);
  setenv("LANG", "C", 1);
  setenv("LC_ALL", "C", 1);
  for (int i = 0; i < g->envs; ++i) putenv((char*)g->env[i]);
  if (g->plain) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
  }
  execvp(g->argv[0], g->argv);
  _exit(127);
}

static void RunOnce(int index, const struct Group* g) {
  memset(screen, ' ', sizeof screen);
  row = col = savedRow = savedCol = 1;
  modelUtf8 = g->utf8;
  pendingLength = windowLength = 0;
  window[0] = '\0';
  outputBytes = bytesAfterKey = 0;
  long peak = -1, noted = -1;
  int fd = -1;
  double start = Now(), stop = 0;
  pid_t pid;
  if (g->plain) {
    pid = fork();
    if (pid == 0) Child(g);
  } else {
    struct winsize size = {Rows, Cols, 0, 0};
    pid = forkpty(&fd, NULL, NULL, &size);
    if (pid == 0) Child(g);
    answerFd = g->answers ? fd : -1;
  }
  if (pid < 0) Fail("cannot start the program");
  for (int s = 0; s < g->nsteps; ++s) {
    const struct Step* step = &g->steps[s];
    int r = 0, c = 0, used = 0;
    if (strchr("wdv", step->kind)) sscanf(step->text, "%d:%d:%n", &r, &c, &used);
    switch (step->kind) {
      case 'm':
        markSeen = strstr(window, step->text) != NULL;
        wantedMark = step->text;
        WAIT_FOR(fd, markSeen);
        wantedMark = NULL;
        break;
      case 'w':
        WAIT_FOR(fd, ShowsAt(r, c, step->text + used));
        break;
      case 'd':
        WAIT_FOR(fd, NumberAt(r, c) > 0);
        break;
      case 'v':
        noted = NumberAt(r, c);
        break;
      case 'q': {
        const long quiet = atol(step->text);
        for (long before = -1; before != outputBytes;) {
          before = outputBytes;
          if (!Pump(fd, (int)quiet)) break;
        }
        break;
      }
      case 'k': {
        char keys[256];
        const size_t n = Unescape(step->text, keys);
        if (write(fd, keys, n) != (ssize_t)n) Fail("cannot send keys");
        bytesAfterKey = 0;
        break;
      }
      case 'T':
        start = Now();
        break;
      case 'E':
        stop = Now();
        break;
      case 'H':
        peak = PeakKib(pid);
        break;
    }
  }
  while (fd >= 0 && Pump(fd, 1000)) {
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) Fail("lost the program");
  if (stop == 0) stop = Now();
  if (fd >= 0) close(fd);
  answerFd = -1;
  if (peak < 0) peak = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) Fail("the program did not run");
  printf("%c %.6f %ld %ld %ld %ld\n", 'A' + index, stop - start, outputBytes, bytesAfterKey, peak,
         noted);
  fflush(stdout);
}

int main(int argc, char** argv) {
  int runs = 5, a = 1;
  if (a + 1 < argc && strcmp(argv[a], "-r") == 0) {
    runs = atoi(argv[a + 1]);
    a += 2;
  }
  struct Group groups[MaxGroups];
  int ngroups = 0;
  while (a < argc && strcmp(argv[a], "--") == 0 && ngroups < MaxGroups) {
    struct Group* g = &groups[ngroups++];
    memset(g, 0, sizeof *g);
    g->cpu = -1;
    for (++a; a < argc && argv[a][0] == '-' && argv[a][1] && !argv[a][2]; ++a) {
      const char kind = argv[a][1];
      if (kind == 'p') {
        g->plain = 1;
      } else if (kind == 'u') {
        g->utf8 = 1;
      } else if (kind == 'R') {
        g->answers = 1;
      } else if (strchr("CaemwdvqkTEH", kind) == NULL) {
        Fail("unknown option");
      } else if (strchr("TEH", kind) != NULL) {
        if (g->nsteps < MaxSteps) g->steps[g->nsteps++] = (struct Step){kind, ""};
      } else if (++a >= argc) {
        Fail("an option lacks its value");
      } else if (kind == 'C') {
        g->dir = argv[a];
      } else if (kind == 'a') {
        g->cpu = atoi(argv[a]);
      } else if (kind == 'e') {
        if (g->envs < 8) g->env[g->envs++] = argv[a];
      } else if (g->nsteps < MaxSteps) {
        g->steps[g->nsteps++] = (struct Step){kind, argv[a]};
      }
    }
    g->argv = argv + a;
    while (a < argc && strcmp(argv[a], "--") != 0) ++a;
  }
  if (ngroups == 0) Fail("usage: ptydrive [-r RUNS] -- GROUP -- GROUP ...");
  /* Each group's program ends where the next group begins. */
  for (int i = 0; i < ngroups; ++i) {
    char** end = groups[i].argv;
    while (*end && strcmp(*end, "--") != 0) ++end;
    *end = NULL;
  }
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < ngroups; ++i) RunOnce(i, &groups[i]);
  }
  return 0;
}
