// The command line: the six commands, their options and their help.
#include "grinjoke.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>

#include "board.h"
#include "boardcheck.h"
#include "check.h"
#include "doserror.h"
#include "filenames.h"
#include "fileutil.h"
#include "fortune.h"
#include "importsearch.h"
#include "jokeappend.h"
#include "jokedb.h"
#include "jokehash.h"
#include "jokeindex.h"
#include "linereader.h"
#include "mounts.h"
#include "pickcommand.h"
#include "rangefile.h"
#include "sysfile.h"
#include "textconv.h"
#include "writerlock.h"

namespace {

constexpr const char* Usage =
    "usage: GRINJOKE COMMAND [-d FILE] [OPTIONS] [ARGS]\n"
    "\n"
    "The joke database is the one GRINV101.CFG in this folder names, or FILE.\n"
    "\n"
    "  check [-b DIR]            report every problem of the board, FILE:LINE: problem\n"
    "  count [--save]            count the jokes; --save stores the total\n"
    "  add QUESTION ANSWER       append one joke\n"
    "  import FILE...            append the jokes of fortune or text files (- is stdin)\n"
    "  export [--utf8]           write the jokes as a fortune file\n"
    "  show [N]                  print joke N, or a random one\n"
    "  pick [MODE | --next]      the door's pick mode: random, cycle or daily\n"
    "\n"
    "GRINJOKE COMMAND --help tells more. Exit status: 0 done (check: no problems),\n"
    "1 problems found or nothing done, 2 usage error or a file that cannot be read.\n";

// The help of each command.
const std::map<std::string, std::string>& CommandHelp() {
  static const std::map<std::string, std::string> help = {
      {"check",
       "usage: GRINJOKE check [-b DIR | -d FILE]\n"
       "Without -d checks the whole board in this folder (or DIR) as the door uses it:\n"
       "GRINV101.CFG (six lines, a byte-order mark, blanks around names, placeholders, a\n"
       "blank first line, names longer than GRINCONF's fields), the template, the output\n"
       "screen's folder and its companion .TXT, the temporary files a killed writer left,\n"
       "then the database. In the database it reports blank lines, an odd number of lines,\n"
       "lines over 74 characters, control characters, lone CRs, a missing line end after\n"
       "the last line, UTF-8 text, repeated jokes and a stored total that differs from the\n"
       "count. One problem per line as FILE:LINE: problem, saying what the door does and\n"
       "how to mend it; then one summary line with each file's count. Exit status 0 when\n"
       "there are none.\n"},
      {"count",
       "usage: GRINJOKE count [-d FILE] [--save]\n"
       "Prints the number of jokes (the lines divided by two, a last line without a line end\n"
       "counted), as GRINCONF's item 6 counts them. --save stores it as the total in\n"
       "GRINV101.CFG, which must name this database; the other settings stay as they are.\n"},
      {"add",
       "usage: GRINJOKE add [-d FILE] QUESTION ANSWER\n"
       "Appends one joke, converted to code page 437 (UTF-8 or CP437 in). Refuses a part\n"
       "that is empty, longer than 74 characters or has no CP437 form. Updates the total\n"
       "in GRINV101.CFG when it names this database.\n"},
      {"import",
       "usage: GRINJOKE import [-d FILE] [--dry-run] [--list] [--any-pair] [--question PREFIX]\n"
       "                       [--answer PREFIX] [--encoding NAME] FILE...\n"
       "Appends the jokes of fortune files (records parted by % lines) and of plain text\n"
       "files (pairs of lines, or two-line paragraphs); - reads standard input. Questions\n"
       "start with Q:, F: or P:, answers with A: or R: (English Q:/A:,\n"
       "German F:/A:, French Q:/R:, Spanish P:/R:); --question and --answer name other\n"
       "prefixes instead (Frage: or Antwort:). Two lines without prefixes are a joke when\n"
       "the first asks (ends in '?') and the second is no author's line (-- Name);\n"
       "--any-pair takes any two lines.\n"
       "The input is read as UTF-8; one that is not is refused unless --encoding names\n"
       "it: latin1 (iso-8859-1), cp1252 (windows-1252), cp437 or utf-8. Records that make\n"
       "no joke that fits, and jokes already there, are listed as FILE:LINE: skipped:\n"
       "reason. --list also lists each joke taken. --dry-run writes nothing.\n"},
      {"export",
       "usage: GRINJOKE export [-d FILE] [--utf8]\n"
       "Writes every joke as question, answer and a % line: a fortune file for strfile.\n"
       "--utf8 converts from code page 437. Control characters are written as '?' (raw) or\n"
       "as their CP437 pictures (--utf8).\n"},
      {"show",
       "usage: GRINJOKE show [-d FILE] [N]\n"
       "Prints joke N, or a random one, as two lines in the terminal's encoding: UTF-8 in a\n"
       "UTF-8 locale, else code page 437 bytes; control characters never reach the\n"
       "terminal (pictures in UTF-8, '?' otherwise).\n"},
      {"pick",
       "usage: GRINJOKE pick [cycle | daily | random | --next]\n"
       "Prints the door's pick mode, or sets it for this board folder. random (the default)\n"
       "draws a joke on every run; cycle shows every joke once, in a shuffled order, before\n"
       "any comes back; daily shows one joke all day, the next of such an order each day.\n"
       "The mode is kept in GRINPICK.DAT beside GRINV101.CFG and shared by every node.\n"
       "--next prints the joke the door would show next, without taking it.\n"},
  };
  return help;
}

// The most an import reads from one input, file or stream: a collection of some 200 000
// jokes, held whole until they are written in one go; a stream has no size to judge by, so
// an endless one (yes(1), /dev/zero behind a pipe) ends here.
constexpr uint64_t ImportInputLimit = StreamReadLimit;

// A command line taken apart.
struct Options {
  std::string database;
  std::string boardFolder;  // check: the board's folder
  bool save = false, dryRun = false, list = false, utf8 = false, help = false, next = false;
  RecordRules rules;  // import: the prefixes and the encoding
  std::vector<std::string> arguments;
};

// Takes the value of an option of import that names prefixes or the encoding. 0, or
// ExitUsage after a message.
int ImportRule(const std::string& option, const std::string& value, RecordRules& rules) {
  if (option == "--encoding") {
    if (TextEncodingNamed(value, rules.encoding)) return 0;
    Complain("import: unknown encoding " + Shown(value) +
             " (utf-8, latin1, iso-8859-1, cp1252, cp437)");
    return ExitUsage;
  }
  if (value.empty()) {
    Complain("import: " + option + " needs a PREFIX that is not empty");
    return ExitUsage;
  }
  (option == "--question" ? rules.questionPrefixes : rules.answerPrefixes) = {value};
  return 0;
}

// Takes the options a command allows out of its arguments. 0, or ExitUsage after a message.
int ParseOptions(const std::string& command, const std::vector<std::string>& words,
                 Options& options) {
  bool optionsEnd = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnd || word == "-" || word.empty() || word[0] != '-') {
      options.arguments.push_back(word);
    } else if (word == "--") {
      optionsEnd = true;
    } else if (word == "--help" || word == "-h") {
      options.help = true;
    } else if (word == "-d") {
      if (i + 1 == words.size()) {
        Complain(command + ": -d needs a FILE");
        return ExitUsage;
      }
      options.database = words[++i];
    } else if (word == "-b" && command == "check") {
      if (i + 1 == words.size()) {
        Complain(command + ": -b needs a DIR");
        return ExitUsage;
      }
      options.boardFolder = words[++i];
    } else if (word == "--save" && command == "count") {
      options.save = true;
    } else if (word == "--dry-run" && command == "import") {
      options.dryRun = true;
    } else if (word == "--list" && command == "import") {
      options.list = true;
    } else if (word == "--any-pair" && command == "import") {
      options.rules.anyPair = true;
    } else if ((word == "--question" || word == "--answer" || word == "--encoding") &&
               command == "import") {
      if (i + 1 == words.size()) {
        Complain(command + ": " + word + " needs a value (GRINJOKE import --help)");
        return ExitUsage;
      }
      if (const int status = ImportRule(word, words[++i], options.rules); status != 0)
        return status;
    } else if (word == "--utf8" && command == "export") {
      options.utf8 = true;
    } else if (word == "--next" && command == "pick") {
      options.next = true;
    } else {
      Complain(command + ": unknown option " + Shown(word) + " (GRINJOKE " + command + " --help)");
      return ExitUsage;
    }
  }
  return 0;
}

