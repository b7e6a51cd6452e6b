// The door run: one straight sequence from the screen set-up to the final wait, with its
// three numbered errors and the one general error exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings.h"

// Runs the door against the attached console. Every ending returns normally, the errors
// included: the door always exits 0 so the board never retries it. onScreen false (no
// terminal: nobody can see the screen) skips the status screen and the two-second wait at
// the end; the messages of the errors still stand on the screen, which the program then
// prints as plain lines. Only ConsoleEnded (a signal asked the program to end) passes
// through. A test may give the seed of the joke pick, so that a run can be replayed; the
// program never does. Returns the reason line of a general error exit (empty for every
// other ending).
std::string RunDoor(bool onScreen, std::optional<uint64_t> seed = std::nullopt);

// The one line that says why the door ended at its general error, for the journal or the
// cron mail: "GRINV101: template GRINSC1.RBO: file not found". The file is shown as the file
// routines use it; control bytes of the file and the reason become '?'.
std::string GeneralErrorReason(std::string_view step, std::string_view file,
                               std::string_view reason);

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
