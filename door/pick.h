// The door's pick under the board's pick mode, kept in GRINPICK.DAT beside GRINV101.CFG.
#pragma once

#include <string>

// The joke number of this run: the random pick (PickNumber of the next Rnd) when the board
// chose no mode or chose random, the next step of the shared order in cycle mode, the day's
// joke in daily mode. A mode file that cannot be used falls back to the random pick and
// leaves a notice; it never stops the door.
double PickDoorNumber(float totalJokes);

// Why the last pick fell back to random, as one line for a run without a terminal; empty
// when it did not.
const std::string& PickNotice();