std::string Counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What a writer says about the total after its jokes went in: the line for standard output,
// or why no total was stored.
struct TotalNote {
  std::string stored, problem;
};

// The total a writer stores in GRINV101.CFG: its settings lock taken before the database's
// (never waited for while the database's is held), the count made under the database's
// lock, and the total saved once that lock is given back, still under the settings lock, so
// no other writer's total comes between.
class TotalUpdate {
 public:
  // Takes the settings lock when GRINV101.CFG names the database.
  explicit TotalUpdate(const Board& board) : board_(board) {
    if (!SettingsNameDatabase(board)) return;
    wanted_ = true;
    error_ = change_.Hold(SettingsFileName);
  }
  // Counts the database: run while its lock is held (index: the database's index is then
  // written anew), so the count covers whole jokes only. 0, or the exit status after
  // CountJokes' message.
  int Count(bool index) {
    if (!wanted_ || error_ != DosOk) return 0;
    const int status = CountJokes(board_.database, jokes_, index);
    counted_ = status == 0;
    return status;
  }
  // After an append under the database's lock: the lines its index knows when the append
  // extended one that fitted (fitted), else a count, which writes the index anew. The
  // index is kept up whether or not a total is stored.
  void CountAfter(const JokeList& jokes, JokeIndex* fitted) {
    uint64_t lines = 0;
    if (fitted != nullptr && ExtendJokeIndex(board_.database, *fitted, jokes, lines)) {
      jokes_ = JokesForLines(lines);
      counted_ = true;
      return;
    }
    Count(true);
  }
  uint64_t jokes() const { return jokes_; }
  // Stores the total counted: the line for standard output, or why no total was stored.
  TotalNote Store() {
    if (!wanted_) return {};
    if (error_ == DosOk && !counted_) {
      return {"", std::string(SettingsFileName) + ": total not saved (GRINJOKE count --save)"};
    }
    if (error_ == DosOk) {
      change_.settings.TotalJokes = TotalJokesFor(jokes_);
      error_ = change_.Save();
    }
    if (error_ != DosOk) {
      return {"", std::string(SettingsFileName) + ": total not saved: " + RefusedBy() +
                      DosErrorText(error_)};
    }
    return {std::string(SettingsFileName) + ": total " + std::to_string(jokes_) + "\n", ""};
  }
  // The file that refused, when it is not GRINV101.CFG itself (its lock file).
  std::string RefusedBy() const {
    const std::string& file = change_.refused();
    return file.empty() || file == SettingsFileName ? "" : Shown(file) + ": ";
  }
  int error() const { return error_; }

