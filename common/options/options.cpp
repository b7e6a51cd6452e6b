/*
 * Answers --version or --help on stdout when it is the first argument and returns true; otherwise
 * it prints nothing and returns false.
 */
#include "options.h"

#include <cstdio>
#include <cstring>

#ifndef GRINBOX_VERSION
#define GRINBOX_VERSION "unknown"
#endif

bool AnswerStandardOption(int argc, char** argv, const char* program, const char* help) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (GrInBoX) %s\n", program, GRINBOX_VERSION);
  } else if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help, stdout);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
