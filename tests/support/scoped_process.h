// What a test changes about its own process and gives back when it ends: the file-size
// limit and environment variables.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <optional>
#include <string>

#ifndef _WIN32  // Windows has no file-size limit for a process
// Caps the size of files this process may write, for as long as it lives, so a write fails
// part-way as on a full disk (SIGXFSZ is ignored meanwhile, so the write reports it).
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes);
  ~FileSizeCap();
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  struct rlimit old_ {};
  void (*oldHandler_)(int) = nullptr;
};
#endif

// Sets or unsets an environment variable for as long as it lives, then puts back what was
// there (its value, or its absence).
class ScopedEnv {
 public:
  // Unset for now.
  explicit ScopedEnv(const char* name);
  // Set to the value for now.
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Changes the value again (nullptr unsets it); the destructor still restores the first.
  void Set(const char* value);

 private:
  std::string name_;
  std::optional<std::string> old_;
};
