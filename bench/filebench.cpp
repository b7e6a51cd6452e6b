// Times one file routine on a file: "filebench count FILE [THREADS FROM]", "filebench pick FILE N"
// or "filebench copy SOURCE DESTINATION". Prints the seconds taken, the process's peak resident
// memory in KiB and the routine's result, on one line.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileutil.h"
#include "jokedb.h"
#include "linereader.h"
#include "replacement.h"
#include "settings.h"

namespace {

// Peak resident memory of this process so far, in KiB.
long PeakKib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs the routine once and prints its figures; the exit code says whether it succeeded.
template <typename Routine>
int Measure(Routine&& routine) {
  const auto start = std::chrono::steady_clock::now();
  const std::string result = routine();
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %ld %s\n", taken.count(), PeakKib(), result.c_str());
  return result.rfind("failed", 0) == 0 ? 1 : 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: filebench count FILE [THREADS FROM] | pick FILE N | copy|doorcopy SOURCE "
               "DESTINATION\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // "count FILE THREADS FROM": the line reader's own count with that many threads from
  // that many bytes on, to find where threads pay.
  if (argc == 5 && std::strcmp(argv[1], "count") == 0) {
    LineScan scan;
    scan.threads = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    scan.threadsFrom = std::strtoull(argv[4], nullptr, 10);
    return Measure([&] {
      LineReader reader(scan);
      uint64_t lines = 0;
      if (!reader.Open(argv[2]) || !reader.CountLines(lines, nullptr)) return std::string("failed");
      return std::to_string(lines) + " lines";
    });
  }
  if (argc == 3 && std::strcmp(argv[1], "count") == 0) {
    return Measure([&] {
      uint64_t lines = 0;
      uint64_t reports = 0;
      if (!CountJokeLines(argv[2], lines, [&](uint64_t) { ++reports; }))
        return std::string("failed");
      return std::to_string(lines) + " lines";
    });
  }
  if (argc == 4 && std::strcmp(argv[1], "pick") == 0) {
    const int64_t n = std::strtoll(argv[3], nullptr, 10);
    return Measure([&] {
      std::string question, answer;
      if (!PickJoke(argv[2], n, question, answer)) return std::string("failed");
      return std::to_string(question.size() + answer.size()) + " bytes";
    });
  }
  // "doorcopy": the door's copy, renamed into place without waiting for the disk.
  if (argc == 4 && (std::strcmp(argv[1], "copy") == 0 || std::strcmp(argv[1], "doorcopy") == 0)) {
    const Durability durability =
        std::strcmp(argv[1], "copy") == 0 ? Durability::Synced : Durability::RenameOnly;
    return Measure([&] {
      const int error = CopyFile(argv[2], argv[3], durability);
      return error == 0 ? std::string("copied") : "failed " + std::to_string(error);
    });
  }
  return Usage();
}
