// Fortune files and plain text files as sources of jokes: records, and the joke a record
// makes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "textconv.h"

// The joke a record makes, or why it makes none.
struct RecordJoke {
  bool ok = false;
  std::string question, answer;  // code page 437, single blanks, at most 74 characters
  std::string reason;
};

// How records are read: the prefixes that start a question or an answer (a line starting
// with one), the encoding of the text, and whether any two lines make a joke. The prefixes
// of the sysops' languages are known without asking: Q:/A: (English), F:/A: (German), Q:/R:
// (French), P:/R: (Spanish).
struct RecordRules {
  std::vector<std::string> questionPrefixes = {"Q:", "F:", "P:"};
  std::vector<std::string> answerPrefixes = {"A:", "R:"};
  TextEncoding encoding = TextEncoding::Unnamed;
  // Takes every record of two lines without prefixes for a question and its answer, also a
  // saying in two lines or a quotation with its author.
  bool anyPair = false;
};

// The joke of one record (its lines, without line ends). A record with question and answer
// prefixes (in either order, exactly one of each) gives their texts, each going on over the
// lines that follow it up to the next prefix; lines before the first prefix (a title) are
// left aside. A record without prefixes must hold exactly two non-empty lines, the question
// and the answer, and read as one: its first line asks (it ends in a question mark, closing
// quotes, brackets and '!' aside) and its second is no author's line ("-- Name") under a
// quotation; rules.anyPair takes any two lines. Blanks and line breaks inside a part become
// single blanks; the text is converted to code page 437 from the rules' encoding (none named:
// UTF-8). wholeLengths, when given, holds each line's length in bytes before the line reader
// cut it to MaxLineLength, so a reason tells how long such a line really is.
RecordJoke JokeFromRecord(const std::vector<std::string>& lines, const RecordRules& rules = {},
                          const std::vector<uint64_t>& wholeLengths = {});

// Gives the next line without its line end; false at the end of the input.
using NextLine = std::function<bool(std::string&)>;
// Called with a record and the number of its first line.
using OnRecord = std::function<void(uint64_t firstLine, const std::vector<std::string>& lines)>;

// Cuts the input into records. Lines holding only '%' separate the records of a fortune
// file. Input without such a line is a plain text file: records are then its paragraphs
// when blank lines part them, else its pairs of lines. Records of blank lines only are
// passed over. A plain text file is held whole; a fortune file one record at a time.
void ReadRecords(const NextLine& next, const OnRecord& onRecord);
