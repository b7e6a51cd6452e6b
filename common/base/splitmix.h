// The splitmix64 generator: the door's random numbers, and a scrambling of a value's bits
// wherever a key or a name is derived from another (the pick orders, temporary names).
#pragma once

#include <cstdint>

// The next number of the splitmix64 sequence whose state is given (the state advances).
inline uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The number SplitMix64 gives for that state, the state left as it is: every bit of the
// value stirred into every bit of the result.
inline uint64_t SplitMix64Of(uint64_t state) {
  return SplitMix64(state);
}
