// The command line: the six commands, their options and their help.
#include "grinjoke.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>

#include "board.h"
#include "check.h"
#include "fileutil.h"
#include "fortune.h"
#include "jokeappend.h"
#include "jokedb.h"
#include "jokehash.h"
#include "linereader.h"
#include "pickcommand.h"
#include "rangefile.h"
#include "textconv.h"

namespace {

// Turns one command line into work on a joke database and an exit status. RunGrinjoke looks the
// first word up in the help table, ParseOptions sorts the rest into Options, and RunCommand finds
// the board and hands both to the command's function. Those functions return early with a status
// as soon as a step fails, so the checks stand before the writes. The import gathers the jokes of
// its inputs in one Import and appends them together at the end; add and import then share
// UpdateTotal to bring the stored total in line.
constexpr const char* Usage =
    "usage: GRINJOKE COMMAND [-d FILE] [OPTIONS] [ARGS]\n"
    "\n"
    "The joke database is the one GRINV101.CFG in this folder names, or FILE.\n"
    "\n"
    "  check                     report every problem, FILE:LINE: problem\n"
    "  count [--save]            count the jokes; --save stores the total\n"
    "  add QUESTION ANSWER       append one joke\n"
    "  import [--dry-run] FILE...  append the jokes of fortune or text files (- is stdin)\n"
    "  export [--utf8]           write the jokes as a fortune file\n"
    "  show [N]                  print joke N, or a random one\n"
    "  pick [MODE | --next]      the door's pick mode: random, cycle or daily\n"
    "\n"
    "GRINJOKE COMMAND --help tells more. Exit status: 0 done (check: no problems),\n"
    "1 problems found or nothing done, 2 usage error or a file that cannot be read.\n";

// The help of each command.
const std::map<std::string, std::string>& CommandHelp() {
  // Built on the first call and kept, so repeated calls give the same map; RunGrinjoke depends on
  // that when it compares a find from one call with the end of another. The keys also serve as the
  // list of known commands.
  static const std::map<std::string, std::string> help = {
      {"check",
       "usage: GRINJOKE check [-d FILE]\n"
       "Reports, one per line as FILE:LINE: problem, blank lines, an odd number of lines,\n"
       "lines over 74 characters, control characters, lone CRs, a missing line end after\n"
       "the last line, UTF-8 text, repeated jokes and a stored total in GRINV101.CFG that\n"
       "differs from the count; then one summary line. Exit status 0 when there are none.\n"},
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
       "usage: GRINJOKE import [-d FILE] [--dry-run] FILE...\n"
       "Appends the jokes of fortune files (records parted by % lines: Q: and A: lines, or\n"
       "two lines) and of plain text files (pairs of lines, or two-line paragraphs); - reads\n"
       "standard input. Records that make no joke that fits, and jokes already there, are\n"
       "listed as FILE:LINE: skipped: reason. --dry-run writes nothing.\n"},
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

// A command line taken apart.
struct Options {
  // Empty when no -d was given; RunCommand passes it on to FindBoard as it is.
  std::string database;
  bool save = false, dryRun = false, utf8 = false, help = false, next = false;
  std::vector<std::string> arguments;
};

// Takes the options a command allows out of its arguments. 0, or ExitUsage after a message.
int ParseOptions(const std::string& command, const std::vector<std::string>& words,
                 Options& options) {
  bool optionsEnd = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is an argument because import reads it as standard input, and the test for an
    // empty word must come before word[0] is looked at. After "--" even words with a dash are
    // arguments: add -- "-1 or 1?" "Both" gives two.
    if (optionsEnd || word == "-" || word.empty() || word[0] != '-') {
      options.arguments.push_back(word);
    } else if (word == "--") {
      optionsEnd = true;
    } else if (word == "--help" || word == "-h") {
      options.help = true;
    } else if (word == "-d") {
      // The word after -d is taken as the file whatever it looks like, and ++i below keeps the
      // loop from reading it again. With several -d the last one holds.
      if (i + 1 == words.size()) {
        Complain(command + ": -d needs a FILE");
        return ExitUsage;
      }
      options.database = words[++i];
    } else if (word == "--save" && command == "count") {
      options.save = true;
    } else if (word == "--dry-run" && command == "import") {
      options.dryRun = true;
    } else if (word == "--utf8" && command == "export") {
      options.utf8 = true;
    } else if (word == "--next" && command == "pick") {
      options.next = true;
    } else {
      Complain(command + ": unknown option " + word + " (GRINJOKE " + command + " --help)");
      return ExitUsage;
    }
  }
  return 0;
}

std::string Counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Counts the database again after a write and stores the total when GRINV101.CFG names it.
int UpdateTotal(const Board& board) {
  // Success, not a problem: a database the settings do not name has no stored total to bring up to
  // date.
  if (!SettingsNameDatabase(board)) return ExitSuccess;
  uint64_t jokes = 0;
  // The total is taken from the file as it now stands, not from the old total plus the jokes
  // added, so a stored total that was wrong before is put right too.
  if (const int status = CountJokes(board.database, jokes); status != 0) return status;
  if (const int error = SaveTotal(jokes); error != DosOk) {
    Complain(std::string(SettingsFileName) + ": total not saved: " + DosErrorText(error));
    // The jokes are already in the database at this point and stay there; the status only tells
    // that the total lags behind.
    return ExitProblems;
  }
  Emit(std::string(SettingsFileName) + ": total " + std::to_string(jokes) + "\n");
  return ExitSuccess;
}

int Check(const Board& board) {
  if (const int status = LookAtDatabase(board.database, false); status != 0) return status;
  const CheckReport report = CheckJokeDatabase(board.database);
  // Comes before the findings are printed, since line numbers and counts from a file that moved
  // under the check would describe neither its old nor its new state.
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
  // A copy, because a wrong stored total adds one problem that is not in the report. The
  // comparison with the listed findings must come before that: with 3 listed of 3 and a wrong
  // total, counting first would give 4 and claim that findings were left out.
  uint64_t problems = report.problems;
  if (report.listed.size() < problems)
    Emit(board.name + ": only the first " + std::to_string(report.listed.size()) +
         " problems are listed\n");
  // A note only: it does not add to the problems, so a database can pass with status 0 although
  // its repeats were not looked for.
  if (!report.duplicatesChecked)
    Emit(board.name + ": too many jokes to look for repeats; they were not checked\n");
  if (SettingsNameDatabase(board)) {
    const std::string problem = TotalProblem(board.settings.TotalJokes, report.jokes);
    if (!problem.empty()) {
      Emit(std::string(SettingsFileName) + ":5: " + problem + "\n");
      ++problems;
    }
  }
  Emit(board.name + ": " + Counted(report.jokes, "joke", "jokes") + ", " +
       Counted(problems, "problem", "problems") + "\n");
  return problems == 0 ? ExitSuccess : ExitProblems;
}

int Count(const Board& board, bool save) {
  if (const int status = LookAtDatabase(board.database, false); status != 0) return status;
  uint64_t jokes = 0;
  if (const int status = CountJokes(board.database, jokes); status != 0) return status;
  // Printed before any saving, so the count is shown even when the total cannot be stored and the
  // status is ExitProblems.
  Emit(std::to_string(jokes) + "\n");
  if (!save) return ExitSuccess;
  if (!SettingsNameDatabase(board)) {
    Complain(board.haveSettings ? "GRINV101.CFG names " + Shown(board.settings.JokeDatabase) +
                                      ", not " + board.name + ": total not saved"
                                : "no GRINV101.CFG in this folder: total not saved");
    return ExitProblems;
  }
  if (const int error = SaveTotal(jokes); error != DosOk) {
    Complain(std::string(SettingsFileName) + ": total not saved: " + DosErrorText(error));
    return ExitProblems;
  }
  return ExitSuccess;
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
  // Both parts must pass before the database is looked at, so a bad answer never leaves a question
  // behind. A bad question ends the test, and the answer is then not examined.
  if (!TypedPart("question", arguments[0], question) || !TypedPart("answer", arguments[1], answer))
    return ExitProblems;
  if (const int status = LookAtDatabase(board.database, true); status != 0) return status;
  if (const int error = AppendJoke(board.database, question, answer); error != DosOk) {
    Complain(board.name + ": joke not added: " + DosErrorText(error));
    return ExitProblems;
  }
  Emit(board.name + ": 1 joke added\n");
  return UpdateTotal(board);
}

// Where a joke was first seen: the database (source -1, line = joke number) or an input.
struct Origin {
  int source;
  // For an input this is the first line of the record, not the line of its question.
  uint64_t line;
};

// The import: what it has taken so far and what it has passed over.
struct Import {
  std::vector<std::string> sources;
  // Keyed by JokeKey of the two line hashes. Entries are only added with emplace, which leaves an
  // existing one alone, so each key keeps the place where it was seen first.
  std::unordered_map<uint64_t, Origin> seen;
  // In the order they were read; nothing here reaches the database until every input has been read
  // without an error.
  std::vector<std::pair<std::string, std::string>> jokes;
  // unusable counts the part of skipped that made no joke at all; repeats raise skipped alone.
  // ImportFiles needs the difference for its exit status.
  uint64_t skipped = 0, unusable = 0;
};

// Enters the jokes already in the database, so none is added twice. 0 or the exit status.
int SeeDatabase(const std::string& database, Import& import) {
  // A database that does not exist yet holds no jokes to repeat, so the import starts with an
  // empty table.
  if (!FileExists(database)) return 0;
  LineReader reader;
  if (!reader.Open(database)) {
    Complain(Shown(database) + ": " + DosErrorText(reader.error()));
    return ExitUsage;
  }
  std::string question, answer;
  // Reads two lines a turn and numbers jokes from 1, as show does. A last question without an
  // answer ends the loop and is not entered. When jokes 3 and 9 are the same, 3 is the number
  // later reported.
  for (uint64_t joke = 1; reader.ReadLine(question) && reader.ReadLine(answer); ++joke)
    import.seen.emplace(JokeKey(HashLine(question), HashLine(answer)), Origin{-1, joke});
  if (reader.error() != 0) {
    Complain(Shown(database) + ": " + DosErrorText(reader.error()));
    return ExitUsage;
  }
  return 0;
}

void Skip(Import& import, int source, uint64_t line, const std::string& reason, bool unusable) {
  ++import.skipped;
  if (unusable) ++import.unusable;
  Emit(Shown(import.sources[static_cast<size_t>(source)]) + ":" + std::to_string(line) +
       ": skipped: " + reason + "\n");
}

void TakeRecord(Import& import, int source, uint64_t line, const std::vector<std::string>& lines) {
  const RecordJoke joke = JokeFromRecord(lines);
  if (!joke.ok) return Skip(import, source, line, joke.reason, true);
  const uint64_t key = JokeKey(HashLine(joke.question), HashLine(joke.answer));
  // One emplace both looks the joke up and enters it, so later records, from this input or the
  // next, are held against it. This happens in a dry run too, which keeps its counts equal to
  // those of a real import.
  const auto [at, added] = import.seen.emplace(key, Origin{source, line});
  if (!added) {
    const Origin& first = at->second;
    return Skip(import, source, line,
                first.source < 0
                    ? "already in the database (joke " + std::to_string(first.line) + ")"
                    : "repeats the joke of " + import.sources[static_cast<size_t>(first.source)] +
                          ":" + std::to_string(first.line),
                false);
  }
  import.jokes.emplace_back(joke.question, joke.answer);
}

// Lines of standard input, read in large blocks.
class StandardInputLines {
 public:
  bool operator()(std::string& line) {
    line.clear();
    for (;;) {
      // The block is refilled only when used up. A line that crosses the edge of a block is put
      // together in the caller's string, which is why that is cleared once, before the loop.
      if (at_ == have_) {
        have_ = std::fread(block_, 1, sizeof block_, stdin);
        at_ = 0;
        // fread gives 0 at the end and on an error alike; the caller tells them apart with
        // failed() afterwards. pending_ makes an unfinished last line count once: "a\nb" gives
        // "a", then "b", then false.
        if (have_ == 0) {
          const bool last = pending_;  // a last line without a line end
          pending_ = false;
          return last;
        }
      }
      // Set while a line is begun and cleared at its newline, so input ending in a newline gives
      // no extra empty line at the end.
      pending_ = true;
      const char* begin = block_ + at_;
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', have_ - at_));
      if (newline == nullptr) {
        line.append(begin, have_ - at_);
        at_ = have_;
        continue;
      }
      line.append(begin, static_cast<size_t>(newline - begin));
      at_ += static_cast<size_t>(newline - begin) + 1;
      pending_ = false;
      // Looks at the assembled line, so a CR is removed even when its LF came in the next block.
      // Only one CR goes, and a last line without a newline keeps its own.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
  bool failed() const { return std::ferror(stdin) != 0; }

 private:
  char block_[64 * 1024];
  size_t at_ = 0, have_ = 0;
  bool pending_ = false;
};

// Reads one input's records into the import. 0, or the exit status after a message.
int ReadInput(Import& import, int source) {
  const std::string& path = import.sources[static_cast<size_t>(source)];
  const std::string name = Shown(path);
  uint64_t lineNumber = 0;
  // Shared by the two functions below: watch sets it at the first NUL byte and ends the input
  // there, and take then drops the record that ReadRecords may still hand over.
  bool binary = false;
  auto take = [&](uint64_t line, const std::vector<std::string>& lines) {
    if (!binary) TakeRecord(import, source, line, lines);
  };
  auto watch = [&](const NextLine& next) {
    // next is copied because the returned function is called after watch has returned; what it
    // holds by reference belongs to ReadInput, which outlives the reading.
    return [&, next](std::string& line) {
      if (binary || !next(line)) return false;
      ++lineNumber;
      binary = line.find('\0') != std::string::npos;
      return !binary;
    };
  };
  if (path == "-") {
    // Shared because NextLine copies what it wraps: all copies must use one block and one
    // position, and failed() is asked here after the reading.
    auto input = std::make_shared<StandardInputLines>();
    ReadRecords(watch([input](std::string& line) { return (*input)(line); }), take);
    if (input->failed()) {
      Complain("standard input: cannot be read");
      return ExitUsage;
    }
  } else {
    FileStamp before, after;
    LineScan scan;
    scan.streams = true;  // a pipe named as the input, as <(...) in a shell gives
    auto reader = std::make_shared<LineReader>(scan);
    // The file routines take the first 79 bytes of a name, as the board programs do.
    if (FileRoutineName(path) != path) {
      Complain(name + ": a name longer than 79 bytes; give a shorter one (a link)");
      return ExitUsage;
    }
    if (!reader->Open(path)) {
      Complain(name + ": " + DosErrorText(reader->error()));
      return ExitUsage;
    }
    if (!StampFile(path, before)) {
      Complain(name + ": " + DosErrorText(DosAccessDenied));
      return ExitUsage;
    }
    ReadRecords(watch([reader](std::string& line) { return reader->ReadLine(line); }), take);
    if (reader->error() != 0) {
      Complain(name + ": " + DosErrorText(reader->error()));
      return ExitUsage;
    }
    // Only regular files are compared, as a pipe has no lasting state to hold against the first
    // stamp.
    if (before.regular && (!StampFile(path, after) || !(before == after))) {
      Complain(name + ": changed while it was read; nothing imported");
      return ExitUsage;
    }
  }
  // lineNumber stopped at the line with the NUL, so the message points at it. The status ends the
  // whole import before anything is written, the jokes of earlier inputs included.
  if (binary) {
    Complain(name + ":" + std::to_string(lineNumber) + ": a NUL byte: binary, nothing imported");
    return ExitUsage;
  }
  return 0;
}

int ImportFiles(const Board& board, const Options& options) {
  if (options.arguments.empty()) {
    Complain("import needs at least one FILE (GRINJOKE import --help)");
    return ExitUsage;
  }
  if (const int status = LookAtDatabase(board.database, true); status != 0) return status;
  Import import;
  import.sources = options.arguments;
  // Must run before the inputs are read; otherwise jokes already in the database would be taken as
  // new.
  if (const int status = SeeDatabase(board.database, import); status != 0) return status;
  for (size_t source = 0; source < import.sources.size(); ++source)
    if (const int status = ReadInput(import, static_cast<int>(source)); status != 0) return status;
  // Worded before the append but printed only once it has succeeded, or in the branch below that
  // writes nothing.
  const std::string summary = Counted(import.jokes.size(), "joke", "jokes") +
                              (options.dryRun ? " to add, " : " added, ") +
                              std::to_string(import.skipped) + " skipped";
  if (options.dryRun || import.jokes.empty()) {
    Emit(board.name + ": " + summary + (options.dryRun ? " (dry run: nothing written)\n" : "\n"));
    // Finding only repeats is a success, so running the same import twice gives 0 both times.
    // ExitProblems needs both: no joke to add and at least one record that made none.
    return import.jokes.empty() && import.unusable > 0 ? ExitProblems : ExitSuccess;
  }
  if (const int error = AppendJokes(board.database, import.jokes); error != DosOk) {
    Complain(board.name + ": nothing imported: " + DosErrorText(error));
    return ExitProblems;
  }
  Emit(board.name + ": " + summary + "\n");
  return UpdateTotal(board);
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

int RunCommand(const std::string& command, const Options& options) {
  // The pick mode belongs to the board folder, not to a database.
  if (command == "pick" && !options.database.empty()) {
    Complain("pick takes no -d: the mode is the board folder's, for the database it names");
    return ExitUsage;
  }
  // Leaves before FindBoard, so PickCommand has to find what it needs by itself.
  if (command == "pick") return PickCommand(options.arguments, options.next);
  if (command != "import" && command != "add" && command != "show" && !options.arguments.empty()) {
    Complain(command + " takes no arguments (GRINJOKE " + command + " --help)");
    return ExitUsage;
  }
  Board board;
  if (const int status = FindBoard(options.database, board); status != 0) return status;
  if (command == "check") return Check(board);
  if (command == "count") return Count(board, options.save);
  if (command == "add") return Add(board, options.arguments);
  if (command == "import") return ImportFiles(board, options);
  if (command == "export") return Export(board, options.utf8);
  // Whatever is left is show, because RunGrinjoke let only names from CommandHelp through. A
  // command added there needs its own branch above, or it would run as show.
  return Show(board, options.arguments);
}

}  // namespace

int RunGrinjoke(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    std::fputs(Usage, stderr);
    return ExitUsage;
  }
  // The command must be the first word: with -d in front, "-d" itself is looked up and refused as
  // unknown.
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") {
    Emit(Usage);
    return FinishOutput() ? ExitSuccess : ExitProblems;
  }
  const auto help = CommandHelp().find(command);
  if (help == CommandHelp().end()) {
    Complain("unknown command " + command + " (GRINJOKE --help)");
    return ExitUsage;
  }
  Options options;
  // --help takes effect only when the whole line parses, and then the command does not run, so it
  // works without the arguments the command needs.
  int status = ParseOptions(command, {arguments.begin() + 1, arguments.end()}, options);
  if (status == 0 && options.help) {
    Emit(help->second);
  } else if (status == 0) {
    status = RunCommand(command, options);
  }
  // FinishOutput stands first so that it runs whatever the status is. Its failure turns only a
  // success into ExitProblems; a status that already tells of trouble is kept.
  if (!FinishOutput() && status == ExitSuccess) status = ExitProblems;
  return status;
}