 private:
  const Board& board_;
  SettingsChange change_;
  bool wanted_ = false;
  int error_ = DosOk;
  bool counted_ = false;
  uint64_t jokes_ = 0;
};

// One warning line when the database, or GRINV101.CFG whose total is saved, is on a mount
// whose locks stay on this machine: writers on other machines are not kept apart there.
void WarnOfLocalLocks(const Board& board, bool savesTotal) {
  const std::string folder = SysFolderOf(FileRoutineName(board.database));
  const MountFacts database = FolderMount(folder);
  const MountFacts settings = savesTotal && folder != "." ? FolderMount(".") : MountFacts{};
  const bool onDatabase = !database.passesLocks;
  if (!onDatabase && settings.passesLocks) return;
  Complain("warning: " + (onDatabase ? board.name : std::string(SettingsFileName)) + " is on " +
           MountLockText(onDatabase ? database : settings) +
           ": write the jokes and the settings from one machine only");
}

// What a failed write of the database says after the failure's words.
std::string LeftOverText(const AppendResult& result) {
  switch (result.left) {
    case LeftOver::AfterOthers:
      return "; part of it stays at the end, after which another program wrote: see GRINJOKE "
             "check";
    case LeftOver::Refused:
      return "; part of it stays at the end: the file system refused to take it back, and the "
             "next writer takes it back";
    case LeftOver::Nothing:
      break;
  }
  return "";
}

// Appends the jokes under the database's lock and updates the total. The jokes are in the
// file, and on the disk, when it gives ExitSuccess; a total that could not be stored is said
// but is no failure of the write (a script that retried would add the jokes twice).
int WriteJokes(const Board& board, const JokeList& jokes, const std::string& done,
               const char* failed) {
  WarnOfLocalLocks(board, SettingsNameDatabase(board));
  // The index is read before any lock is taken; the append finds out whether it still fits.
  JokeIndex index;
  const bool fitted = ReadJokeIndex(board.database, index, false) == IndexState::Fits;
  TotalUpdate total(board);
  const AppendResult result = AppendJokes(
      board.database, jokes, [&] { total.CountAfter(jokes, fitted ? &index : nullptr); }, true);
  if (result.binary) {
    Complain(board.name + ": looks binary (a NUL byte), not a joke database");
    return ExitUsage;
  }
  if (result.error != DosOk) {
    const std::string file = result.record ? Shown(AppendRecordName(board.database)) : board.name;
    Complain(file + ": " + failed + ": " + DosErrorText(result.error) + LeftOverText(result));
    return ExitProblems;
  }
  const TotalNote note = total.Store();
  Emit(board.name + ": " + done + "\n" + note.stored);
  if (!note.problem.empty()) Complain(note.problem);
  return ExitSuccess;
}

// What the board check found before the database: the problems of GRINV101.CFG (whether it
// was looked at) and the temporary files left over.
struct BoardTally {
  bool settingsChecked = false;
  uint64_t settingsProblems = 0;
  uint64_t leftovers = 0;
  uint64_t mounts = 0;  // folders on a mount whose locks stay on this machine
};

// The summary's words for the temporary files left over; empty when there are none.
std::string LeftoversSummary(uint64_t leftovers) {
  if (leftovers == 0) return {};
  return "; " + Counted(leftovers, "temporary file", "temporary files") + " left over";
}

// The summary's words for the folders on a mount whose locks stay on this machine; empty
// when there are none.
std::string MountsSummary(uint64_t mounts) {
  if (mounts == 0) return {};
  return "; " + Counted(mounts, "folder", "folders") + " on a mount without locks";
}

