// The whole board as the door would use it: GRINV101.CFG line by line, the template, the
// output screen and its companion file, and whether the joke database can be read. Each
// finding says what the door would do and how to fix it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One finding about the board: the file and line it stands on (0: the file as a whole) and
// what is wrong there.
struct BoardFinding {
  std::string file;
  uint64_t line = 0;
  std::string text;
};

// What the board check found of the joke database line 2 names.
enum class DatabaseState {
  NotChecked,  // unset, unnamed or another of the board's files: nothing to check
  Readable,    // it can be checked on
  Unreadable,  // missing, a folder, no permission
};

struct BoardReport {
  int error = 0;                       // the DosError when GRINV101.CFG could not be read at all
  std::vector<BoardFinding> findings;  // GRINV101.CFG's, in the order of its lines
  // Temporary files a killed writer left in the board's folder or the output screen's, one
  // finding each (the file shown as a message shows names, without a line).
  std::vector<BoardFinding> leftovers;
  // The board folder, and the database's folder on another mount, where the mount's locks
  // do not reach the other machines that share it: writers there are not kept apart.
  std::vector<BoardFinding> mounts;
  DatabaseState database = DatabaseState::NotChecked;
};

// Looks at the board in the current folder, whose GRINV101.CFG is there.
BoardReport CheckBoardFiles();
