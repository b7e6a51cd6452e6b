// Fuzz input written to a file, since the readers take file names.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// A file in a private temporary folder holding exactly the given bytes.
inline std::string FuzzFile(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/grinbox-fuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) abort();
    return std::string(made);
  }();
  const std::string name = folder + "/input";
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
  return name;
}
