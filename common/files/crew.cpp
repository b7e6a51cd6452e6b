// The thread crew: helpers started one by one, joined once.
#include "crew.h"

#include <new>
#include <system_error>
#include <utility>

bool ThreadCrew::StartHelper(std::function<void()> work) {
  try {
    helpers_.emplace_back([this, work = std::move(work)] {
      try {
        work();
      } catch (...) {
        Fail(std::current_exception());
      }
    });
    return true;
  } catch (const std::system_error&) {
    return false;  // no more threads to be had
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ThreadCrew::Fail(std::exception_ptr failure) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (!failure_) failure_ = std::move(failure);
}

void ThreadCrew::Wait() {
  for (std::thread& helper : helpers_) helper.join();
  helpers_.clear();
}

void ThreadCrew::Join() {
  Wait();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}
