// The Settings record and its file GRINV101.CFG, and the joke database: picking, appending
// and counting jokes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct Settings {
  std::string BbsName;
  std::string JokeDatabase;
  std::string SysopName;
  std::string TemplateScreen;
  float TotalJokes = 0;
  std::string OutputScreen;
};

constexpr const char* SettingsFileName = "GRINV101.CFG";
constexpr int BbsNamePlaceholderLength = 33;
constexpr int JokeDatabasePlaceholderLength = 28;
constexpr int SysopNamePlaceholderLength = 29;

// A run of the light shade character 176 of the given length.
std::string Placeholder(int length);
// True when the value is exactly the placeholder of that length.
bool IsPlaceholder(std::string_view value, int length);
// The settings GRINCONF starts from when GRINV101.CFG is missing.
Settings DefaultSettings();

// The number form of the screens and of line 5: sign position (blank or minus), the digits,
// one blank behind. Whole numbers carry no decimal point.
std::string FormatNumber(double value);
// Line 5: blanks skipped, then the longest leading decimal number; no number gives 0.
float ParseNumber(std::string_view line);

// Reads the six lines of a settings file. False when it cannot be opened or has fewer than
// six lines; reason then says why in a few words ("has only 4 lines", "permission denied").
bool ReadSettings(std::string_view name, Settings& settings, std::string& reason);
// The six lines, CR LF ended, exactly as the file holds them.
std::string SettingsFileText(const Settings& settings);
// Writes the settings file atomically. 0 or a DosError.
int WriteSettings(std::string_view name, const Settings& settings);

// Joke n (1-based): lines 2n-1 and 2n. False when the database cannot be opened or ends
// before line 2n. n below 1 reads nothing and gives two empty lines.
bool PickJoke(std::string_view database, int64_t n, std::string& question, std::string& answer);
// Creates the database empty when it does not exist (FileExists false). 0 or a DosError.
int CreateJokeDatabase(std::string_view database);
// Appends question and answer as two CR LF lines in one write. 0 or a DosError.
int AppendJoke(std::string_view database, std::string_view question, std::string_view answer);
// Counts the database's lines, reporting the running count after every block. False when
// it cannot be opened or read (lines then holds what was counted).
bool CountJokeLines(std::string_view database, uint64_t& lines,
                    const std::function<void(uint64_t)>& progress);
// Jokes in a database of that many lines: lines \ 2.
inline uint64_t JokesForLines(uint64_t lines) {
  return lines / 2;
}