// The end of the summary line: GRINV101.CFG's own count, the folders on a mount without
// locks and the leftovers, after the database's count.
std::string BoardSummary(const BoardTally& tally) {
  std::string summary;
  if (tally.settingsChecked) {
    summary += "; " + std::string(SettingsFileName) + ": " +
               Counted(tally.settingsProblems, "problem", "problems");
  }
  return summary + MountsSummary(tally.mounts) + LeftoversSummary(tally.leftovers);
}

// Checks the database; the board check's tally comes before it.
int Check(const Board& board, BoardTally tally = {}) {
  if (const int status = LookAtDatabase(board.database, false); status != 0) return status;
  const CheckReport report = CheckJokeDatabase(board.database);
  if (!report.failure.empty()) {
    Complain(board.name + ": " + report.failure);
    return ExitUsage;
  }
  if (report.changed) {
    Complain(board.name + ": changed while it was checked; check again");
    return ExitUsage;
  }
  if (report.error != 0) {
    Complain(board.name + ": " + DosErrorText(report.error));
    return ExitUsage;
  }
  for (const Finding& finding : report.listed)
    Emit(board.name + ":" + std::to_string(finding.line) + ": " + finding.text + "\n");
  if (report.listed.size() < report.problems)
    Emit(board.name + ": only the first " + std::to_string(report.listed.size()) +
         " problems are listed\n");
  if (!report.duplicatesChecked)
    Emit(board.name + ": too many jokes to look for repeats; they were not checked\n");
  // An index that no longer fits costs the door its shortcut, never a wrong joke; it is
  // counted with the database's problems.
  uint64_t problems = report.problems;
  JokeIndex index;
  if (ReadJokeIndex(board.database, index, true) == IndexState::Stale) {
    Emit(Shown(JokeIndexName(board.database)) + ": index that no longer fits " + board.name +
         ": the door reads the database from its start; GRINJOKE count --save writes it anew\n");
    ++problems;
  }
  // A record of an append under way while no writer holds the database's lock: its writer
  // died part-way.
  const std::string record = AppendRecordName(board.database);
  int64_t start = 0, end = 0;
  WriterLock probe;
  if (RecordedAppend(record, start, end) &&
      probe.Hold(board.database, LockOpen::Existing, 0) != DosLockViolation) {
    Emit(Shown(record) + ": a writer died while it appended to " + board.name + " from byte " +
         std::to_string(start) +
         ": the next GRINJOKE add or count --save keeps its jokes if "
         "they are whole, else takes them back\n");
    ++problems;
  }
  if (SettingsNameDatabase(board)) {
    tally.settingsChecked = true;
    const std::string problem = TotalProblem(board.settings.TotalJokes, report.jokes);
    if (!problem.empty()) {
      Emit(std::string(SettingsFileName) + ":5: " + problem + "\n");
      ++tally.settingsProblems;
    }
  }
  Emit(board.name + ": " + Counted(report.jokes, "joke", "jokes") + ", " +
       Counted(problems, "problem", "problems") + BoardSummary(tally) + "\n");
  return problems + tally.settingsProblems + tally.leftovers + tally.mounts == 0 ? ExitSuccess
                                                                                 : ExitProblems;
}

// Counts and stores the total; the count and the save are one step for the writers: the
// settings lock is taken first, the count made under the database's lock and the total saved
// after it.
int CountAndSave(const Board& board) {
  TotalUpdate total(board);
  if (total.error() != DosOk) {
    Complain(std::string(SettingsFileName) + ": total not saved: " + total.RefusedBy() +
             DosErrorText(total.error()));
    return ExitProblems;
  }
  int status = ExitSuccess;
  int error = WhileDatabaseLocked(board.database, [&] {
    status = total.Count(true);
    return DosOk;
  });
  // A database this user may only read: nobody with the same rights appends to it.
  if (error == DosAccessDenied) {
    status = total.Count(false);
    error = DosOk;
  }
  if (error != DosOk) {
    Complain(board.name + ": total not saved: " + DosErrorText(error));
    return ExitProblems;
  }
  if (status != 0) return status;
  Emit(std::to_string(total.jokes()) + "\n");
  const TotalNote note = total.Store();
  if (note.problem.empty()) return ExitSuccess;
  Complain(note.problem);
  return ExitProblems;
}

int Count(const Board& board, bool save) {
  if (const int status = LookAtDatabase(board.database, false); status != 0) return status;
  if (!save) {
    uint64_t jokes = 0;
    if (const int status = CountJokes(board.database, jokes); status != 0) return status;
    Emit(std::to_string(jokes) + "\n");
    return ExitSuccess;
  }
  if (!SettingsNameDatabase(board)) {
    Complain(board.haveSettings ? "GRINV101.CFG names " + Shown(board.settings.JokeDatabase) +
                                      ", not " + board.name + ": total not saved"
             : !board.settingsProblem.empty() ? std::string(SettingsFileName) + ": " +
                                                    board.settingsProblem + ": total not saved"
                                              : "no GRINV101.CFG in this folder: total not saved");
    return ExitProblems;
  }
  WarnOfLocalLocks(board, true);
  // The database's lock keeps appends out between the count and the save, so the total is
  // never one that a later append has already passed.
  return CountAndSave(board);
}

