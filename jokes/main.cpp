// GRINJOKE: checks, counts, adds, imports, exports and shows the jokes of a GrInBoX joke
// database from the shell.
#include <string>
#include <vector>

#include "grinjoke.h"
#include "options.h"

int main(int argc, char** argv) {
  // GRINJOKE --help is the command line's own; only --version is answered here.
  if (argc > 1 && std::string(argv[1]) == "--version") {
    return AnswerStandardOption(argc, argv, "GRINJOKE", "") ? 0 : 1;
  }
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunGrinjoke(arguments);
}
