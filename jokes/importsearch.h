// The repeat search of an import: which of the jokes to add a database already holds, found
// by the check's own pass over the database (a crew of threads, the jokes' keys, the texts
// compared), with memory for the jokes to add only, whatever the database's size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "jokeappend.h"

// For each joke given, the number of the first joke of the database with the same question
// and answer, or 0. 0, or the DosError when the database cannot be opened or read.
int FindJokesInDatabase(std::string_view database, const JokeList& jokes,
                        std::vector<uint64_t>& found);
