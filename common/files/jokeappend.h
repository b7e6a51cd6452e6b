// Writing the joke database: many jokes in one write, under the writers' lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using JokeList = std::vector<std::pair<std::string, std::string>>;

// What an append did.
struct AppendResult {
  // 0 (DosOk): every joke is in the file. Else the DosError, and no joke is, unless
  // partStays.
  int error = 0;
  // The append failed and part of it stays at the end of the file: a program that takes no
  // lock wrote after that part, so it could not be taken back alone.
  bool partStays = false;
};

// Appends every joke (question, answer) as two CR LF lines, all in one write, holding the
// database's writers' lock for the whole of it: the look at the last byte (a last line
// without a line end is ended first), the write and then afterwards() (the recount and the
// total's save), so no other writer's bytes come between and a stored total never covers
// half a joke. A write cut short (a full disk) takes back its own bytes, and only those:
// when something else was written after them, they stay (partStays). The database is
// created when missing. A lock not had within WriterLockWaitMs changes nothing
// (DosLockViolation).
AppendResult AppendJokes(std::string_view database, const JokeList& jokes,
                         const std::function<void()>& afterwards = {});

// Runs work while holding the writers' lock of an existing database, so no append comes
// between its steps (count --save: the count and the save of its total). 0, the DosError of
// the open or the lock, or what work gives.
int WhileDatabaseLocked(std::string_view database, const std::function<int()>& work);
