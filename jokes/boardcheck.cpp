// The board's files as the door meets them. GRINV101.CFG is read line by line as it stands
// (the settings reader would hide a byte-order mark and say nothing of blanks), then every
// file the settings name is looked at without being opened for writing.
#include "boardcheck.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "doserror.h"
#include "fileidentity.h"
#include "filenames.h"
#include "fileutil.h"
#include "linereader.h"
#include "mounts.h"
#include "settings.h"
#include "sysfile.h"
#include "textconv.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// The six settings and the one line a blank first line pushes down.
constexpr size_t LinesLookedAt = 7;
constexpr const char* GeneralError = "the door ends at its general error";
constexpr const char* EndsAtGeneralError = "ends at its general error";

// A text setting: its line, its words, its placeholder and the characters GRINCONF's field
// keeps (one fewer than the placeholder is long).
struct TextSetting {
  uint64_t line;
  const char* what;
  int placeholder;
  const char* item;
  bool fileName;
};
constexpr TextSetting TextSettings[] = {
    {1, "BBS name", BbsNamePlaceholderLength, "[1]", false},
    {2, "joke database", JokeDatabasePlaceholderLength, "[2]", true},
    {3, "sysop's name", SysopNamePlaceholderLength, "[3]", false},
};
// The name typed at the OTHER entry of GRINCONF's item [4], which adds ".RBO" to a name
// without a dot.
constexpr size_t OtherNameField = 28;
constexpr std::string_view AddedExtension = ".RBO";

void Add(BoardReport& report, uint64_t line, std::string text) {
  report.findings.push_back({SettingsFileName, line, std::move(text)});
}

// A setting in a finding: its code page 437 text as the terminal shows it, controls as '?'.
std::string Quoted(std::string_view text) {
  return "'" + ShownCp437(text) + "'";
}

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// What keeps the door from reading a file of that name; empty when nothing does.
std::string ReadProblem(const std::string& used) {
  switch (ProbeFile(used)) {
    case FileState::Readable:
      return {};
    case FileState::Missing:
      return DosErrorText(OpenError(used, ENOENT));
    case FileState::Unreadable:
      break;
  }
  return OpenFailureText(used, DosAccessDenied);
}

// Reads up to LinesLookedAt lines as they stand. False (error set) when the file cannot be
// read.
bool ReadRawLines(std::vector<std::string>& lines, int& error) {
  LineReader reader;
  if (!reader.Open(SettingsFileName)) {
    error = reader.error();
    return false;
  }
  std::string line;
  while (lines.size() < LinesLookedAt && reader.ReadLine(line)) lines.push_back(line);
  error = reader.error();
  return error == 0;
}

// A blank first line, a number on line 6 where line 5 holds none: the lines of a good file
// one line down, as Notepad leaves them after an Enter at the top.
bool ShiftedDown(const std::vector<std::string>& lines) {
  return lines.size() >= LinesLookedAt && IsBlankText(lines[0]) && HoldsNumber(lines[5]) &&
         !HoldsNumber(lines[4]);
}

void ReportShift(BoardReport& report, const std::vector<std::string>& lines) {
  const bool error3 = ParseNumber(lines[4]) < 1;
  Add(report, 1,
      "a blank first line moves every setting down one line: the door takes the BBS name as "
      "empty, the joke database from " +
          Quoted(lines[1]) + " and the total from " + Quoted(lines[4]) + ", and " +
          (error3 ? "stops with error 3" : GeneralError) + "; delete the blank first line");
}

// The blanks at either end of a text setting.
void CheckBlanks(BoardReport& report, const TextSetting& setting, const std::string& value) {
  if (IsBlankText(value)) return;
  const std::string the = std::string("the ") + setting.what;
  if (value.front() == ' ') {
    Add(report, setting.line,
        "blank before " + the + " " + Quoted(value) +
            (setting.fileName ? ": it is part of the name, so the door looks for a file of that "
                                "name; delete the blank"
                              : ": the companion file carries it as it stands; delete it"));
  }
  if (value.back() == ' ') {
    Add(report, setting.line,
        "blank after " + the + " " + Quoted(value) +
            (setting.fileName ? ": the door, GRINCONF and GRINJOKE leave it out and use " +
                                    Quoted(FileRoutineName(value)) +
                                    ", as DOS and Windows do; delete it so every program reads "
                                    "the same name"
                              : ": the companion file carries it as it stands; delete it"));
  }
}