// A part typed on the command line as it goes into the database; false after a message.
bool TypedPart(const char* name, const std::string& typed, std::string& part) {
  // Conversion comes first so that the length below is measured in code page 437 bytes, one per
  // character: an e with an acute accent is two bytes in UTF-8 but counts as one here.
  const Converted converted = ToCp437(typed);
  if (!converted.ok) {
    Complain(std::string(name) + ": " + converted.reason);
    return false;
  }
  part = CollapseBlanks(converted.text);
  if (part.empty()) {
    Complain(std::string(name) + " is empty");
    return false;
  }
  // Measured after the blanks are collapsed, so it applies to the text as it will be stored. A
  // part of exactly LongestShownLine characters passes.
  if (part.size() > LongestShownLine) {
    Complain(std::string(name) + " has " + std::to_string(part.size()) +
             " characters; the status screen shows " + std::to_string(LongestShownLine));
    return false;
  }
  return true;
}

int Add(const Board& board, const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    Complain("add needs a QUESTION and an ANSWER (GRINJOKE add --help)");
    return ExitUsage;
  }
  std::string question, answer;
  if (!TypedPart("question", arguments[0], question) || !TypedPart("answer", arguments[1], answer))
    return ExitProblems;
  // The database is judged under its lock, where no other writer's append is half done.
  if (const int status = LookAtDatabase(board.database, true, false); status != 0) return status;
  return WriteJokes(board, {{question, answer}}, "1 joke added", "joke not added");
}

// What became of one record of the inputs, said in the inputs' order once the database has
// been searched: passed over (reason), the same as an earlier record (repeats), or a joke
// to add unless the database has it (candidate).
struct Outcome {
  int source;
  uint64_t line;
  std::string reason;           // not empty: skipped for it
  size_t candidate = SIZE_MAX;  // the joke among the candidates
  size_t repeats = SIZE_MAX;    // the earlier outcome whose joke it repeats
};

// The import: the records read so far. The inputs' jokes are found among themselves by
// their keyed hashes, and one is only a repeat when its text is the same; the database's
// are found by the check's pass over it (FindJokesInDatabase).
struct Import {
  RecordRules rules;
  std::vector<std::string> sources;
  std::unordered_multimap<uint64_t, size_t> seen;  // key: the outcome of its first record
  JokeList candidates;
  std::vector<Outcome> outcomes;
};

void TakeRecord(Import& import, int source, uint64_t line, const std::vector<std::string>& lines,
                const std::vector<uint64_t>& wholeLengths) {
  const RecordJoke joke = JokeFromRecord(lines, import.rules, wholeLengths);
  Outcome outcome{source, line, joke.ok ? "" : joke.reason};
  if (joke.ok) {
    const uint64_t key = JokeKey(HashLine(joke.question), HashLine(joke.answer));
    const auto [from, to] = import.seen.equal_range(key);
    const auto first = std::find_if(from, to, [&](const auto& seen) {
      return import.candidates[import.outcomes[seen.second].candidate] ==
             std::make_pair(joke.question, joke.answer);
    });
    if (first != to) {
      outcome.repeats = first->second;
    } else {
      import.seen.emplace(key, import.outcomes.size());
      outcome.candidate = import.candidates.size();
      import.candidates.emplace_back(joke.question, joke.answer);
    }
  }
  import.outcomes.push_back(std::move(outcome));
}

// Says what became of every record, in order, and gives the jokes to add: the candidates
// that the database (whose first joke of each candidate's text is known) does not hold.
JokeList Settle(const Import& import, const std::vector<uint64_t>& inDatabase, bool list,
                uint64_t& skipped, uint64_t& unusable) {
  JokeList jokes;
  for (const Outcome& outcome : import.outcomes) {
    const Outcome& first = outcome.repeats == SIZE_MAX ? outcome : import.outcomes[outcome.repeats];
    const uint64_t joke = first.candidate == SIZE_MAX ? 0 : inDatabase[first.candidate];
    std::string reason = outcome.reason;
    if (joke != 0) {
      reason = "already in the database (joke " + std::to_string(joke) + ")";
    } else if (outcome.repeats != SIZE_MAX) {
      reason = "repeats the joke of " + import.sources[static_cast<size_t>(first.source)] + ":" +
               std::to_string(first.line);
    }
    const std::string place = Shown(import.sources[static_cast<size_t>(outcome.source)]) + ":" +
                              std::to_string(outcome.line);
    if (reason.empty()) {
      jokes.push_back(import.candidates[outcome.candidate]);
      // Listed as the terminal shows its text.
      if (list)
        Emit(place + ": joke: " + ShownCp437(jokes.back().first) + " / " +
             ShownCp437(jokes.back().second) + "\n");
      continue;
    }
    ++skipped;
    if (!outcome.reason.empty()) ++unusable;
    Emit(place + ": skipped: " + Shown(reason) + "\n");
  }
  return jokes;
}

