// The sparse index beside a large joke database: the offset of every K-th joke's question,
// with what tells the database it was made for (its size, change and modification times,
// its file identity, a hash of a few of its pages, and of the bytes about each offset), so
// the door can start reading near its joke instead of at the first line. Only the
// database's writers write it, under the database's lock; the door uses it only when it is
// certain that it still fits the file, and otherwise reads from the start. The stored total
// stays the only thing the door's pick range comes from.
//
// The file (all numbers little-endian): "GRINIDX" 26, the version (4 bytes, 1), K (4), then
// eight 8-byte numbers: the database's size, change time (seconds, nanoseconds),
// modification time (seconds, nanoseconds), device, inode, lines; the number of entries
// (8), the pages' hash (8), and a checksum of all of these (8). Then each entry: the offset
// of joke i*K+1's question (8) and the hash of the bytes about it (8); last, a checksum of
// the entries (8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jokeappend.h"

// Databases from this size on get an index; a smaller one is read whole in about the time
// the index would take.
constexpr uint64_t JokeIndexFromBytes = 1u << 20;

// The index's name: the database's with its extension changed to .IDX, in its folder
// (JOKES.DAT and JOKES: JOKES.IDX). Empty for a database whose own extension is .IDX, which
// gets none.
std::string JokeIndexName(std::string_view database);

// What tells one state of a database file.
struct DatabaseStamp {
  uint64_t size = 0;
  int64_t changedSeconds = 0, changedNanoseconds = 0;
  int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  uint64_t device = 0, inode = 0;
  bool operator==(const DatabaseStamp&) const = default;
};

// An index as read from its file.
struct JokeIndex {
  DatabaseStamp stamp;
  uint64_t lines = 0;             // the database's lines when it was made
  uint32_t stride = 0;            // K: jokes from one entry to the next
  uint64_t pages = 0;             // the hash of the database's sampled pages
  std::vector<uint64_t> offsets;  // of line 2*i*K (0-based) for entry i
  std::vector<uint64_t> checks;   // the hash of the bytes about each offset
};

// Where to start reading joke n (1-based) of the database open as file: the offset of a
// line's start and the lines from there to the joke's question. False (read from the start)
// unless the database has an index that fits it for certain.
bool IndexedJokeStart(std::string_view database, int file, uint64_t n, uint64_t& offset,
                      uint64_t& linesBefore);

// Whether a database has an index, and whether it fits the database as it is now: its
// stamp, its pages and the index file's checksums, and with everyEntry the bytes about every
// entry too (a writer trusts the entries of an index that is whole and whose database has
// not changed). index is filled when it fits.
enum class IndexState { Missing, Fits, Stale };
IndexState ReadJokeIndex(std::string_view database, JokeIndex& index, bool everyEntry);

// Under the writers' lock: counts the database's lines, and writes its index anew when it
// is large enough (removing an index a database below that size still has). 0, or the
// DosError of a read; an index that cannot be written is no failure (the door then reads
// from the start).
int IndexJokeDatabase(std::string_view database, uint64_t& lines);

// Under the writers' lock, after jokes were appended: when the database is exactly what
// the index (which fitted before the append) was made for, plus those jokes, the index is
// brought up to date and written, and lines set: the database need not be counted again.
// False when anything else changed it.
bool ExtendJokeIndex(std::string_view database, JokeIndex& index, const JokeList& jokes,
                     uint64_t& lines);
