// The joke database. Every reader goes through LineReader; a joke is appended in a single
// write.
#include "jokedb.h"

#include <cerrno>

#include "fileutil.h"
#include "linereader.h"
#include "sysfile.h"

namespace {

constexpr const char* LineEnd = "\r\n";

// The DosError of a failed open that may create the file: a missing entry can then only be
// a missing folder.
int CreateError(int error) {
  return error == ENOENT ? DosPathNotFound : DosErrorFromErrno(error);
}

// True when the file holds bytes and its last one is not LF: an append must end that line
// first. A file whose last byte cannot be read is taken as ended.
bool EndsWithoutLineEnd(int fd, int64_t size, bool readable) {
  if (size == 0 || !readable) return false;
  char last = '\n';
  return SysReadAt(fd, &last, 1, size - 1) == 1 && last != '\n';
}

}  // namespace

bool PickJoke(std::string_view database, int64_t n, std::string& question, std::string& answer) {
  LineReader reader;
  if (!reader.Open(database)) return false;
  if (n < 1) {
    question.clear();
    answer.clear();
    return true;
  }
  if (!reader.SkipLines(2 * (static_cast<uint64_t>(n) - 1))) return false;
  std::string pickedQuestion, pickedAnswer;
  if (!reader.ReadLine(pickedQuestion) || !reader.ReadLine(pickedAnswer)) return false;
  question = std::move(pickedQuestion);
  answer = std::move(pickedAnswer);
  return true;
}

int CreateJokeDatabase(std::string_view database) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return DosFileNotFound;
  const int fd = SysCreateNew(name);
  if (fd < 0) return errno == EEXIST ? DosOk : CreateError(errno);
  return SysClose(fd) == 0 ? DosOk : DosErrorFromErrno(errno);
}

int AppendJoke(std::string_view database, std::string_view question, std::string_view answer) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return DosFileNotFound;
  bool readable = true;
  const int fd = SysOpenAppend(name, readable);
  if (fd < 0) return CreateError(errno);
  bool folder = false;
  int64_t size = 0;
  if (!SysFileInfo(fd, folder, size) || folder) {
    SysClose(fd);
    return DosAccessDenied;
  }
  std::string joke;
  if (EndsWithoutLineEnd(fd, size, readable)) joke = LineEnd;
  joke.append(question).append(LineEnd).append(answer).append(LineEnd);
  // One write, so no reader ever finds a question without its answer; a write cut short
  // (a full disk) is taken back.
  int64_t written;
  do {
    written = SysWrite(fd, joke.data(), joke.size());
  } while (written < 0 && errno == EINTR);
  int result = DosOk;
  if (written != static_cast<int64_t>(joke.size())) {
    result = written < 0 ? DosErrorFromErrno(errno) : DosGeneralFailure;
    if (written > 0 && SysTruncate(fd, size) != 0) result = DosGeneralFailure;
  }
  if (SysClose(fd) != 0 && result == DosOk) result = DosErrorFromErrno(errno);
  return result;
}

bool CountJokeLines(std::string_view database, uint64_t& lines,
                    const std::function<void(uint64_t)>& progress) {
  lines = 0;
  LineReader reader;
  if (!reader.Open(database)) return false;
  return reader.CountLines(lines, progress);
}