// Opens one input for the import: standard input for "-", else a regular file or a pipe
// named on purpose (<(...) in a shell). 0, or the exit status after a message.
int OpenInput(const std::string& path, LineReader& reader, FileStamp& before) {
  if (path == "-") {
    reader.OpenStream(SysStandardInput());
    return 0;
  }
  const std::string name = Shown(path);
  // The file routines take the first 79 bytes of a name, as the board programs do.
  if (FileRoutineCutsName(path)) {
    Complain(name + ": a name longer than 79 bytes; give a shorter one (a link)");
    return ExitUsage;
  }
  if (!reader.Open(path)) {
    Complain(name + ": " + OpenFailureText(path, reader.error()));
    return ExitUsage;
  }
  if (!StampFile(path, before)) {
    Complain(name + ": " + OpenFailureText(path, DosAccessDenied));
    return ExitUsage;
  }
  // Judged before a byte is read: a file of many gigabytes (or a sparse one, all NULs) is
  // refused at once.
  if (before.regular && before.size > ImportInputLimit) {
    Complain(name + ": " + std::to_string(before.size) + " bytes, more than the " +
             std::to_string(ImportInputLimit >> 20) +
             " MiB an import reads from one input; split it into smaller files: nothing "
             "imported");
    return ExitUsage;
  }
  return 0;
}

// How one input's reading ended short of its end.
enum class InputStop { None, Binary, NotUtf8 };

// The input's lines the line reader cut, and their lengths in bytes.
using CutLines = std::map<uint64_t, uint64_t>;

// One input as the import reads it: its lines, the ones the reader cut, and what stopped
// the reading.
struct InputReading {
  InputReading(LineReader& from, bool onlyUtf8) : reader(from), utf8Only(onlyUtf8) {}
  LineReader& reader;
  bool utf8Only;  // no encoding was named: a line that is not UTF-8 stops the reading
  uint64_t lineNumber = 0;
  bool lineEnded = true;  // the last line read had its line end
  InputStop stop = InputStop::None;
  size_t notUtf8 = 0;  // where the line that is not UTF-8 stops being it, and that byte
  uint8_t notUtf8Byte = 0;
  CutLines cut;

  // The next line; false at the end, or where the reading stops.
  bool Next(std::string& line) {
    const uint64_t start = reader.Position();
    if (stop != InputStop::None || !reader.ReadLine(line)) return false;
    ++lineNumber;
    lineEnded = reader.Position() > start + reader.lineLength();
    if (line.find('\0') != std::string::npos) {
      stop = InputStop::Binary;
    } else if (reader.lineLength() > line.size()) {
      cut.emplace(lineNumber, reader.lineLength());
    } else if (utf8Only && (notUtf8 = NotUtf8At(line)) != std::string::npos) {
      stop = InputStop::NotUtf8;
      notUtf8Byte = static_cast<uint8_t>(line[notUtf8]);
    }
    return stop == InputStop::None;
  }
  // True once the reading stopped short: no record is taken any more.
  bool Stopped() const { return stop != InputStop::None || reader.sawNul(); }
};

// The lengths of a record's lines in the file where one of them was cut; empty when none
// was. The record's lines are the lines from first on, one after the other.
std::vector<uint64_t> WholeLengths(CutLines& cut, uint64_t first,
                                   const std::vector<std::string>& lines) {
  std::vector<uint64_t> lengths;
  const auto end = cut.lower_bound(first + lines.size());
  if (cut.lower_bound(first) != end) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto whole = cut.find(first + i);
      lengths.push_back(whole == cut.end() ? lines[i].size() : whole->second);
    }
  }
  cut.erase(cut.begin(), end);
  return lengths;
}

// Says why an input's reading stopped short: ExitUsage after the message, or 0.
int ReportStop(const std::string& name, const InputReading& reading) {
  if (reading.stop == InputStop::Binary || reading.reader.sawNul()) {
    // A stream ends at its NUL byte: the line it stands on is the one read last, or the
    // next one when that had its line end.
    const bool next = reading.stop != InputStop::Binary && reading.lineEnded;
    Complain(name + ":" + std::to_string(reading.lineNumber + (next ? 1 : 0)) +
             ": a NUL byte: binary, nothing imported");
    return ExitUsage;
  }
  if (reading.stop == InputStop::NotUtf8) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(reading.notUtf8Byte));
    Complain(name + ":" + std::to_string(reading.lineNumber) + ": not UTF-8 (byte " + byte +
             " at column " + std::to_string(reading.notUtf8 + 1) +
             "): name its encoding with --encoding latin1 (ISO-8859-1), cp1252 (Windows) or "
             "cp437 (DOS, a GrInBoX database): nothing imported");
    return ExitUsage;
  }
  if (reading.reader.overLimit()) {
    Complain(name + ": more than " + std::to_string(ImportInputLimit >> 20) +
             " MiB from a stream; an import reads no more from one input: nothing imported");
    return ExitUsage;
  }
  return 0;
}

