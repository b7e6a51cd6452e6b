// The append of many jokes: one block, written whole or taken back.
#include "jokeappend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileutil.h"

namespace {

constexpr const char* LineEnd = "\r\n";

// Opens the database for appending (and reading its last byte where allowed), creating it
// when missing. The descriptor, or -1 with errno set.
int OpenForAppend(const std::string& name, bool& readable) {
  readable = true;
  int fd = open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  }
  return fd;
}

// True when the file holds bytes and its last one is not LF: the append ends that line.
bool EndsWithoutLineEnd(int fd, off_t size, bool readable) {
  if (size == 0 || !readable) return false;
  char last = '\n';
  return pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

// Writes the whole block, going on after signals and partial writes; 0 or the errno (ENOSPC
// when the device takes nothing more).
int WriteAll(int fd, const std::string& block) {
  size_t done = 0;
  while (done < block.size()) {
    const ssize_t written = write(fd, block.data() + done, block.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    done += static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

int AppendJokes(std::string_view database,
                const std::vector<std::pair<std::string, std::string>>& jokes) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return DosFileNotFound;
  bool readable = true;
  const int fd = OpenForAppend(name, readable);
  if (fd < 0) return errno == ENOENT ? DosPathNotFound : DosErrorFromErrno(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return DosAccessDenied;
  }
  std::string block;
  if (EndsWithoutLineEnd(fd, info.st_size, readable)) block = LineEnd;
  for (const auto& [question, answer] : jokes) {
    block.append(question).append(LineEnd).append(answer).append(LineEnd);
  }
  int result = DosOk;
  if (const int error = WriteAll(fd, block); error != 0) {
    result = DosErrorFromErrno(error);
    if (ftruncate(fd, info.st_size) != 0) result = DosGeneralFailure;
  }
  if (close(fd) != 0 && result == DosOk) result = DosErrorFromErrno(errno);
  return result;
}
