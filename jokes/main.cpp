// GRINJOKE: checks, counts, adds, imports, exports and shows the jokes of a GrInBoX joke
// database from the shell.
#include <string>
#include <vector>

#include "grinjoke.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunGrinjoke(arguments);
}
