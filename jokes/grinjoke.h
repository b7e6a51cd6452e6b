// GRINJOKE: the joke database from the shell.
#pragma once

#include <string>
#include <vector>

// Exit statuses.
constexpr int ExitSuccess = 0;   // done; for check: no problems
constexpr int ExitProblems = 1;  // problems found, or nothing could be done
constexpr int ExitUsage = 2;     // a usage error, or a file that cannot be read

// Runs one command line (the arguments after the program's name); the exit status.
int RunGrinjoke(const std::vector<std::string>& arguments);
