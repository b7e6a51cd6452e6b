// The joke database: joke k is line 2k-1 (question) and line 2k (answer) of a plain text
// file. Picking, appending and counting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Joke n (1-based): lines 2n-1 and 2n, read from the start or, in a large database, from
// where its index (jokeindex.h) leads when it fits the file for certain. False when the
// database cannot be opened or ends before line 2n. n below 1 reads nothing and gives two
// empty lines.
bool PickJoke(std::string_view database, int64_t n, std::string& question, std::string& answer);
// Creates the database empty when it does not exist (FileExists false). 0 or a DosError.
int CreateJokeDatabase(std::string_view database);
// Appends question and answer as two CR LF lines in one write, under the writers' lock
// (AppendJokes), and brings the database's index up to date where it fitted. 0 or a
// DosError (5 for a database that is no regular file: a joke written into a pipe or a
// device is lost; 33 when another writer kept the lock).
int AppendJoke(std::string_view database, std::string_view question, std::string_view answer);
// Writes a large database's index anew, under the writers' lock, unless the one it has
// fits (after the editor's count, which takes no lock). Nothing when the lock is not had.
void RefreshJokeIndex(std::string_view database);
// Counts the database's lines, reporting the running count after every block. False when
// it cannot be opened or read (lines then holds what was counted).
bool CountJokeLines(std::string_view database, uint64_t& lines,
                    const std::function<void(uint64_t)>& progress);
// Jokes in a database of that many lines: lines \ 2.
inline uint64_t JokesForLines(uint64_t lines) {
  return lines / 2;
}
