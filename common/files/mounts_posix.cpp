// The mount table of Linux, /proc/self/mountinfo, and a folder's full name without links.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "mounts.h"

namespace {

// The whole of a small file the system makes as it is read (its size says nothing).
bool ReadWhole(const char* name, std::string& text) {
  const int file = open(name, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  char block[16384];
  ssize_t got = 0;
  while ((got = read(file, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(block, static_cast<size_t>(got));
  }
  close(file);
  return got == 0;
}

}  // namespace

MountFacts FolderMount(const std::string& folder) {
  const std::unique_ptr<char, decltype(&free)> full(realpath(folder.c_str(), nullptr), &free);
  std::string table;
  if (full == nullptr || !ReadWhole("/proc/self/mountinfo", table)) return {};
  return FindMount(table, full.get());
}
