// GRINV101.CFG: read through the line reader, written whole through atomic replacement.
#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "doserror.h"
#include "fileidentity.h"
#include "filenames.h"
#include "fileutil.h"
#include "linereader.h"
#include "replacement.h"
#include "sysfile.h"
#include "writerlock.h"

namespace {

constexpr char LightShade = '\xB0';
constexpr const char* LineEnd = "\r\n";
constexpr int SettingsLines = 6;
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
// Whole numbers below this are written with all their digits; beyond it a double no
// longer holds every whole number, and no count of lines gets there.
constexpr double AllDigitsLimit = 1e16;
constexpr int FractionDigits = 7;
constexpr int FloatRoundTripDigits = 9;

// Whether a value read back from text is the same single-precision number.
bool ReadsBackAs(const char* text, double value) {
  return static_cast<float>(std::strtod(text, nullptr)) == static_cast<float>(value);
}

// The shortest "%g" form of a magnitude, with at most maxDigits significant digits, that
// reads back to the same single-precision number.
std::string ShortestForm(double magnitude, int maxDigits) {
  char text[320];  // room for any double, so the compiler can prove nothing is cut
  for (int digits = 1; digits <= maxDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, magnitude);
    if (ReadsBackAs(text, magnitude)) return text;
  }
  std::snprintf(text, sizeof text, "%.*g", maxDigits, magnitude);
  return text;
}

// The length of the longest decimal number at the start of text (sign, digits, fraction,
// exponent); 0 when it starts with none.
size_t NumberLength(std::string_view text) {
  size_t at = 0;
  auto digitsFrom = [&](size_t from) {
    size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const size_t wholeEnd = digitsFrom(at);
  size_t end = wholeEnd;
  bool anyDigit = wholeEnd > at;
  if (end < text.size() && text[end] == '.') {
    const size_t fractionEnd = digitsFrom(end + 1);
    if (fractionEnd > end + 1) anyDigit = true;
    if (anyDigit) end = fractionEnd;
  }
  if (!anyDigit) return 0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const size_t exponentEnd = digitsFrom(exponent);
    if (exponentEnd > exponent) end = exponentEnd;
  }
  return end;
}

}  // namespace

std::string Placeholder(int length) {
  return std::string(static_cast<size_t>(std::max(length, 0)), LightShade);
}

bool IsPlaceholder(std::string_view value, int length) {
  return value == Placeholder(length);
}

Settings DefaultSettings() {
  Settings settings;
  settings.BbsName = Placeholder(BbsNamePlaceholderLength);
  settings.JokeDatabase = Placeholder(JokeDatabasePlaceholderLength);
  settings.SysopName = Placeholder(SysopNamePlaceholderLength);
  settings.TemplateScreen = "NOTHING";
  settings.TotalJokes = 0;
  settings.OutputScreen = "OUTPUT";
  return settings;
}

// Whole numbers below 1e16 are written with all their digits (16777216 as " 16777216 ");
// larger whole numbers in the shortest exponent form that reads back to the same
// single-precision value (3.40282347e+38); other values with at most 7 significant digits.
// A value that is not a number or infinite is written as 0: line 5 never holds either.
std::string FormatNumber(double value) {
  if (!std::isfinite(value)) value = 0;
  const std::string sign = value < 0 ? "-" : " ";
  const double magnitude = std::fabs(value);
  std::string digits;
  if (std::trunc(magnitude) == magnitude && magnitude < AllDigitsLimit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", magnitude);
    digits = text;
  } else if (std::trunc(magnitude) == magnitude) {
    digits = ShortestForm(magnitude, FloatRoundTripDigits);
  } else {
    digits = ShortestForm(magnitude, FractionDigits);
  }
  return sign + digits + " ";
}

