// Fuzz input as a file the readers can open by name, kept in memory: one memory file,
// rewritten for every input, so no input touches a disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// A name that opens exactly the given bytes.
inline std::string FuzzFile(const uint8_t* data, size_t size) {
  static const int fd = [] {
    const int made = memfd_create("grinbox-fuzz", MFD_CLOEXEC);
    if (made < 0) abort();
    return made;
  }();
  if (ftruncate(fd, 0) != 0) abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}
