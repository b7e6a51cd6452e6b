// Any bytes as GRINV101.CFG: the reader never crashes, and what it reads writes back to a
// file that reads the same again.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "fuzz_file.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const float number = ParseNumber(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!std::isfinite(number)) abort();

  Settings settings;
  if (!ReadSettings(FuzzFile(data, size), settings).ok()) return 0;
  // A BBS name that begins with the bytes of a UTF-8 byte-order mark reads back as the mark,
  // which the reader skips: the one name the file cannot hold.
  if (std::string_view(settings.BbsName).substr(0, 3) == "\xEF\xBB\xBF") return 0;
  const std::string text = SettingsFileText(settings);
  Settings again;
  const std::string copy = FuzzFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!ReadSettings(copy, again).ok()) abort();
  if (again.BbsName != settings.BbsName || again.JokeDatabase != settings.JokeDatabase ||
      again.SysopName != settings.SysopName || again.TemplateScreen != settings.TemplateScreen ||
      again.OutputScreen != settings.OutputScreen) {
    abort();
  }
  // Whole totals (the only ones the programs store) come back exactly.
  if (std::trunc(settings.TotalJokes) == settings.TotalJokes &&
      again.TotalJokes != settings.TotalJokes) {
    abort();
  }
  return 0;
}
