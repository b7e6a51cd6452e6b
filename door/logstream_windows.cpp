// Standard error on Windows: a console when it is a character device; there is no journal.
#include <io.h>

#include <cstdio>

#include "logstream.h"

bool ErrorsReachTheTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

bool ErrorsGoToTheJournal() {
  return false;
}
