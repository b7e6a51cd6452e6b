// Writing the joke database: many jokes in one write, under the writers' lock, with a record
// beside the database that lets the next writer undo what a writer that died left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using JokeList = std::vector<std::pair<std::string, std::string>>;

// How much of the database's start is looked at for a NUL byte before it is written to: a
// binary file is no joke database.
constexpr size_t SniffBytes = 64 * 1024;

// What became of a failed append's own bytes, or of what a dead writer left.
enum class LeftOver {
  Nothing,      // nothing of it stays
  AfterOthers,  // part stays: a program that takes no lock wrote after it
  Refused,      // part stays: the file system refused to cut it off
};

// What an append did.
struct AppendResult {
  // 0 (DosOk): every joke is in the file, and on the disk. Else the DosError, and no joke
  // is, unless left says otherwise.
  int error = 0;
  LeftOver left = LeftOver::Nothing;
  // The database holds a NUL byte in its first SniffBytes (the error is DosAccessDenied):
  // a binary file, left as it was.
  bool binary = false;
  // The record of the append under way could not be written or cleared (the error is its
  // own): names the record file.
  bool record = false;
};

// The record beside the database of an append under way: the database's name with the
// extension .JRN (JOKES.JRN for JOKES.DAT; .JRX for a database that is itself a .JRN). It
// holds where the database ended before the append and where it ends after it, and is
// there only while the append is under way: a writer that finds it while it holds the
// lock knows that the writer before it died part-way.
std::string AppendRecordName(std::string_view database);

// What a record left by a writer that died holds: true, with where the database ended
// before its append (start) and where it would have ended after it (end); false when there
// is no record, or one cut short (no append had begun: the record is written and synced
// before the database is touched).
bool RecordedAppend(std::string_view record, int64_t& start, int64_t& end);

// Appends every joke (question, answer) as two CR LF lines, all in one write, holding the
// database's writers' lock for the whole of it. Under the lock it first settles what a dead
// writer left (an append that is not there whole is taken back to where the database ended
// before it), judges the database when judge is set (a NUL byte in its first SniffBytes
// refuses it), asks the file system afresh where it ends and how (a last line without a
// line end is ended first; a lone CR gets its LF), records the append beside it (synced),
// writes, syncs the database and removes the record, then runs afterwards() (the recount),
// so no other writer's bytes come between and a stored total never covers half a joke. A
// write cut short (a full disk) takes back its own bytes, and only those. The database is
// created when missing. A lock not had changes nothing (DosLockViolation).
AppendResult AppendJokes(std::string_view database, const JokeList& jokes,
                         const std::function<void()>& afterwards = {}, bool judge = false);

// Runs work while holding the writers' lock of an existing database, once what a dead writer
// left is settled, so no append comes between its steps (count --save: the count and the save
// of its total). 0, the DosError of the open, the lock or the undoing, or what work gives.
int WhileDatabaseLocked(std::string_view database, const std::function<int()>& work);
