// GRINV101.CFG and the joke database. Every reader goes through LineReader; every writer
// either replaces the file whole or appends one joke in a single write.
#include "settings.h"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "fileutil.h"

namespace {

constexpr char LightShade = '\xB0';
constexpr const char* LineEnd = "\r\n";
constexpr int SettingsLines = 6;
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

// The C locale, so a decimal point is a point whatever the user's locale says.
locale_t NumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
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

// The DosError of a failed open that may create the file: a missing entry can then only be
// a missing folder.
int CreateError(int error) {
  return error == ENOENT ? DosPathNotFound : DosErrorFromErrno(error);
}

// Opens the database for appending (and reading its last byte where allowed), creating it
// when missing. The descriptor, or -1 with errno set.
int OpenForAppend(const std::string& name, bool& readable) {
  readable = true;
  int fd = open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  }
  return fd;
}

// True when the file holds bytes and its last one is not LF: an append must end that line
// first. A file whose last byte cannot be read is taken as ended.
bool EndsWithoutLineEnd(int fd, off_t size, bool readable) {
  if (size == 0 || !readable) return false;
  char last = '\n';
  return pread(fd, &last, 1, size - 1) == 1 && last != '\n';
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
  const double value = strtod_l(number.c_str(), nullptr, NumberLocale());
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

bool ReadSettings(std::string_view name, Settings& settings, std::string& reason) {
  LineReader reader;
  if (!reader.Open(name)) {
    reason = DosErrorText(reader.error());
    return false;
  }
  std::string lines[SettingsLines];
  for (int line = 0; line < SettingsLines; ++line) {
    if (reader.ReadLine(lines[line])) continue;
    if (reader.error() != 0) {
      reason = DosErrorText(reader.error());
    } else {
      reason = "has only " + std::to_string(line) + (line == 1 ? " line" : " lines");
    }
    return false;
  }
  settings.BbsName = std::move(lines[0]);
  settings.JokeDatabase = std::move(lines[1]);
  settings.SysopName = std::move(lines[2]);
  settings.TemplateScreen = std::move(lines[3]);
  settings.TotalJokes = ParseNumber(lines[4]);
  settings.OutputScreen = std::move(lines[5]);
  return true;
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

bool PickJoke(std::string_view database, int64_t n, std::string& question, std::string& answer) {
  LineReader reader;
  if (!reader.Open(database)) return false;
  if (n < 1) {
    question.clear();
    answer.clear();
    return true;
  }
  if (!reader.SkipLines(2 * (static_cast<uint64_t>(n) - 1))) return false;
  std::string pickedQuestion, pickedAnswer;
  if (!reader.ReadLine(pickedQuestion) || !reader.ReadLine(pickedAnswer)) return false;
  question = std::move(pickedQuestion);
  answer = std::move(pickedAnswer);
  return true;
}

int CreateJokeDatabase(std::string_view database) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return DosFileNotFound;
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno == EEXIST ? DosOk : CreateError(errno);
  return close(fd) == 0 ? DosOk : DosErrorFromErrno(errno);
}

int AppendJoke(std::string_view database, std::string_view question, std::string_view answer) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return DosFileNotFound;
  bool readable = true;
  const int fd = OpenForAppend(name, readable);
  if (fd < 0) return CreateError(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return DosAccessDenied;
  }
  std::string joke;
  if (EndsWithoutLineEnd(fd, info.st_size, readable)) joke = LineEnd;
  joke.append(question).append(LineEnd).append(answer).append(LineEnd);
  // One write, so no reader ever finds a question without its answer; a write cut short
  // (a full disk) is taken back.
  ssize_t written;
  do {
    written = write(fd, joke.data(), joke.size());
  } while (written < 0 && errno == EINTR);
  int result = DosOk;
  if (written != static_cast<ssize_t>(joke.size())) {
    result = written < 0 ? DosErrorFromErrno(errno) : DosGeneralFailure;
    if (written > 0 && ftruncate(fd, info.st_size) != 0) result = DosGeneralFailure;
  }
  if (close(fd) != 0 && result == DosOk) result = DosErrorFromErrno(errno);
  return result;
}

bool CountJokeLines(std::string_view database, uint64_t& lines,
                    const std::function<void(uint64_t)>& progress) {
  lines = 0;
  LineReader reader;
  if (!reader.Open(database)) return false;
  return reader.CountLines(lines, progress);
}