// A file name the file routines would use only in part.
void CheckCut(BoardReport& report, uint64_t line, const char* what, const std::string& value) {
  if (!FileRoutineCutsName(value)) return;
  Add(report, line,
      std::string("the ") + what + " has " + std::to_string(value.size()) +
          " characters: the door uses only " + Quoted(FileRoutineName(value)) +
          " (79 at most, up to a NUL byte); use a shorter name");
}

void CheckTextSettings(BoardReport& report, const Settings& settings) {
  const std::string* values[] = {&settings.BbsName, &settings.JokeDatabase, &settings.SysopName};
  for (const TextSetting& setting : TextSettings) {
    const std::string& value = *values[setting.line - 1];
    if (IsPlaceholder(value, setting.placeholder)) {
      Add(report, setting.line,
          std::string("the ") + setting.what +
              " is still unset (its placeholder of shade characters): the door stops with "
              "error 2; type it at GRINCONF's item " +
              setting.item);
      continue;
    }
    CheckBlanks(report, setting, value);
    const size_t field = static_cast<size_t>(setting.placeholder) - 1;
    if (value.size() > field) {
      Add(report, setting.line,
          std::string("the ") + setting.what + " has " + std::to_string(value.size()) +
              " characters, more than the " + std::to_string(field) + " GRINCONF's item " +
              setting.item +
              " holds: the door uses it whole, but editing it in GRINCONF cuts it; " +
              (setting.fileName ? "use a shorter name or path" : "shorten it"));
    }
    if (setting.fileName) CheckCut(report, setting.line, setting.what, value);
  }
}

// True when the name can be typed again at the OTHER entry of item [4].
bool FitsOtherField(std::string_view name) {
  if (name.size() <= OtherNameField) return true;
  return name.size() <= OtherNameField + AddedExtension.size() && name.ends_with(AddedExtension) &&
         name.substr(0, name.size() - AddedExtension.size()).find('.') == std::string_view::npos;
}

// The blanks and the length of the template's or the output screen's name.
void CheckScreenName(BoardReport& report, uint64_t line, const char* what,
                     const std::string& value) {
  const TextSetting setting{line, what, 0, "[4]", true};
  CheckBlanks(report, setting, value);
  if (!FitsOtherField(value)) {
    Add(report, line,
        std::string("the ") + what + " has " + std::to_string(value.size()) +
            " characters: GRINCONF's OTHER entry of item [4] takes 28 (32 with the .RBO it "
            "adds), so it cannot be chosen there again; the door uses it whole");
  }
  CheckCut(report, line, what, value);
}

void CheckTotal(BoardReport& report, const std::string& line) {
  if (HoldsNumber(line)) return;
  Add(report, 5,
      "the total " + Quoted(line) +
          " is no number: it reads as 0 and the door stops with error 3; store the count with "
          "GRINJOKE count --save");
}

void CheckTemplate(BoardReport& report, const Settings& settings) {
  const std::string used = FileRoutineName(settings.TemplateScreen);
  CheckScreenName(report, 4, "template", settings.TemplateScreen);
  if (settings.TemplateScreen == "NOTHING") {
    Add(report, 4,
        std::string("no template chosen (NOTHING): ") + GeneralError +
            "; choose one at GRINCONF's item [4]");
    return;
  }
  if (used.empty()) {
    Add(report, 4,
        std::string("no template named: ") + GeneralError + "; choose one at GRINCONF's item [4]");
    return;
  }
  const std::string problem = ReadProblem(used);
  if (problem.empty()) return;
  Add(report, 4,
      "template " + Quoted(used) + ": " + problem + ": " + GeneralError +
          " before it writes anything; put the template there or choose another at GRINCONF's "
          "item [4]");
}

// The board's files a written file must never be, in words; empty when it is none of them.
std::string BoardFileUnder(std::string_view name, const Settings& settings) {
  const FileIdentity file = IdentifyFile(name);
  if (SameFile(file, IdentifyFile(SettingsFileName))) return "the settings file";
  if (SameFile(file, IdentifyFile(settings.JokeDatabase))) return "the joke database";
  return {};
}

