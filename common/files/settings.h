// The Settings record and its file GRINV101.CFG, and the number form of its line 5.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "doserror.h"
#include "fileidentity.h"
#include "writerlock.h"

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
// The total stored for a count of jokes: the count itself while single precision holds it
// exactly (up to 16777216), else the nearest value below it, so the total never promises a
// joke the database does not hold.
float TotalJokesFor(uint64_t jokes);

// The companion text file's name beside the output screen: the name the file routines use
// for it without its last four characters, plus ".TXT". False when it is shorter than four.
bool CompanionFileName(std::string_view outputScreen, std::string& name);

// What reading a settings file came to, as a value.
enum class SettingsFileState {
  Read,        // its six lines were read
  Missing,     // there is no file of that name
  Short,       // the file ends before its sixth line
  Unreadable,  // it cannot be opened or read through, or is no regular file
};
struct SettingsRead {
  SettingsFileState state = SettingsFileState::Read;
  int error = DosOk;  // Missing and Unreadable: the DosError of the look-up, the open or the read
  // Unless Read: why, in a few words for a message ("has only 4 lines", "is a folder, not a
  // file", "access denied").
  std::string reason;
  bool ok() const { return state == SettingsFileState::Read; }
};

// Reads the six lines of a settings file, each cut to the line reader's limit; settings is
// changed only when they were read.
SettingsRead ReadSettings(std::string_view name, Settings& settings);
// Reads the settings file as ReadSettings does, for a program that reads it once and then
// writes files beside it (the door): it is looked up once (no device or folder of that name
// is ever opened), read whole in one go, and left open in held with its identity, so the
// files written later can be compared with it.
SettingsRead ReadSettingsFile(std::string_view name, Settings& settings, HeldIdentity& held);
// The record of six lines in file order; line 5 read as ParseNumber reads it.
Settings SettingsFromLines(std::span<const std::string, 6> lines);
// True when line 5 holds a number as ParseNumber reads it (else it reads as 0).
bool HoldsNumber(std::string_view line);
// The six lines, CR LF ended, exactly as the file holds them.
std::string SettingsFileText(const Settings& settings);
// Writes the settings file atomically. 0 or a DosError.
int WriteSettings(std::string_view name, const Settings& settings);

// The lock file of a settings file: its name with the extension .LCK (GRINV101.LCK beside
// GRINV101.CFG). Every saver holds its writers' lock for the whole of its
// read-modify-write; the file itself is replaced by a rename, which a lock on it would not
// survive.
std::string SettingsLockName(std::string_view name);
// A change of a settings file under its writers' lock: Hold takes the lock and reads the
// file again, the caller changes settings, Save writes it atomically, so a change another
// program saved meanwhile is kept. A writer of the joke database that also saves the total
// holds this before it waits for the database's lock, never while it holds it.
class SettingsChange {
 public:
  // Takes the lock (a lock file it creates takes the settings file's owner and bits) and
  // reads the file. 0 or a DosError (2 when the file is missing, 33 when another saver kept
  // the lock); refused() then names the file that refused: the lock file or the settings
  // file.
  int Hold(std::string_view name);
  // Writes settings over the file. 0 or a DosError; refused() as for Hold.
  int Save();
  const std::string& refused() const { return refused_; }
  Settings settings;

 private:
  WriterLock lock_;
  std::string name_;
  std::string refused_;
};
// Changes the settings file under its lock (SettingsChange), letting change alter the
// record. 0 or a DosError (2 when the file is missing or cannot be read to its sixth line;
// 33 when another saver kept the lock).
int UpdateSettingsFile(std::string_view name, const std::function<void(Settings&)>& change);
// The editor's save under the lock: the fields that differ between loaded (the file as the
// editor read it at start) and edited are written over what the file holds now; the rest
// keep the file's current values (a total that GRINJOKE saved meanwhile). The whole edited
// record when the file is missing or cannot be read; a missing one behind a symbolic link
// that leads out of the board folder is not made (5). 0 or a DosError.
// beforeWrite, when given, sees the record about to be written, still under the lock (the
// editor's recount of a database that changed since it counted).
int SaveEditedSettings(std::string_view name, const Settings& loaded, const Settings& edited,
                       const std::function<void(Settings&)>& beforeWrite = {});
