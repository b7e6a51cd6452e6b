// The one crew of threads of the programs: the line reader's count and skip of a large file
// and every step of the database check share their work through it. Windows runs it as
// every other system does: its programs are built with the posix thread model of mingw-w64,
// whose thread library is linked in (no DLL beside the program).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// The processors this program may run on (taskset, a container, a Windows affinity mask),
// not all there are; at least 1.
unsigned UsableProcessors();

// Threads that help the caller with one piece of work: each helper runs a function of its
// own. The first exception a helper throws is kept and thrown by Join; the helpers are
// joined at the end of the crew's scope too, so a caller left by an exception never leaves
// a thread running on what it owned.
class ThreadCrew {
 public:
  ThreadCrew() = default;
  ~ThreadCrew() { Wait(); }
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;

  // Starts a helper running work; false when no thread (or no memory for one) was to be
  // had, and the threads there are do the work.
  bool StartHelper(std::function<void()> work);
  // Waits for every helper, then throws the first exception one of them threw.
  void Join();
  // Keeps the first exception of this thread or another; the others are dropped.
  void Fail(std::exception_ptr failure);

 private:
  void Wait();
  std::mutex lock_;
  std::exception_ptr failure_;
  std::vector<std::thread> helpers_;
};

// What a thread of ShareItems keeps from item to item when the work needs nothing.
struct NoScratch {};

// Runs work(item) for every item below items on up to `threads` threads, this one among
// them, each taking the next item by one atomic index; with a Scratch type, work(item,
// scratch) with a Scratch of the thread's own, made on the thread's stack and gone with
// it (a thread_local would be freed by some systems' thread libraries before its
// destructor runs). threadStarts (may be empty) runs on every thread before its first
// item. The first exception of any thread stops the others at their next item and is
// thrown here, after every thread has ended.
template <typename Scratch = NoScratch, typename Work>
void ShareItems(unsigned threads, size_t items, const Work& work,
                const std::function<void()>& threadStarts = nullptr) {
  std::atomic<size_t> next{0};
  ThreadCrew crew;
  auto share = [&] {
    try {
      if (threadStarts) threadStarts();
      Scratch scratch;
      for (size_t item; (item = next++) < items;) {
        if constexpr (std::is_same_v<Scratch, NoScratch>) {
          work(item);
        } else {
          work(item, scratch);
        }
      }
    } catch (...) {
      next = items;
      crew.Fail(std::current_exception());
    }
  };
  for (size_t helper = 1; helper < std::min<size_t>(threads, items); ++helper)
    if (!crew.StartHelper(share)) break;
  share();
  crew.Join();
}