// Reads one input's records into the import. 0, or the exit status after a message.
int ReadInput(Import& import, int source) {
  const std::string& path = import.sources[static_cast<size_t>(source)];
  const std::string name = path == "-" ? "standard input" : Shown(path);
  LineScan scan;
  scan.streams = true;
  scan.streamLimit = ImportInputLimit;
  LineReader reader(scan);
  FileStamp before, after;
  if (const int status = OpenInput(path, reader, before); status != 0) return status;
  InputReading reading(reader, import.rules.encoding == TextEncoding::Unnamed);
  auto take = [&](uint64_t first, const std::vector<std::string>& lines) {
    if (reading.Stopped()) return;
    TakeRecord(import, source, first, lines, WholeLengths(reading.cut, first, lines));
  };
  ReadRecords([&reading](std::string& line) { return reading.Next(line); }, take);
  if (reader.error() != 0) {
    Complain(name + ": " + DosErrorText(reader.error()));
    return ExitUsage;
  }
  if (const int status = ReportStop(name, reading); status != 0) return status;
  if (before.regular && (!StampFile(path, after) || !(before == after))) {
    Complain(name + ": changed while it was read; nothing imported");
    return ExitUsage;
  }
  return 0;
}

int ImportFiles(const Board& board, const Options& options) {
  if (options.arguments.empty()) {
    Complain("import needs at least one FILE (GRINJOKE import --help)");
    return ExitUsage;
  }
  if (const int status = LookAtDatabase(board.database, true, false); status != 0) return status;
  Import import;
  import.rules = options.rules;
  import.sources = options.arguments;
  for (size_t source = 0; source < import.sources.size(); ++source)
    if (const int status = ReadInput(import, static_cast<int>(source)); status != 0) return status;
  std::vector<uint64_t> inDatabase(import.candidates.size(), 0);
  if (FileExists(board.database) && !import.candidates.empty()) {
    if (const int error = FindJokesInDatabase(board.database, import.candidates, inDatabase);
        error != DosOk) {
      Complain(board.name + ": " + DosErrorText(error));
      return ExitUsage;
    }
  }
  uint64_t skipped = 0, unusable = 0;
  const JokeList jokes = Settle(import, inDatabase, options.list, skipped, unusable);
  const std::string summary = Counted(jokes.size(), "joke", "jokes") +
                              (options.dryRun ? " to add, " : " added, ") +
                              std::to_string(skipped) + " skipped";
  if (options.dryRun || jokes.empty()) {
    Emit(board.name + ": " + summary + (options.dryRun ? " (dry run: nothing written)\n" : "\n"));
    return jokes.empty() && unusable > 0 ? ExitProblems : ExitSuccess;
  }
  return WriteJokes(board, jokes, summary, "nothing imported");
}

int Export(const Board& board, bool utf8) {
  if (const int status = LookAtDatabase(board.database, false); status != 0) return status;
  LineReader reader;
  if (!reader.Open(board.database)) {
    Complain(board.name + ": " + DosErrorText(reader.error()));
    return ExitUsage;
  }
  std::string question, answer, block;
  while (reader.ReadLine(question) && reader.ReadLine(answer)) {
    block.append(ForTerminal(question, utf8)).append("\n");
    block.append(ForTerminal(answer, utf8)).append("\n%\n");
    // Whole jokes are gathered and put out in large blocks, so memory stays small however long the
    // database is.
    if (block.size() >= LineReaderBlockSize) {
      Emit(block);
      block.clear();
    }
  }
  // Puts out the rest, also after a read error: the jokes read up to then are written, and the
  // status tells that the export is incomplete.
  Emit(block);
  if (reader.error() != 0) {
    Complain(board.name + ": " + DosErrorText(reader.error()));
    return ExitUsage;
  }
  return ExitSuccess;
}

// A joke number typed on the command line; 0 when it is none.
uint64_t JokeNumber(const std::string& text) {
  // Eighteen digits stay below 2^63, so stoull cannot overflow and the cast to int64_t in Show
  // stays positive. A typed "0" also gives 0 and is refused like a word; "007" is joke 7.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stoull(text);
}