// Whether the output screen's folder takes the copy.
void CheckOutputFolder(BoardReport& report, const std::string& used) {
  const std::string shown = Quoted(used);
  SysNameInfo info;
  if (SysLookUp(used, info) && info.folder) {
    Add(report, 6,
        "output screen " + shown + " is a folder: the copy fails and " + GeneralError +
            "; remove the folder or choose another name at GRINCONF's item [4]");
    return;
  }
  const int error = FolderWriteError(used);
  if (error == DosOk) return;
  Add(report, 6,
      "output screen " + shown + ": " +
          (error == DosPathNotFound ? "its folder does not exist"
                                    : "its folder cannot be written (access denied)") +
          ": the copy fails and " + GeneralError +
          "; create the folder or let the door write there, or choose another name");
}

void CheckCompanion(BoardReport& report, const Settings& settings, const std::string& used) {
  const std::string shown = Quoted(used);
  std::string companion;
  if (!CompanionFileName(used, companion)) {
    Add(report, 6,
        "output screen " + shown +
            " has fewer than four characters, which leaves no companion file name: " +
            GeneralError + " after the copy; name it like LOGON.RBO");
    return;
  }
  const std::string the = "its companion file " + Quoted(companion);
  if (used[used.size() - 4] != '.') {
    Add(report, 6,
        "output screen " + shown + " has no three-letter extension, so " + the +
            " is the name without its last four characters plus .TXT; name it like LOGON.RBO");
  }
  std::string other = BoardFileUnder(companion, settings);
  if (other.empty() && SameFile(companion, settings.TemplateScreen)) other = "the template";
  if (other.empty() && SameFileOrName(companion, used)) other = "the output screen itself";
  if (!other.empty()) {
    Add(report, 6,
        the + " is " + other + ": the door will not overwrite it and " + EndsAtGeneralError +
            " after the copy; choose another output screen name");
    return;
  }
  SysNameInfo info;
  if (SysLookUp(companion, info) && info.folder) {
    Add(report, 6,
        the + " is a folder: writing it fails and " + GeneralError +
            " after the copy; remove the folder");
  }
}

void CheckOutput(BoardReport& report, const Settings& settings) {
  CheckScreenName(report, 6, "output screen", settings.OutputScreen);
  const std::string used = FileRoutineName(settings.OutputScreen);
  if (used.empty()) {
    Add(report, 6,
        std::string("no output screen named: ") + GeneralError +
            "; choose one at GRINCONF's item [4]");
    return;
  }
  const std::string other = BoardFileUnder(used, settings);
  if (!other.empty()) {
    Add(report, 6,
        "output screen " + Quoted(used) + " is " + other + ": the door will not overwrite it and " +
            EndsAtGeneralError + "; choose another name at GRINCONF's item [4]");
    return;
  }
  CheckOutputFolder(report, used);
  CheckCompanion(report, settings, used);
}

// Whether the joke database line 2 names can be read; the line's other problems are found
// with the text settings.
DatabaseState CheckDatabase(BoardReport& report, const Settings& settings) {
  if (IsPlaceholder(settings.JokeDatabase, JokeDatabasePlaceholderLength))
    return DatabaseState::NotChecked;
  const std::string used = FileRoutineName(settings.JokeDatabase);
  if (used.empty()) {
    Add(report, 2,
        std::string("no joke database named: ") + GeneralError +
            " after the copy; name it at GRINCONF's item [2]");
    return DatabaseState::NotChecked;
  }
  if (SameFile(used, SettingsFileName)) {
    Add(report, 2,
        "the joke database " + Quoted(used) + " is the settings file: " + GeneralError +
            " or shows lines of the settings; name the database at GRINCONF's item [2]");
    return DatabaseState::NotChecked;
  }
  const std::string problem = ReadProblem(used);
  if (problem.empty()) return DatabaseState::Readable;
  Add(report, 2,
      "joke database " + Quoted(used) + ": " + problem + ": " + GeneralError +
          " after the copy; put it there or name another at GRINCONF's item [2]");
  return DatabaseState::Unreadable;
}

// A temporary file of the replacement that was written to within this time may belong to a
// writer at work (a replacement lasts as long as one write); an older one was left by a
// writer that ended before its rename.
constexpr std::chrono::seconds LeftoverAge{60};

