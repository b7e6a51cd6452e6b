#include "test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <stdlib.h>
#endif

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Makes a new folder of a name that starts with the prefix; false when none could be made.
bool MakeTempFolder(std::string& pattern) {
#ifdef _WIN32
  const std::string prefix = pattern.substr(0, pattern.size() - 6);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    pattern = prefix + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(pattern.c_str(), nullptr)) return true;
  }
  return false;
#else
  return mkdtemp(pattern.data()) != nullptr;
#endif
}

}  // namespace

void TempFolderTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / (prefix_ + ".XXXXXX")).string();
  ASSERT_TRUE(MakeTempFolder(pattern)) << pattern;
  oldCwd_ = fs::current_path();
  folder_ = pattern;
  fs::current_path(folder_);
}

void TempFolderTest::TearDown() {
  if (folder_.empty()) return;
  fs::current_path(oldCwd_);
  RemoveAll(folder_);
}

void TempFolderTest::EmptyFolder() {
  fs::current_path(oldCwd_);  // Windows removes no folder that is a current directory
  RemoveAll(folder_);
  fs::create_directory(folder_);
  fs::current_path(folder_);
}

void RemoveAll(const fs::path& path) {
  // Links are left as they are: their targets may lie outside.
  const auto grant = [](const fs::path& entry) {
    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(entry, ignored))) return;
    fs::permissions(entry, fs::perms::owner_all, fs::perm_options::add, ignored);
  };
  grant(path);
  // A folder is opened only after its own entry was granted, so its bits are back in time.
  std::error_code walking;
  for (auto it = fs::recursive_directory_iterator(path, walking);
       !walking && it != fs::recursive_directory_iterator(); it.increment(walking)) {
    grant(it->path());
  }
  std::error_code error;
  fs::remove_all(path, error);
  EXPECT_FALSE(error) << path << ": " << error.message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

std::string ReadFile(const std::string& name) {
  // A pipe or a device would block or never end: it holds no file's bytes.
  std::error_code error;
  if (fs::exists(name, error) && !fs::is_regular_file(name, error)) return "<missing>";
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> ReadFileIfAny(const std::string& name) {
  // A folder, a pipe or a device holds no file's bytes (and a pipe would block).
  std::error_code error;
  if (!fs::is_regular_file(name, error)) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
#ifdef _WIN32
  std::error_code error;
  for (auto it = fs::directory_iterator(path, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
#else
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
#endif
  std::sort(names.begin(), names.end());
  return names;
}

size_t OpenDescriptors() {
#ifdef _WIN32
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return handles;
#else
  return FolderEntries("/proc/self/fd").size();
#endif
}
