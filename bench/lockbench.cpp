// The cost of the writers' lock per add: "lockbench FOLDER ROUNDS" appends one joke per
// round to FOLDER/LOCK.DAT twice, A B A B: A through AppendJoke (open, lock, the check that
// the name still leads to the open file, write, unlock, close), B through the same system
// calls without the lock and the check. Prints one line per round: "A seconds" and
// "B seconds", for the paired ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doserror.h"
#include "jokedb.h"
#include "sysfile.h"

namespace {

constexpr const char* Joke = "Why did the sysop lock the file?\r\nSo nodes would take turns.\r\n";

// The add as it was before the lock: open, look, one write, close.
bool UnlockedAppend(const std::string& name) {
  bool readable = true;
  const int fd = SysOpenUpdate(name, true, readable);
  if (fd < 0) return false;
  bool regular = false;
  int64_t size = 0;
  const std::string block(Joke);
  const bool ok =
      SysFileInfo(fd, regular, size) && regular &&
      SysWriteAt(fd, block.data(), block.size(), size) == static_cast<int64_t>(block.size());
  return SysClose(fd) == 0 && ok;
}

bool LockedAppend(const std::string& name) {
  return AppendJoke(name, "Why did the sysop lock the file?", "So nodes would take turns.") ==
         DosOk;
}

// The seconds one call takes.
template <typename Call>
double Seconds(Call&& call, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = call() && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lockbench FOLDER ROUNDS\n");
    return 2;
  }
  const std::string name = std::string(argv[1]) + "/LOCK.DAT";
  const long rounds = std::strtol(argv[2], nullptr, 10);
  bool ok = true;
  for (long round = 0; round < rounds && ok; ++round) {
    const double locked = Seconds([&] { return LockedAppend(name); }, ok);
    const double unlocked = Seconds([&] { return UnlockedAppend(name); }, ok);
    std::printf("A %.9f\nB %.9f\n", locked, unlocked);
  }
  return ok ? 0 : 1;
}
