/* The floor under the door's own time: the file work of a headless door run and nothing
   else, as a small static C program. It reads GRINV101.CFG, copies the template screen to
   the output screen through a temporary file and a rename (keeping the template's times)
   unless the output screen already has the template's size, time and bytes, as the door
   keeps it then, reads the joke database to a joke picked at random, and writes the
   companion text file through a temporary file and a rename: three reads and one or two
   replacements. Run in a board folder; exits 0.
   It leaves out what the door does besides that file work, for the board and for safety:
   the look at its standard output (a terminal or not), the handlers that let an ending
   signal remove a half-made temporary file instead of leaving it, the look for the pick
   mode file, the look at the settings file before it is opened (no device is ever opened),
   and the look-ups and held files that keep the output screen and the companion file from
   overwriting the settings file, the joke database or the template. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { Small = 4096, Block = 128 * 1024 };

/* Reads the whole of a small file; the bytes read. */
static size_t ReadSmall(const char* name, char* into, size_t size) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) exit(0);
  const ssize_t got = read(fd, into, size - 1);
  close(fd);
  into[got > 0 ? got : 0] = '\0';
  return got > 0 ? (size_t)got : 0;
}

/* Line n (0-based) of the text, its line end cut off, into line. */
static void Line(char* text, int n, char* line, size_t size) {
  char* at = text;
  for (int i = 0; i < n && at; ++i) {
    at = strchr(at, '\n');
    if (at) ++at;
  }
  size_t length = at ? strcspn(at, "\r\n") : 0;
  if (length >= size) length = size - 1;
  memcpy(line, at ? at : "", length);
  line[length] = '\0';
}

/* A new temporary file beside the named one; its descriptor, with its name in temp. */
static int Temporary(char* temp) {
  strcpy(temp, ".floor-XXXXXX");
  return mkostemp(temp, O_CLOEXEC);
}

/* True when the output screen has the template's size, modification time and bytes. */
static int AlreadyCopied(int source, const struct stat* from, const char* output) {
  static char a[Block], b[Block];
  struct stat old;
  if (stat(output, &old) != 0 || old.st_size != from->st_size ||
      old.st_mtim.tv_sec != from->st_mtim.tv_sec || old.st_mtim.tv_nsec != from->st_mtim.tv_nsec ||
      from->st_size > Block)
    return 0;
  const int held = open(output, O_RDONLY | O_CLOEXEC);
  if (held < 0) return 0;
  const ssize_t size = from->st_size;
  const int same = pread(source, a, (size_t)size, 0) == size &&
                   pread(held, b, (size_t)size, 0) == size && memcmp(a, b, (size_t)size) == 0;
  close(held);
  return same;
}

/* Copies the template to the output screen through a temporary file, keeping its times. */
static void Copy(int source, const struct stat* from, const char* output) {
  char temp[32];
  const int fd = Temporary(temp);
  if (fd < 0) return;
  fchmod(fd, 0644);
  while (copy_file_range(source, NULL, fd, NULL, 1 << 26, 0) > 0) {
  }
  const struct timespec times[2] = {from->st_atim, from->st_mtim};
  futimens(fd, times);
  close(fd);
  rename(temp, output);
}

int main(void) {
  char settings[Small], database[96], template_[96], output[96], companion[100];
  ReadSmall("GRINV101.CFG", settings, sizeof settings);
  Line(settings, 1, database, sizeof database);
  Line(settings, 3, template_, sizeof template_);
  Line(settings, 5, output, sizeof output);

  /* The template copied to the output screen, unless it is there already. */
  const int source = open(template_, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (source < 0 || fstat(source, &info) != 0) return 0;
  if (!AlreadyCopied(source, &info, output)) Copy(source, &info, output);
  close(source);

  /* The joke: a random one of the total in line 5, the database read block by block to
     its question. */
  char total[32];
  Line(settings, 4, total, sizeof total);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  srandom((unsigned)(now.tv_nsec ^ getpid()));
  const long jokes = atol(total) > 0 ? atol(total) : 1;
  long skip = 2 * (random() % jokes);
  static char block[Block + 1];
  char question[256] = "", answer[256] = "";
  const int db = open(database, O_RDONLY | O_CLOEXEC);
  if (db < 0 || fstat(db, &info) != 0) return 0;
  for (off_t at = 0;;) {
    const ssize_t got = pread(db, block, Block, at);
    if (got <= 0) break;
    block[got] = '\0';
    char* line = block;
    while (skip > 0 && (line = memchr(line, '\n', (size_t)(block + got - line))) != NULL) {
      ++line;
      --skip;
    }
    if (skip == 0 && line != NULL) {
      Line(line, 0, question, sizeof question);
      Line(line, 1, answer, sizeof answer);
      break;
    }
    at += got;
  }
  close(db);

  /* The companion text file. */
  char text[1024];
  const int length =
      snprintf(text, sizeof text, "GRINBOX VER. 1.01\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n", settings,
               output, question, answer);
  snprintf(companion, sizeof companion, "%.*s.TXT", (int)strcspn(output, "."), output);
  char temp[32];
  const int fd = Temporary(temp);
  fchmod(fd, 0644);
  if (write(fd, text, (size_t)length) != length) return 0;
  close(fd);
  rename(temp, companion);
  return 0;
}
