#include "scoped_process.h"

#include <csignal>
#include <cstdlib>

// Lowers the soft limit and ignores the signal a write beyond it raises.
FileSizeCap::FileSizeCap(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &old_);
  oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  struct rlimit cap = old_;
  cap.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &cap);
}

// The old limit and handler again.
FileSizeCap::~FileSizeCap() {
  setrlimit(RLIMIT_FSIZE, &old_);
  signal(SIGXFSZ, oldHandler_);
}

// Remembers the variable, then unsets it.
ScopedEnv::ScopedEnv(const char* name) : name_(name) {
  if (const char* value = std::getenv(name)) old_ = value;
  Set(nullptr);
}

// Remembers the variable, then sets it.
ScopedEnv::ScopedEnv(const char* name, const char* value) : ScopedEnv(name) {
  Set(value);
}

// Puts back what was there.
ScopedEnv::~ScopedEnv() {
  Set(old_ ? old_->c_str() : nullptr);
}

// Sets the variable, or unsets it for nullptr.
void ScopedEnv::Set(const char* value) {
  if (value) {
    setenv(name_.c_str(), value, 1);
  } else {
    unsetenv(name_.c_str());
  }
}
