// Appending many jokes in one write, by the same rule as AppendJoke.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Appends every joke (question, answer) as two CR LF lines, all in one write: a last line
// without a line end is ended first, and a write cut short (a full disk) is truncated back,
// so the database holds all the jokes or none of them. The database is created when
// missing. 0 or a DosError.
int AppendJokes(std::string_view database,
                const std::vector<std::pair<std::string, std::string>>& jokes);