int Show(const Board& board, const std::vector<std::string>& arguments) {
  if (arguments.size() > 1 || (arguments.size() == 1 && JokeNumber(arguments[0]) == 0)) {
    Complain("show takes one joke number, 1 or more (GRINJOKE show --help)");
    return ExitUsage;
  }
  if (const int status = LookAtDatabase(board.database, false); status != 0) return status;
  uint64_t jokes = 0;
  if (const int status = CountJokes(board.database, jokes); status != 0) return status;
  // 0 stands for a random joke from here on; a typed 0 was refused above.
  uint64_t n = arguments.empty() ? 0 : JokeNumber(arguments[0]);
  // An empty database must stop here, since the draw below needs a range from 1 to at least 1.
  // Asking for joke 12 of 10 gives "no joke 12: it holds 10 jokes".
  if (jokes == 0 || n > jokes) {
    Complain(board.name + ": no joke " + (n > 0 ? std::to_string(n) + ": " : "to show: ") +
             "it holds " + Counted(jokes, "joke", "jokes"));
    return ExitProblems;
  }
  if (n == 0) {
    std::random_device seed;
    // Two 32-bit draws fill the upper and lower half of the 64-bit seed.
    std::mt19937_64 generator((uint64_t{seed()} << 32) ^ seed());
    n = std::uniform_int_distribution<uint64_t>(1, jokes)(generator);
  }
  std::string question, answer;
  if (!PickJoke(board.database, static_cast<int64_t>(n), question, answer)) {
    Complain(board.name + ": joke " + std::to_string(n) + " cannot be read");
    return ExitUsage;
  }
  const bool utf8 = LocaleIsUtf8();
  Emit(ForTerminal(question, utf8) + "\n" + ForTerminal(answer, utf8) + "\n");
  return ExitSuccess;
}

// A finding of the board check as a line: FILE:LINE: problem, or FILE: problem for a file
// as a whole.
std::string FindingLine(const BoardFinding& finding) {
  const std::string at = finding.line > 0 ? ":" + std::to_string(finding.line) : "";
  return finding.file + at + ": " + finding.text + "\n";
}

// The whole board: its files as the door uses them, then its database as check -d does.
int CheckBoard() {
  if (ProbeFile(SettingsFileName) == FileState::Missing) {
    Complain(
        "no GRINV101.CFG in this folder: the door stops with error 1; run GRINCONF here, "
        "or check a database alone with -d FILE");
    return ExitUsage;
  }
  const BoardReport report = CheckBoardFiles();
  if (report.error != 0) {
    Complain(std::string(SettingsFileName) + ": " +
             OpenFailureText(SettingsFileName, report.error));
    return ExitUsage;
  }
  for (const BoardFinding& finding : report.mounts) Emit(FindingLine(finding));
  for (const BoardFinding& finding : report.findings) Emit(FindingLine(finding));
  for (const BoardFinding& finding : report.leftovers) Emit(FindingLine(finding));
  const BoardTally tally{true, report.findings.size(), report.leftovers.size(),
                         report.mounts.size()};
  if (report.database != DatabaseState::Readable) {
    Emit(std::string(SettingsFileName) + ": " +
         Counted(tally.settingsProblems, "problem", "problems") +
         "; the joke database was not checked" + MountsSummary(tally.mounts) +
         LeftoversSummary(tally.leftovers) + "\n");
    if (report.database == DatabaseState::Unreadable) return ExitUsage;
    return tally.settingsProblems + tally.leftovers + tally.mounts == 0 ? ExitSuccess
                                                                        : ExitProblems;
  }
  Board board;
  if (const int status = FindBoard("", board); status != 0) return status;
  return Check(board, tally);
}

int RunCommand(const std::string& command, const Options& options) {
  // The pick mode belongs to the board folder, not to a database.
  if (command == "pick" && !options.database.empty()) {
    Complain("pick takes no -d: the mode is the board folder's, for the database it names");
    return ExitUsage;
  }
  if (command == "pick") return PickCommand(options.arguments, options.next);
  if (command != "import" && command != "add" && command != "show" && !options.arguments.empty()) {
    Complain(command + " takes no arguments (GRINJOKE " + command + " --help)");
    return ExitUsage;
  }
  if (!options.boardFolder.empty() && chdir(options.boardFolder.c_str()) != 0) {
    Complain("-b " + Shown(options.boardFolder) + ": " +
             DosErrorText(DosErrorFromErrno(errno == ENOENT ? ENOTDIR : errno)));
    return ExitUsage;
  }
  if (command == "check" && options.database.empty()) return CheckBoard();
  Board board;
  if (const int status = FindBoard(options.database, board); status != 0) return status;
  if (command == "check") return Check(board);
  if (command == "count") return Count(board, options.save);
  if (command == "add") return Add(board, options.arguments);
  if (command == "import") return ImportFiles(board, options);
  if (command == "export") return Export(board, options.utf8);
  return Show(board, options.arguments);
}

}  // namespace

int RunGrinjoke(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    std::fputs(Usage, stderr);
    return ExitUsage;
  }
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") {
    Emit(Usage);
    return FinishOutput() ? ExitSuccess : ExitProblems;
  }
  const auto help = CommandHelp().find(command);
  if (help == CommandHelp().end()) {
    Complain("unknown command " + Shown(command) + " (GRINJOKE --help)");
    return ExitUsage;
  }
  Options options;
  int status = ParseOptions(command, {arguments.begin() + 1, arguments.end()}, options);
  if (status == 0 && options.help) {
    Emit(help->second);
  } else if (status == 0) {
    status = RunCommand(command, options);
  }
  if (!FinishOutput() && status == ExitSuccess) status = ExitProblems;
  return status;
}
