// The joke database. Every reader goes through LineReader; a joke is appended in a single
// write.
#include "jokedb.h"

#include <cerrno>

#include "doserror.h"
#include "filenames.h"
#include "jokeappend.h"
#include "jokeindex.h"
#include "linereader.h"
#include "rangefile.h"
#include "sysfile.h"

namespace {

// The DosError of a failed open that may create the file: a missing entry can then only be
// a missing folder.
int CreateError(int error) {
  return error == ENOENT ? DosPathNotFound : DosErrorFromErrno(error);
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
  // A large database's index, where it fits for certain, leads to a line near the joke.
  uint64_t skip = 2 * (static_cast<uint64_t>(n) - 1), offset = 0, linesBefore = 0;
  if (skip > 0 &&
      IndexedJokeStart(database, reader.file(), static_cast<uint64_t>(n), offset, linesBefore)) {
    reader.MoveNear(offset);
    skip = linesBefore;
  }
  if (!reader.SkipLines(skip)) return false;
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
  JokeIndex index;
  const bool fitted = ReadJokeIndex(database, index, false) == IndexState::Fits;
  const JokeList jokes = {{std::string(question), std::string(answer)}};
  return AppendJokes(database, jokes,
                     [&] {
                       uint64_t lines = 0;
                       if (fitted) ExtendJokeIndex(database, index, jokes, lines);
                     })
      .error;
}

void RefreshJokeIndex(std::string_view database) {
  JokeIndex index;
  const IndexState state = ReadJokeIndex(database, index, false);
  FileStamp stamp;
  if (state == IndexState::Fits ||
      (state == IndexState::Missing &&
       (!StampFile(database, stamp) || stamp.size < JokeIndexFromBytes)))
    return;
  WhileDatabaseLocked(database, [database] {
    uint64_t lines = 0;
    return IndexJokeDatabase(database, lines);
  });
}

bool CountJokeLines(std::string_view database, uint64_t& lines,
                    const std::function<void(uint64_t)>& progress) {
  lines = 0;
  LineReader reader;
  if (!reader.Open(database)) return false;
  return reader.CountLines(lines, progress);
}
