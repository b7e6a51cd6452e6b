// The door run: one straight sequence from the screen set-up to the final wait, with its
// three numbered errors and the one general error exit.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "settings.h"

// How a run of the door ended, as a value: the number of its error (the exit status a
// service asks for) and, for the general error, its reason (GeneralErrorReason).
enum DoorError : int {
  DoorDone = 0,          // the joke is prepared
  DoorNoSettings = 1,    // error 1: no GRINV101.CFG
  DoorNotSetUp = 2,      // error 2: a text setting still holds its placeholder
  DoorNoJokes = 3,       // error 3: the stored total holds no joke
  DoorGeneralError = 4,  // the general error exit
};
struct DoorOutcome {
  int error = DoorDone;
  std::string reason;  // the general error's, empty for every other ending
};

// Runs the door against the attached console. Every ending returns normally, the errors
// included: the door always exits 0 so the board never retries it. onScreen false (no
// terminal: nobody can see the screen) skips the status screen and the two-second wait at
// the end; the messages of the errors still stand on the screen, which the program then
// prints as plain lines. Only ConsoleEnded (a signal asked the program to end) passes
// through, and only before the final wait: once the files are written a signal or a
// hang-up ends that wait as a key does. A test may give the seed of the joke pick, so that
// a run can be replayed; the program never does.
DoorOutcome RunDoor(bool onScreen, std::optional<uint64_t> seed = std::nullopt);

// The general error's reason: "template GRINSC1.RBO: file not found". The file is shown as
// the file routines use it; control bytes of the file and the reason become '?'.
std::string GeneralErrorReason(std::string_view step, std::string_view file,
                               std::string_view reason);

// The door's line for a log or the terminal: "GRINV101: /srv/bbs/grinbox: " and the text,
// naming the board folder, with time in front where it is given (a log that adds no time
// of its own): "2026-12-21 05:34:22 +0100 GRINV101: ...". The folder is shown safely.
std::string DoorLogLine(std::string_view time, std::string_view folder, std::string_view text);

// The local time of a log line: "2026-12-21 05:34:22 +0100".
std::string LogTime(std::time_t when);

// The end of a run whose steps a signal cut short: the screen cleared in grey on black as at
// the normal end, to be left in the terminal's own colours.
void EndCutShort();

// The general error exit: the screen cleared in bright white on black and the three lines
// of the unknown error on rows 1 to 3.
void GeneralErrorExit();

// The general error exit's three lines as plain text, each ended by '\n'.
std::string GeneralErrorText();

// The seed of the joke pick: the clock at sub-second resolution mixed with the process id,
// so two nodes started in the same second do not show the same joke.
uint64_t DoorSeed(double secondsSinceMidnight, uint64_t processId);

// The picked joke number for a random r in [0, 1): INT(r x totalJokes) + 1.
double PickNumber(double r, float totalJokes);

// The companion text file's eight CR LF lines.
std::string CompanionFileText(const Settings& settings, std::string_view question,
                              std::string_view answer);