// The leftover temporary files in one folder ("." for the board's own).
void CheckLeftoversIn(BoardReport& report, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator entry(fs::u8path(folder), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::u8string name = entry->path().filename().u8string();
    const std::string base(name.begin(), name.end());
    if (!base.starts_with(TemporaryNamePrefix)) continue;
    std::error_code unknown;
    if (!entry->is_regular_file(unknown)) continue;
    const auto written = fs::last_write_time(entry->path(), unknown);
    if (unknown || now - written < LeftoverAge) continue;
    report.leftovers.push_back(
        {Shown(folder == "." ? base : folder + "/" + base), 0,
         "a temporary file left by a writer (the door, GRINCONF or GRINJOKE) that was killed "
         "or lost its power before it could rename it over the file it replaced, which stayed "
         "whole; delete it once none of the programs runs"});
  }
}

// The leftover temporary files where the programs replace files: beside GRINV101.CFG (the
// settings, the pick mode) and beside the output screen (empty when it is not known).
void CheckLeftovers(BoardReport& report, const std::string& outputScreen) {
  CheckLeftoversIn(report, ".");
  const std::string output = FileRoutineName(outputScreen);
  if (output.empty()) return;
  const std::string folder = SysFolderOf(output);
  if (folder != "." && !SameFile(folder, ".")) CheckLeftoversIn(report, folder);
}

// GRINV101.CFG line by line as it stands, with the findings of its form (a byte-order mark,
// a blank first line, too few lines); false when it does not hold six settings to check on
// (or could not be read: report.error).
bool ReadSettingsAsTheyStand(BoardReport& report, Settings& settings, std::string& totalLine) {
  std::vector<std::string> lines;
  if (!ReadRawLines(lines, report.error)) return false;
  if (!lines.empty() && lines[0].starts_with(ByteOrderMark)) {
    Add(report, 1,
        "the file begins with a UTF-8 byte-order mark (Notepad's UTF-8): the door and GRINCONF "
        "skip it and GRINCONF saves without it, but other programs may show it before the BBS "
        "name; save the file again with GRINCONF, or as ANSI in Notepad");
    lines[0].erase(0, ByteOrderMark.size());
  }
  if (ShiftedDown(lines)) {
    ReportShift(report, lines);
    return false;
  }
  if (lines.size() < 6) {
    Add(report, lines.empty() ? 1 : lines.size(),
        "the file ends after " + std::to_string(lines.size()) + " of its six lines: " +
            GeneralError + " and GRINCONF stops; save the settings again with GRINCONF");
    return false;
  }
  settings = SettingsFromLines(std::span<const std::string, 6>(lines.data(), 6));
  totalLine = lines[4];
  return true;
}

// What a mount that passes no locks means for the board, and what to do.
constexpr const char* LocksStayHere =
    ": GRINJOKE's and GRINCONF's writers on two machines are not kept apart there (a blank "
    "line that shifts the jokes, lost jokes, a wrong total); write from one machine only";

// The board folder's mount, whatever its settings hold.
void CheckBoardMount(BoardReport& report, const MountFacts& board) {
  if (!board.passesLocks)
    report.mounts.push_back(
        {".", 0, "the board folder is on " + MountLockText(board) + LocksStayHere});
}

// The database's folder, when it is on another mount than the board folder.
void CheckDatabaseMount(BoardReport& report, const Settings& settings, const MountFacts& board) {
  const std::string database = FileRoutineName(settings.JokeDatabase);
  const MountFacts mount = FolderMount(SysFolderOf(database));
  if (!mount.passesLocks && mount.point != board.point)
    report.mounts.push_back({SettingsFileName, 2,
                             "the joke database " + Quoted(database) + " is on " +
                                 MountLockText(mount) + LocksStayHere});
}

}  // namespace

BoardReport CheckBoardFiles() {
  BoardReport report;
  Settings settings;
  std::string totalLine;
  const bool six = ReadSettingsAsTheyStand(report, settings, totalLine);
  if (report.error != 0) return report;
  const MountFacts board = FolderMount(".");
  CheckBoardMount(report, board);
  if (six) {
    CheckTextSettings(report, settings);
    CheckTotal(report, totalLine);
    CheckTemplate(report, settings);
    CheckOutput(report, settings);
    report.database = CheckDatabase(report, settings);
    if (report.database == DatabaseState::Readable) CheckDatabaseMount(report, settings, board);
    // In the order of the file's lines, as an editor goes through them.
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const BoardFinding& a, const BoardFinding& b) { return a.line < b.line; });
  }
  CheckLeftovers(report, six ? settings.OutputScreen : std::string());
  return report;
}
