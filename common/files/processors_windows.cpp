// The processors this program may use, on Windows: its process's affinity mask.
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "crew.h"

unsigned UsableProcessors() {
  static const unsigned processors = [] {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
      return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
  }();
  return processors;
}
