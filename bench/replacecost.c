/* What the file system of a folder charges for the steps the door and the add cannot leave
   out, each timed in this process (the median of RUNS, in microseconds): the rename of a
   fresh 183-byte file over one that holds data (the door's companion file: the old file's
   blocks are freed, which a file system mounted with online discard does at once), the same
   over an empty file (nothing to free), and to a name that is free; and the fsync of a
   38-byte append to a file (each of the add's four syncs). Run in the folder; prints one
   "name microseconds" line per step and removes what it made.
   replacecost [RUNS] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { MaxRuns = 1001 };

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int Compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double Median(double* values, int n) {
  qsort(values, (size_t)n, sizeof *values, Compare);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* Writes size bytes into a new file; the file is closed. */
static void Fill(const char* name, size_t size) {
  static const char text[183] = {'x'};
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) exit(1);
  close(fd);
}

enum Old { Data, Empty, None };

/* The rename of a fresh 183-byte file to OUT.TXT. With Data, OUT.TXT is the file the last
   rename put there, as the door finds its companion file from its last run. */
static double Rename(enum Old old) {
  if (old != Data) unlink("OUT.TXT");
  if (old == Empty) Fill("OUT.TXT", 0);
  Fill(".replacecost", 183);
  usleep(2000); /* a pause, as between two runs of the door */
  const double start = Now();
  if (rename(".replacecost", "OUT.TXT") != 0) exit(1);
  return Now() - start;
}

static double AppendAndSync(int fd) {
  static const char joke[] = "A benchmark's question?\r\nIts answer.\r\n";
  if (write(fd, joke, sizeof joke - 1) != (ssize_t)sizeof joke - 1) exit(1);
  const double start = Now();
  fsync(fd);
  return Now() - start;
}

int main(int argc, char** argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 101;
  if (runs < 1 || runs > MaxRuns) runs = 101;
  static double taken[MaxRuns];
  const struct {
    const char* name;
    enum Old old;
  } renames[] = {
      {"rename-over-data", Data}, {"rename-over-empty", Empty}, {"rename-to-free-name", None}};
  Rename(None);
  for (size_t step = 0; step < sizeof renames / sizeof renames[0]; ++step) {
    for (int run = 0; run < runs; ++run) taken[run] = Rename(renames[step].old);
    printf("%s %.1f\n", renames[step].name, Median(taken, runs));
  }
  unlink("OUT.TXT");
  const int fd = open("OUT.DAT", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  for (int run = 0; run < runs; ++run) {
    usleep(2000);
    taken[run] = AppendAndSync(fd);
  }
  close(fd);
  unlink("OUT.DAT");
  printf("fsync-of-append %.1f\n", Median(taken, runs));
  return 0;
}
