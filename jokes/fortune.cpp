// Fortune records to jokes.
#include "fortune.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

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

// The question and answer texts of a record with prefixes; false (reason set) unless it has
// exactly one of each.
bool SplitPrefixed(const std::vector<std::string>& lines, const RecordRules& rules,
                   std::string& question, std::string& answer, std::string& reason) {
  size_t questions = 0, answers = 0;
  std::string* part = nullptr;
  for (const std::string& line : lines) {
    size_t length = 0;
    const Prefix prefix = PrefixOf(line, rules, length);
    if (prefix != Prefix::None) {
      part = prefix == Prefix::Question ? &question : &answer;
      ++(prefix == Prefix::Question ? questions : answers);
      part->append(line, length);
    } else if (part != nullptr) {
      part->append("\n").append(line);
    }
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

// The question and answer of a record without prefixes: its two non-empty lines.
bool SplitPlain(const std::vector<std::string>& lines, std::string& question, std::string& answer,
                std::string& reason) {
  std::vector<const std::string*> filled;
  for (const std::string& line : lines)
    if (!IsBlankLine(line)) filled.push_back(&line);
  if (filled.size() == 2) {
    question = *filled[0];
    answer = *filled[1];
    return true;
  }
  reason = Plural(filled.size(), "line", "lines") + ", not a question and an answer";
  return false;
}

// Converts one part; false (reason set, naming the part) when it does not fit a line.
bool FinishPart(const char* name, TextEncoding encoding, std::string& part, std::string& reason) {
  const Converted converted = ToCp437From(part, encoding);
  if (!converted.ok) {
    reason = std::string(name) + ": " + converted.reason;
    return false;
  }
  part = CollapseBlanks(converted.text);
  if (part.empty()) {
    reason = std::string("empty ") + name;
    return false;
  }
  if (part.size() > LongestShownLine) {
    reason = std::string(name) + " of " + std::to_string(part.size()) + " characters, over " +
             std::to_string(LongestShownLine);
    return false;
  }
  return true;
}

}  // namespace

RecordJoke JokeFromRecord(const std::vector<std::string>& lines, const RecordRules& rules) {
  RecordJoke joke;
  bool prefixed = false;
  size_t length = 0;
  for (const std::string& line : lines)
    prefixed = prefixed || PrefixOf(line, rules, length) != Prefix::None;
  const bool split = prefixed ? SplitPrefixed(lines, rules, joke.question, joke.answer, joke.reason)
                              : SplitPlain(lines, joke.question, joke.answer, joke.reason);
  if (!split) return joke;
  TextEncoding encoding = rules.encoding;
  if (encoding == TextEncoding::Guess) {
    // One record is one text: it is read as UTF-8 or as code page 437 as a whole.
    std::string whole;
    for (const std::string& line : lines) whole.append(line).append("\n");
    encoding = ReadsAsUtf8(whole) ? TextEncoding::Utf8 : TextEncoding::Cp437;
  }
  joke.ok = FinishPart("question", encoding, joke.question, joke.reason) &&
            FinishPart("answer", encoding, joke.answer, joke.reason);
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
