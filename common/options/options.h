// The two options every program answers alike: --version and --help. The board starts the
// door with no arguments, so these never change what it sees.
#pragma once

// True when the first argument was --version or --help and its answer went to standard
// output: the program then ends with status 0.
bool AnswerStandardOption(int argc, char** argv, const char* program, const char* help);
