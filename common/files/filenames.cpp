// The name rule of the file routines, and names made safe to show.
#include "filenames.h"

#include <algorithm>

namespace {

constexpr size_t NameLimit = 79;

}  // namespace

std::string FileRoutineName(std::string_view name) {
  name = name.substr(0, std::min(name.size(), NameLimit));
  name = name.substr(0, name.find('\0'));
  // DOS and Windows drop the blanks at the end of a name, so a name Notepad left a blank
  // behind opened the same file there; it does here too, on every system.
  const size_t end = name.find_last_not_of(' ');
  return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

bool FileRoutineCutsName(std::string_view name) {
  return name.size() > NameLimit || name.find('\0') != std::string_view::npos;
}

std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}
