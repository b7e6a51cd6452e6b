// What every terminal device shares, whatever the system: the back-colour erase decision
// and the line about a terminal too small for the screens.
#include "terminal.h"

#include <cstring>
#include <initializer_list>

namespace {

bool StartsWith(const char* text, const char* start) {
  return text != nullptr && std::strncmp(text, start, std::strlen(start)) == 0;
}

bool Names(const char* text, const char* part) {
  return text != nullptr && std::strstr(text, part) != nullptr;
}

}  // namespace

bool AnsiBbsTerm(const char* term) {
  if (term == nullptr || *term == '\0') return true;
  for (const char* name : {"ansi", "ansi-bbs", "pcansi"}) {
    if (std::strcmp(term, name) == 0) return true;
  }
  return false;
}

bool BackColourErase(const EraseHints& hints) {
  // Inside GNU screen only its own bce entries erase in the background; another TERM there
  // (set by its term command) says nothing of screen itself.
  if (hints.inScreen)
    return StartsWith(hints.term, "screen") && hints.terminfoBce.value_or(Names(hints.term, "bce"));
  if (hints.inTmux || AnsiBbsTerm(hints.term)) return true;
  if (hints.terminfoBce) return *hints.terminfoBce;
  return !StartsWith(hints.term, "screen") || Names(hints.term, "bce");
}

std::string ClippedLine(std::string_view program, int rows, int cols) {
  return std::string(program) + ": the screens need a terminal of 80x25; this one was " +
         std::to_string(cols) + "x" + std::to_string(rows) + ", so part of them was not shown";
}
