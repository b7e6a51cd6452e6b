#include "scoped_process.h"

#include <csignal>
#include <cstdlib>

#ifndef _WIN32  // Windows has no file-size limit for a process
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
#endif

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
#ifdef _WIN32
  // An empty value unsets a variable on Windows.
  _putenv_s(name_.c_str(), value ? value : "");
#else
  if (value) {
    setenv(name_.c_str(), value, 1);
  } else {
    unsetenv(name_.c_str());
  }
#endif
}
