// The compiled terminfo format: a header of six little-endian 16-bit numbers (the magic, the
// sizes of the names, the booleans, the numbers, the string offsets and the string table),
// the names, then one byte per boolean in the standard order.
#include "terminfo.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr int LegacyMagic = 0432;           // numbers of 16 bits
constexpr int ExtendedNumberMagic = 01036;  // numbers of 32 bits
constexpr size_t HeaderBytes = 12;
constexpr int BceIndex = 28;  // back_color_erase in the standard order of the booleans
// The largest description ncurses writes; a larger file is no description.
constexpr size_t LargestEntry = 32768;
// What one read takes: an entry is a few kilobytes.
constexpr size_t ReadBlock = 4096;
constexpr const char* SystemFolders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// The signed 16-bit number at a header offset.
int HeaderNumber(std::string_view entry, size_t at) {
  const auto low = static_cast<uint8_t>(entry[at]);
  const auto high = static_cast<uint8_t>(entry[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

// A name that stays inside the folder it is looked up in.
bool SafeName(std::string_view term) {
  return !term.empty() && term.size() < 256 && term.front() != '.' &&
         term.find_first_of("/\\") == std::string_view::npos;
}

// The entry's two files in one folder: the letter layout and the hex one.
void AddFolder(std::vector<std::string>& files, std::string_view folder, std::string_view term) {
  if (folder.empty()) return;
  constexpr char Hex[] = "0123456789abcdef";
  const auto first = static_cast<uint8_t>(term.front());
  std::string base(folder);
  if (base.back() != '/') base += '/';
  files.push_back(base + static_cast<char>(first) + '/' + std::string(term));
  files.push_back(base + Hex[first >> 4] + Hex[first & 15] + '/' + std::string(term));
}

// The file's first bytes, up to the largest description; empty when it is no regular file.
// Read through C's streams, block by block: the terminal is opened before the first frame,
// and C++'s file streams would build their locale first.
std::string ReadEntry(const std::string& path) {
  std::error_code error;
  // A folder, a pipe or a device of that name is never opened: a pipe would hold the start.
  if (!std::filesystem::is_regular_file(path, error)) return {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string bytes;
  for (size_t got = ReadBlock; got == ReadBlock && bytes.size() < LargestEntry;) {
    const size_t at = bytes.size();
    bytes.resize(at + ReadBlock);
    got = std::fread(bytes.data() + at, 1, ReadBlock, file);
    bytes.resize(at + got);
  }
  std::fclose(file);
  return bytes;
}

}  // namespace

std::vector<std::string> TerminfoFiles(std::string_view term, const TerminfoPlaces& places) {
  std::vector<std::string> files;
  if (!SafeName(term)) return files;
  if (places.terminfo != nullptr) AddFolder(files, places.terminfo, term);
  if (places.home != nullptr && *places.home != '\0')
    AddFolder(files, std::string(places.home) + "/.terminfo", term);
  if (places.dirs != nullptr) {
    std::string_view dirs = places.dirs;
    for (;;) {
      const size_t colon = dirs.find(':');
      const std::string_view folder = dirs.substr(0, colon);
      if (folder.empty()) {
        for (const char* system : SystemFolders) AddFolder(files, system, term);
      } else {
        AddFolder(files, folder, term);
      }
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  for (const char* system : SystemFolders) AddFolder(files, system, term);
  return files;
}

std::optional<bool> TerminfoBackColourErase(std::string_view entry) {
  if (entry.size() < HeaderBytes) return std::nullopt;
  const int magic = HeaderNumber(entry, 0);
  if (magic != LegacyMagic && magic != ExtendedNumberMagic) return std::nullopt;
  const int names = HeaderNumber(entry, 2);
  const int booleans = HeaderNumber(entry, 4);
  if (names <= 0 || booleans < 0) return std::nullopt;
  const size_t first = HeaderBytes + static_cast<size_t>(names);
  if (first + static_cast<size_t>(booleans) > entry.size()) return std::nullopt;
  // A boolean the entry leaves out is off; 1 is on, 0 off and -2 cancelled.
  if (booleans <= BceIndex) return false;
  return entry[first + BceIndex] == 1;
}

std::optional<bool> LookUpBackColourErase(std::string_view term, const TerminfoPlaces& places) {
  for (const std::string& path : TerminfoFiles(term, places)) {
    const std::string entry = ReadEntry(path);
    if (entry.empty()) continue;
    if (const std::optional<bool> bce = TerminfoBackColourErase(entry)) return bce;
  }
  return std::nullopt;
}
