// Fortune records to jokes.
#include "fortune.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "check.h"
#include "textconv.h"

namespace {

enum class Prefix { None, Question, Answer };

// The length of the prefix of the list that starts the line; 0 for none.
size_t PrefixLength(std::string_view line, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes)
    if (!prefix.empty() && line.starts_with(prefix)) return prefix.size();
  return 0;
}

Prefix PrefixOf(std::string_view line, const RecordRules& rules, size_t& length) {
  length = PrefixLength(line, rules.questionPrefixes);
  if (length > 0) return Prefix::Question;
  length = PrefixLength(line, rules.answerPrefixes);
  return length > 0 ? Prefix::Answer : Prefix::None;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

bool IsSeparator(std::string_view line) {
  return !line.empty() && line[0] == '%' && IsBlankLine(line.substr(1));
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A part of a joke gathered from its lines: the text, and what its lines hold in the file.
struct Part {
  std::string text;
  uint64_t wholeBytes = 0;  // the bytes of its lines as the file holds them
  bool cut = false;         // one of its lines was longer than the line reader keeps
  bool started = false;     // a line of it has been taken
};

// The record's lines with their lengths in the file.
struct RecordLines {
  const std::vector<std::string>& lines;
  const std::vector<uint64_t>& wholeLengths;  // empty: every line is whole

  uint64_t WholeLength(size_t i) const {
    return wholeLengths.empty() ? lines[i].size() : wholeLengths[i];
  }
  // Adds line i to the part, from the byte at (after a prefix).
  void AddTo(Part& part, size_t i, size_t at) const {
    if (part.started) part.text += '\n';
    part.started = true;
    part.text.append(lines[i], at);
    part.wholeBytes += WholeLength(i) - std::min<uint64_t>(at, WholeLength(i));
    part.cut = part.cut || WholeLength(i) > lines[i].size();
  }
};

// The question and answer texts of a record with prefixes; false (reason set) unless it has
// exactly one of each.
bool SplitPrefixed(const RecordLines& record, const RecordRules& rules, Part& question,
                   Part& answer, std::string& reason) {
  size_t questions = 0, answers = 0;
  Part* part = nullptr;
  for (size_t i = 0; i < record.lines.size(); ++i) {
    size_t length = 0;
    const Prefix prefix = PrefixOf(record.lines[i], rules, length);
    if (prefix != Prefix::None) {
      part = prefix == Prefix::Question ? &question : &answer;
      ++(prefix == Prefix::Question ? questions : answers);
    }
    if (part != nullptr) record.AddTo(*part, i, prefix != Prefix::None ? length : 0);
  }
  if (questions == 1 && answers == 1) return true;
  if (answers == 0)
    reason = "a question without an answer";
  else if (questions == 0)
    reason = "an answer without a question";
  else
    reason = Plural(questions, "question", "questions") + " and " +
             Plural(answers, "answer", "answers") + ", not one joke";
  return false;
}

// True for the line under a quotation that names its author: "-- Name", as fortune files
// write it, often indented.
bool IsAuthorLine(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  return start != std::string_view::npos && line.substr(start).starts_with("--");
}

// The question and answer of a record without prefixes: its two non-empty lines, the
// second no author's line unless any pair is taken.
bool SplitPlain(const RecordLines& record, bool anyPair, Part& question, Part& answer,
                std::string& reason) {
  std::vector<size_t> filled;
  for (size_t i = 0; i < record.lines.size(); ++i)
    if (!IsBlankLine(record.lines[i])) filled.push_back(i);
  if (filled.size() != 2) {
    reason = Plural(filled.size(), "line", "lines") + ", not a question and an answer";
    return false;
  }
  if (!anyPair && IsAuthorLine(record.lines[filled[1]])) {
    reason =
        "a quotation and its author (--), not a question and an answer (--any-pair "
        "takes it)";
    return false;
  }
  record.AddTo(question, filled[0], 0);
  record.AddTo(answer, filled[1], 0);
  return true;
}

// True when a question, in code page 437, ends in a question mark: closing quotes (also «
// and », which close a German quotation), brackets, '!' and blanks after it aside, as in
// "Warum?!" or "Qui est là ? »".
bool Asks(std::string_view question) {
  const size_t last = question.find_last_not_of(" \"')]!\xAE\xAF");
  return last != std::string_view::npos && question[last] == '?';
}

// Converts one part; false (reason set, naming the part) when it does not fit a line.
bool FinishPart(const char* name, TextEncoding encoding, Part& part, std::string& reason) {
  if (part.cut) {
    reason = std::string(name) + " of " + std::to_string(part.wholeBytes) + " bytes, over " +
             std::to_string(LongestShownLine) + " characters";
    return false;
  }
  const Converted converted = ToCp437From(part.text, encoding);
  if (!converted.ok) {
    reason = std::string(name) + ": " + converted.reason;
    return false;
  }
  part.text = CollapseBlanks(converted.text);
  if (part.text.empty()) {
    reason = std::string("empty ") + name;
    return false;
  }
  if (part.text.size() > LongestShownLine) {
    reason = std::string(name) + " of " + std::to_string(part.text.size()) + " characters, over " +
             std::to_string(LongestShownLine);
    return false;
  }
  return true;
}

}  // namespace

RecordJoke JokeFromRecord(const std::vector<std::string>& lines, const RecordRules& rules,
                          const std::vector<uint64_t>& wholeLengths) {
  RecordJoke joke;
  const RecordLines record{lines, wholeLengths};
  bool prefixed = false;
  size_t length = 0;
  for (const std::string& line : lines)
    prefixed = prefixed || PrefixOf(line, rules, length) != Prefix::None;
  Part question, answer;
  const bool split = prefixed ? SplitPrefixed(record, rules, question, answer, joke.reason)
                              : SplitPlain(record, rules.anyPair, question, answer, joke.reason);
  if (!split || !FinishPart("question", rules.encoding, question, joke.reason) ||
      !FinishPart("answer", rules.encoding, answer, joke.reason)) {
    return joke;
  }
  if (!prefixed && !rules.anyPair && !Asks(question.text)) {
    joke.reason =
        "the first line asks no question: not a question and an answer (--any-pair "
        "takes it)";
    return joke;
  }
  joke.ok = true;
  joke.question = std::move(question.text);
  joke.answer = std::move(answer.text);
  return joke;
}

namespace {

// Passes on the records of a plain text file: paragraphs when blank lines part them, else
// pairs of lines.
void PlainRecords(const std::vector<std::string>& lines, const OnRecord& onRecord) {
  bool paragraphs = false;
  for (const std::string& line : lines) paragraphs = paragraphs || IsBlankLine(line);
  if (!paragraphs) {
    for (size_t i = 0; i < lines.size(); i += 2) {
      const size_t end = std::min(lines.size(), i + 2);
      onRecord(i + 1, std::vector<std::string>(lines.begin() + static_cast<ptrdiff_t>(i),
                                               lines.begin() + static_cast<ptrdiff_t>(end)));
    }
    return;
  }
  std::vector<std::string> record;
  uint64_t first = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsBlankLine(lines[i])) {
      if (!record.empty()) onRecord(first, record);
      record.clear();
      continue;
    }
    if (record.empty()) first = i + 1;
    record.push_back(lines[i]);
  }
  if (!record.empty()) onRecord(first, record);
}

}  // namespace

void ReadRecords(const NextLine& next, const OnRecord& onRecord) {
  std::vector<std::string> record;
  uint64_t lineNumber = 0, first = 1;
  bool fortune = false;
  bool filled = false;  // the record has a line that is not blank
  std::string line;
  while (next(line)) {
    ++lineNumber;
    if (IsSeparator(line)) {
      if (filled) onRecord(first, record);
      record.clear();
      filled = false;
      fortune = true;
      first = lineNumber + 1;
      continue;
    }
    filled = filled || !IsBlankLine(line);
    record.push_back(line);
  }
  if (fortune) {
    if (filled) onRecord(first, record);
  } else {
    PlainRecords(record, onRecord);
  }
}
