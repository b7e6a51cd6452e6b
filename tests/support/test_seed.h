// The seed of a test's random choices, so a failure that depends on one can be replayed.
#pragma once

#include <cstdint>
#include <string>

// GRINBOX_TEST_SEED when it is set (a failed run's seed, to replay it), otherwise a new
// seed on every call.
uint64_t TestSeed();

// The line a failing test prints so its run can be replayed.
std::string ReplayNote(uint64_t seed);
