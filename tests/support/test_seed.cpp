#include "test_seed.h"

#include <cstdlib>
#include <random>

// The variable is read here only: the programs themselves read no environment of theirs.
uint64_t TestSeed() {
  if (const char* given = std::getenv("GRINBOX_TEST_SEED")) {
    return std::strtoull(given, nullptr, 0);
  }
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

// Names the variable and the seed.
std::string ReplayNote(uint64_t seed) {
  return "replay with GRINBOX_TEST_SEED=" + std::to_string(seed);
}
