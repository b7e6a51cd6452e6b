// Files and folders for tests: a fresh temporary folder per test, and files written, read
// and listed in it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A fixture whose tests each run in a fresh temporary folder, which is also the current
// directory; the folder goes afterwards, even where a test took permission bits away.
class TempFolderTest : public ::testing::Test {
 protected:
  // The folder's name starts with the prefix (so a stray one says which tests left it).
  explicit TempFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override;
  void TearDown() override;

  // Empties the folder: it is removed and made again, and is the current directory.
  void EmptyFolder();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::string prefix_;
  std::filesystem::path folder_;
  std::filesystem::path oldCwd_;
};

// Gives the owner every permission on the path and all below it, then removes them; a test
// fails when anything is left.
void RemoveAll(const std::filesystem::path& path);

// Writes the bytes to a file, replacing it.
void WriteFile(const std::string& name, const std::string& bytes);

// The whole file, or "<missing>" when it cannot be read.
std::string ReadFile(const std::string& name);

// The whole file, or nothing when it cannot be read or is a folder.
std::optional<std::string> ReadFileIfAny(const std::string& name);

// The names in a folder, sorted, "." and ".." left out; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);
inline std::vector<std::string> FolderEntries(const std::filesystem::path& path) {
  return FolderEntries(path.string());
}
inline std::vector<std::string> FolderEntries(const char* path) {
  return FolderEntries(std::string(path));
}

// The number of descriptors this process has open.
size_t OpenDescriptors();