// Beyond the single-precision range a number is clamped to the largest finite value of
// its sign, so line 5 never yields an infinity; "inf" and "nan" are no numbers (0).
float ParseNumber(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  line.remove_prefix(at);
  const size_t length = NumberLength(line);
  if (length == 0) return 0;
  const std::string number(line.substr(0, length));
  const double value = SysStrtodC(number.c_str(), nullptr);
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

float TotalJokesFor(uint64_t jokes) {
  float total = static_cast<float>(jokes);  // the nearest value, which may lie above
  // 2^64 itself is no uint64_t; every float below it converts back exactly.
  constexpr float Beyond = 18446744073709551616.0f;
  if (total >= Beyond || static_cast<uint64_t>(total) > jokes) total = std::nextafter(total, 0.0f);
  return total;
}

namespace {

// A settings file larger than this is no settings file GRINCONF wrote: it is read through the
// line reader's own buffer instead of in one go.
constexpr size_t WholeReadLimit = 64 * 1024;

// No settings file of that name: 2, or 3 when its folder is missing too.
SettingsRead Missing(int error) {
  return {SettingsFileState::Missing, error, DosErrorText(error)};
}

// Why a settings file that is there could not be read: the DosError and its words.
SettingsRead Unreadable(std::string_view name, int error) {
  return {SettingsFileState::Unreadable, error, OpenFailureText(name, error)};
}

// The six lines from a reader that is open, into settings. As ReadSettings.
SettingsRead ReadSettingLines(std::string_view name, LineReader& reader, Settings& settings) {
  std::string lines[SettingsLines];
  for (int line = 0; line < SettingsLines; ++line) {
    if (reader.ReadLine(lines[line])) continue;
    if (reader.error() != 0) return Unreadable(name, reader.error());
    return {SettingsFileState::Short, DosOk,
            "has only " + std::to_string(line) + (line == 1 ? " line" : " lines")};
  }
  // Notepad may begin the file with a UTF-8 byte-order mark; it is no part of the BBS name.
  if (lines[0].starts_with(Utf8ByteOrderMark)) lines[0].erase(0, Utf8ByteOrderMark.size());
  settings = SettingsFromLines(lines);
  return {};
}

// Reads the whole of a small file that is open into bytes, in one read when the size it had
// at its look-up still holds. False (errno set) on a read error, or when it has grown past
// the limit meanwhile (bytes then holds the limit's worth).
bool ReadWhole(int file, int64_t size, std::string& bytes) {
  // One byte more than the size: a read that fills it all says the file has grown.
  bytes.resize(
      std::min<size_t>(static_cast<size_t>(std::max<int64_t>(size, 0)) + 1, WholeReadLimit));
  size_t got = 0;
  while (got < bytes.size()) {
    const int64_t n = SysRead(file, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    got += static_cast<size_t>(n);
    // A regular file gives less than was asked only at its end.
    if (n == 0 || got < bytes.size()) {
      bytes.resize(got);
      return true;
    }
    if (bytes.size() < WholeReadLimit) bytes.resize(std::min(bytes.size() * 2, WholeReadLimit));
  }
  errno = EFBIG;
  return false;
}

}  // namespace

Settings SettingsFromLines(std::span<const std::string, SettingsLines> lines) {
  Settings settings;
  settings.BbsName = lines[0];
  settings.JokeDatabase = lines[1];
  settings.SysopName = lines[2];
  settings.TemplateScreen = lines[3];
  settings.TotalJokes = ParseNumber(lines[4]);
  settings.OutputScreen = lines[5];
  return settings;
}

bool HoldsNumber(std::string_view line) {
  const size_t at = line.find_first_not_of(" \t");
  return at != std::string_view::npos && NumberLength(line.substr(at)) > 0;
}

namespace {

// How often a settings file is read again when the file system calls its handle stale, or
// the file it opened gone (a network client answers a file another machine replaced by
// rename either way): the new file is found on the next look-up.
constexpr int StaleReadAttempts = 4;

SettingsRead ReadSettingsOnce(std::string_view name, Settings& settings) {
  LineReader reader;
  if (!reader.Open(name)) {
    const int error = reader.error();
    if (error == DosFileNotFound || error == DosPathNotFound) return Missing(error);
    return Unreadable(name, error);
  }
  return ReadSettingLines(name, reader, settings);
}

SettingsRead ReadSettingsFileOnce(std::string_view name, Settings& settings, HeldIdentity& held) {
  const std::string used = FileRoutineName(name);
  SysNameInfo info;
  if (used.empty()) return Missing(DosFileNotFound);
  if (!SysLookUp(used, info)) {
    if (errno == ENOENT || errno == ENOTDIR) return Missing(OpenError(used, ENOENT));
    return Unreadable(name, DosErrorFromErrno(errno));
  }
  // A folder, a device or a pipe is refused as the line reader refuses it, without an open.
  if (!info.regular) return Unreadable(name, DosAccessDenied);
  const int file = OpenAfterStaleHandles(used, [&] { return SysOpenRead(used); });
  if (file < 0) {
    if (errno == ENOENT) return Missing(DosFileNotFound);  // gone since the look-up
    return Unreadable(name, DosErrorFromErrno(errno));
  }
  FileIdentity identity{info.identified, info.device, info.inode};
  if (!identity.known) identity.known = SysFileIdentity(file, identity.device, identity.inode);
  held.Adopt(file, identity);
  std::string bytes;
  if (!ReadWhole(file, info.size, bytes)) {
    // Far larger than any settings file: read as the line reader reads any file.
    if (errno == EFBIG) return ReadSettingsOnce(name, settings);
    return Unreadable(name, DosErrorFromErrno(errno));
  }
  LineReader reader;
  reader.OpenBytes(bytes);
  return ReadSettingLines(name, reader, settings);
}

// Reads again after a stale handle, a few times, once the folder's names are looked up
// afresh.
SettingsRead AfterStaleHandles(std::string_view name, const std::function<SettingsRead()>& read) {
  for (int attempt = 1;; ++attempt) {
    SettingsRead outcome = read();
    const bool replaced = outcome.error == DosStaleHandle || outcome.error == DosFileNotFound;
    if (!replaced || attempt == StaleReadAttempts) return outcome;
    RefreshFolderOf(FileRoutineName(name));
  }
}

}  // namespace

SettingsRead ReadSettings(std::string_view name, Settings& settings) {
  return AfterStaleHandles(name, [&] { return ReadSettingsOnce(name, settings); });
}

SettingsRead ReadSettingsFile(std::string_view name, Settings& settings, HeldIdentity& held) {
  return AfterStaleHandles(name, [&] { return ReadSettingsFileOnce(name, settings, held); });
}

std::string SettingsFileText(const Settings& settings) {
  std::string text;
  for (const std::string* value :
       {&settings.BbsName, &settings.JokeDatabase, &settings.SysopName, &settings.TemplateScreen}) {
    text += *value + LineEnd;
  }
  text += FormatNumber(settings.TotalJokes) + LineEnd;
  text += settings.OutputScreen + LineEnd;
  return text;
}

int WriteSettings(std::string_view name, const Settings& settings) {
  return WriteFileAtomically(name, SettingsFileText(settings));
}

bool CompanionFileName(std::string_view outputScreen, std::string& name) {
  // Formed from the name the copy really used, so it always lies beside the output screen
  // (a cut 80-character name could otherwise come out as the output screen's own name).
  const std::string used = FileRoutineName(outputScreen);
  if (used.size() < 4) return false;
  name = used.substr(0, used.size() - 4) + ".TXT";
  return true;
}

std::string SettingsLockName(std::string_view name) {
  return LockFileBeside(FileRoutineName(name));
}

int SettingsChange::Hold(std::string_view name) {
  name_ = FileRoutineName(name);
  refused_ = SettingsLockName(name);
  // Every saver that is done replaces the settings file: the queue is moving.
  if (const int error =
          lock_.Hold(refused_, LockOpen::CreateNoLink, WriterLockWaitMs, {name_, name_});
      error != DosOk) {
    return error;
  }
  refused_ = name_;
  // The lock keeps the file there; one not found may be the one another machine replaced,
  // which this machine's network client still knows.
  SettingsRead read = ReadSettings(name_, settings);
  for (int attempt = 1; read.error == DosFileNotFound && RemovedElsewhere(name_, attempt);
       ++attempt) {
    read = ReadSettings(name_, settings);
  }
  if (read.ok()) return DosOk;
  // A file that ends before its sixth line is no settings file to write a total into.
  return read.error != DosOk ? read.error : DosFileNotFound;
}

int SettingsChange::Save() {
  return WriteSettings(name_, settings);
}

int UpdateSettingsFile(std::string_view name, const std::function<void(Settings&)>& change) {
  SettingsChange update;
  if (const int error = update.Hold(name); error != DosOk) return error;
  change(update.settings);
  return update.Save();
}

namespace {

// Each field of edited that differs from loaded, written into current.
void TakeEdits(const Settings& loaded, const Settings& edited, Settings& current) {
  auto take = [](const auto& was, const auto& now, auto& into) {
    if (now != was) into = now;
  };
  take(loaded.BbsName, edited.BbsName, current.BbsName);
  take(loaded.JokeDatabase, edited.JokeDatabase, current.JokeDatabase);
  take(loaded.SysopName, edited.SysopName, current.SysopName);
  take(loaded.TemplateScreen, edited.TemplateScreen, current.TemplateScreen);
  take(loaded.TotalJokes, edited.TotalJokes, current.TotalJokes);
  take(loaded.OutputScreen, edited.OutputScreen, current.OutputScreen);
}

}  // namespace

int SaveEditedSettings(std::string_view name, const Settings& loaded, const Settings& edited,
                       const std::function<void(Settings&)>& beforeWrite) {
  WriterLock lock;
  const std::string used = FileRoutineName(name);
  const int error =
      lock.Hold(SettingsLockName(name), LockOpen::CreateNoLink, WriterLockWaitMs, {used, used});
  if (error != DosOk) return error;
  Settings current;
  if (ReadSettings(name, current).ok()) {
    TakeEdits(loaded, edited, current);
  } else {
    // A settings file to be made anew: never through a link to no file outside the board.
    WriteTarget target;
    std::string reason;
    if (const int refused = FindWriteTarget(used, target, reason); refused != DosOk) return refused;
    current = edited;
  }
  if (beforeWrite) beforeWrite(current);
  return WriteSettings(name, current);
}
