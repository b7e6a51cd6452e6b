// Standard error compared with the terminal and the journal by device and inode.
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "logstream.h"

bool ErrorsReachTheTerminal() {
  if (!isatty(STDERR_FILENO)) return false;
  struct stat out {
  }, err{};
  // Two terminals are told apart by their device number; unknown counts as the same.
  return fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0 ||
         out.st_rdev == err.st_rdev;
}

bool ErrorsGoToTheJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  uintmax_t device = 0;
  uintmax_t inode = 0;
  struct stat err {};
  // A program the service started with its output sent elsewhere inherits the variable too.
  return std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX, &device, &inode) == 2 &&
         fstat(STDERR_FILENO, &err) == 0 && static_cast<uintmax_t>(err.st_dev) == device &&
         static_cast<uintmax_t>(err.st_ino) == inode;
}
