// The door's pick under the board's pick mode, kept in GRINPICK.DAT beside GRINV101.CFG.
#pragma once

#include <string>

#include "pickmode.h"

// The pick of one door run. Take gives the joke number: the random pick (PickNumber of the
// next Rnd) when the board chose no mode or chose random, the next step of the shared order
// in cycle mode, the day's joke in daily mode. A step is held under the mode file's lock and
// stored by Commit once the run has written its outputs: a run that fails after its pick
// takes none (the destructor drops it). A mode file that cannot be used falls back to the
// random pick and leaves a notice; it never stops the door.
class DoorPick {
 public:
  double Take(float totalJokes);
  void Commit();

 private:
  PickFileUpdate update_;
};

// Why the last pick fell back to random, or its step could not be stored, as one line for a
// run without a terminal; empty when neither happened.
const std::string& PickNotice();
