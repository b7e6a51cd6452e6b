// The append of many jokes: one block, written whole or taken back.
#include "jokeappend.h"

#include <cerrno>

#include "fileutil.h"
#include "sysfile.h"

namespace {

constexpr const char* LineEnd = "\r\n";

// True when the file holds bytes and its last one is not LF: the append ends that line.
bool EndsWithoutLineEnd(int fd, int64_t size, bool readable) {
  if (size == 0 || !readable) return false;
  char last = '\n';
  return SysReadAt(fd, &last, 1, size - 1) == 1 && last != '\n';
}

// Writes the whole block, going on after signals and partial writes; 0 or the errno (ENOSPC
// when the device takes nothing more).
int WriteAll(int fd, const std::string& block) {
  size_t done = 0;
  while (done < block.size()) {
    const int64_t written = SysWrite(fd, block.data() + done, block.size() - done);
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
  const int fd = SysOpenAppend(name, readable);
  if (fd < 0) return errno == ENOENT ? DosPathNotFound : DosErrorFromErrno(errno);
  bool regular = false;
  int64_t size = 0;
  // Only a regular file keeps a joke: one written into a pipe or a device would be lost.
  if (!SysFileInfo(fd, regular, size) || !regular) {
    SysClose(fd);
    return DosAccessDenied;
  }
  std::string block;
  if (EndsWithoutLineEnd(fd, size, readable)) block = LineEnd;
  for (const auto& [question, answer] : jokes) {
    block.append(question).append(LineEnd).append(answer).append(LineEnd);
  }
  int result = DosOk;
  if (const int error = WriteAll(fd, block); error != 0) {
    result = DosErrorFromErrno(error);
    if (SysTruncate(fd, size) != 0) result = DosGeneralFailure;
  }
  if (SysClose(fd) != 0 && result == DosOk) result = DosErrorFromErrno(errno);
  return result;
}
