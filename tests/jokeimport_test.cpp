// GRINJOKE's import: text conversion to code page 437, fortune records to jokes, and the
// append of many jokes in one write.
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "doserror.h"
#include "fileutil.h"
#include "fortune.h"
#include "jokeappend.h"
#include "linereader.h"
#include "sysfile.h"
#include "test_files.h"
#include "textconv.h"
#include "writerlock.h"

namespace {

// One row serves two kinds of check, chosen by `ok`: a good row's `out` must equal the whole
// converted text, while a failing row's `out` needs only to occur somewhere in the reason.
struct ConvertCase {
  std::string in;
  bool ok;
  std::string out;  // the CP437 text, or a piece of the reason
};

TEST(TextConversionTest, TypographyGoesPlainAndLettersToTheirCp437Bytes) {
  // Some literals are split in the middle of a word because a hex escape takes in as many hex
  // digits as follow it: in "\x93" "b" the break keeps the letter b from joining the escape. Keep
  // the split when a row's escape is followed by 0-9 or a-f.
  const std::vector<ConvertCase> cases = {
      {"plain ASCII", true, "plain ASCII"},
      {"\xe2\x80\x9cQuoted\xe2\x80\x9d \xe2\x80\x98it\xe2\x80\x99s\xe2\x80\x99", true,
       "\"Quoted\" 'it's'"},
      {"a\xe2\x80\x93"
       "b\xe2\x80\x94"
       "c\xe2\x88\x92"
       "d",
       true, "a-b-c-d"},
      {"wait\xe2\x80\xa6", true, "wait..."},
      {"non\xc2\xa0"
       "breaking\xe2\x80\x89thin",
       true, "non breaking thin"},
      {"soft\xc2\xadhyphen\xe2\x80\x8b", true, "softhyphen"},
      {"\xc3\xa9\xc3\xa8\xc3\xaa\xc3\xab\xc3\xa0\xc3\xa2\xc3\xa4\xc3\xa7\xc3\xb1\xc3\xbc\xc3\xb6",
       true, "\x82\x8a\x88\x89\x85\x83\x84\x87\xa4\x81\x94"},
      {"\xc3\x9f \xc2\xbf \xc2\xa3 \xc3\x84\xc3\x96\xc3\x9c \xc2\xab\xc2\xbb", true,
       "\xe1 \xa8 \x9c \x8e\x99\x9a \xae\xaf"},
      {"tab\tand\nbreak", true, "tab and break"},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       false, "U+0141 '\xc5\x81' has no code page 437 form"},
      {"\xc3\x81rbol", false, "U+00C1"},
      {"smile \xe2\x98\xba", false, "U+263A"},
      // A terminal control (CSI) or a direction mark is named by number, never written.
      {"csi \xc2\x9b"
       "2J",
       false, "U+009B has no code page 437 form"},
      {"rtl \xe2\x80\xae", false, "U+202E has no code page 437 form"},
      {"esc \x1b[2J", false, "control character 27"},
      {"del \x7f", false, "control character 127"},
      // Not valid UTF-8: the bytes are code page 437 already.
      {"caf\x82 \x84", true, "caf\x82 \x84"},
      {"\xc3\x28", true, "\xc3\x28"},
  };
  for (const ConvertCase& c : cases) {
    const Converted converted = ToCp437(c.in);
    EXPECT_EQ(converted.ok, c.ok) << c.in;
    if (c.ok) {
      // The text goes through CollapseBlanks before it is compared, so a row pins the result of
      // both steps together. The tab and the line break of "tab\tand\nbreak" come out as single
      // blanks, but the row doesn't tell which of the two steps changed them.
      EXPECT_EQ(CollapseBlanks(converted.text), c.out) << c.in;
    } else {
      // A piece is enough here: "U+00C1" leaves the rest of the message open. The rows for U+009B
      // and U+202E spell out "has no" right after the number, which fails if the character itself
      // were quoted in between, as it is for U+0141.
      EXPECT_NE(converted.reason.find(c.out), std::string::npos) << converted.reason;
    }
  }
}

// A line of a file read as UTF-8 that holds a byte starting no sequence, or a sequence cut
// short, names that byte (never a code point it is not).
TEST(TextConversionTest, AMalformedSequenceInUtf8TextNamesItsByte) {
  for (const auto& [in, reason] : std::vector<std::pair<std::string, std::string>>{
           {"caf\xc3(", "a byte that is not UTF-8 (0xC3)"},
           {"\x80 lone", "a byte that is not UTF-8 (0x80)"},
           {"cut \xe2\x80", "a byte that is not UTF-8 (0xE2)"},
       }) {
    // With `true` the line is held to UTF-8, so "caf\xc3(" is refused, where ToCp437 alone would
    // take such bytes for code page 437. For the sequence cut short, the byte named is its first
    // one, 0xE2, and not the 0x80 after it.
    const Converted converted = ToCp437As(in, true);
    EXPECT_FALSE(converted.ok) << in;
    EXPECT_EQ(converted.reason, reason) << in;
    // A refused line leaves no half-converted text behind that a caller could use by mistake.
    EXPECT_TRUE(converted.text.empty()) << in;
  }
}

TEST(TextConversionTest, Utf8IsValidatedStrictly) {
  // One good sequence each of two, three and four bytes.
  EXPECT_TRUE(IsValidUtf8("\xc3\xa9\xe2\x80\x9c\xf0\x9f\x98\x80"));
  // In order: "/" written too long in two bytes and in three, the surrogate U+D800, U+110000 just
  // past the last code point, a lead byte with nothing after it, a continuation byte with no lead,
  // and a byte UTF-8 has no use for. The first four have the right shape of lead and continuation
  // bytes, so a check of the bit patterns alone would let them through.
  for (const char* bad :
       {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc3", "\x80", "\xfe"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  }
}

TEST(TextConversionTest, EncodingNames) {
  // Names match in either case and with or without their hyphens. An unknown name and an empty one
  // are both refused.
  const struct {
    const char* name;
    bool known;
    TextEncoding encoding;
  } cases[] = {
      {"utf-8", true, TextEncoding::Utf8},
      {"UTF8", true, TextEncoding::Utf8},
      {"latin1", true, TextEncoding::Latin1},
      {"ISO-8859-1", true, TextEncoding::Latin1},
      {"iso8859-1", true, TextEncoding::Latin1},
      {"Latin-1", true, TextEncoding::Latin1},
      {"cp1252", true, TextEncoding::Windows1252},
      {"windows-1252", true, TextEncoding::Windows1252},
      {"CP437", true, TextEncoding::Cp437},
      {"ibm437", true, TextEncoding::Cp437},
      {"latin2", false, TextEncoding::Unnamed},
      {"", false, TextEncoding::Unnamed},
  };
  for (const auto& c : cases) {
    // Set afresh for each row, so that an encoding found for one name can't make the next row
    // pass. After a refused name it must still read Unnamed.
    TextEncoding encoding = TextEncoding::Unnamed;
    EXPECT_EQ(TextEncodingNamed(c.name, encoding), c.known) << c.name;
    EXPECT_EQ(encoding, c.encoding) << c.name;
  }
}

TEST(TextConversionTest, BlanksCollapse) {
  // The five blanks between the letters, line ends included, become one, and those at both ends
  // go. A text of blanks alone becomes empty, which is how an answer of "A:   " can be told as
  // empty.
  EXPECT_EQ(CollapseBlanks("  a \t\r\n b  "), "a b");
  EXPECT_EQ(CollapseBlanks(" \t "), "");
}

// When `ok` is false, `question` holds the full reason and `answer` isn't looked at. The two
// fields with defaults come last so that a row can leave them out.
struct RecordCase {
  const char* name;
  std::vector<std::string> lines;
  bool ok;
  std::string question;  // or the reason
  std::string answer;
  RecordRules rules = {};
  // The lengths the lines have in the file, in the order of `lines`, for a record with a line that
  // was cut on reading; empty in the other rows. In AnswerOnALineTheReaderCut the second line had
  // 1048578 bytes, and less the two of "A:" the reason gives 1048576.
  std::vector<uint64_t> wholeLengths = {};
};

// Rules naming other prefixes or an encoding.
RecordRules Prefixes(const char* question, const char* answer) {
  RecordRules rules;
  // The assignment replaces the whole list instead of adding to it. So with "Frage:" named, "Q:
  // Who?" is a plain line and keeps its "Q:" in the joke.
  rules.questionPrefixes = {question};
  rules.answerPrefixes = {answer};
  return rules;
}
RecordRules Encoding(TextEncoding encoding) {
  RecordRules rules;
  rules.encoding = encoding;
  return rules;
}
RecordRules AnyPair() {
  RecordRules rules;
  // Lifts only the demand that two plain lines read as question and answer. Lines with prefixes
  // are still counted, as AnyPairLeavesPrefixesAlone shows.
  rules.anyPair = true;
  return rules;
}

// Prefixes decide first: a line without one joins the part before it, a title ahead of the first
// prefix is dropped, and the answer may come before the question. Without prefixes there must be
// exactly two lines that aren't blank. Lengths are taken after joining: LongAnswer has 68
// characters, a blank and 24 more, which makes 93 against the 74 allowed.
const std::vector<RecordCase> kRecordCases = {
    {"AnswerFirstWithATitle",
     {"FORTUNE PROVIDES QUESTIONS FOR THE GREAT ANSWERS: #15",
      "A:\tThe Royal Canadian Mounted Police.",
      "Q:\tWhat was the greatest achievement in taxidermy?"},
     true,
     "What was the greatest achievement in taxidermy?",
     "The Royal Canadian Mounted Police."},
    {"QuestionOverTwoLines",
     {"Q:\tHow does a hacker fix a function which", "\tdoesn't work for all of its domain?",
      "A:\tHe changes the domain."},
     true,
     "How does a hacker fix a function which doesn't work for all of its domain?",
     "He changes the domain."},
    {"TwoPlainLines",
     {"Why did the chicken cross the road?", "  To get to the other side.  "},
     true,
     "Why did the chicken cross the road?",
     "To get to the other side."},
    {"PlainLinesAroundBlanks", {"", "Question?", "", "Answer.", ""}, true, "Question?", "Answer."},
    {"KnockKnock",
     {"Knock, knock!", "\tWho's there?", "Sam and Janet.", "\tSam and Janet who?",
      "Sam and Janet Evening..."},
     false,
     "5 lines, not a question and an answer",
     ""},
    {"OneLine", {"A thought for the day."}, false, "1 line, not a question and an answer", ""},
    {"SeveralJokesInOneRecord",
     {"Q:\tHow do you catch a unique rabbit?", "A:\tUnique up on it!", "",
      "Q:\tHow do you catch a tame rabbit?", "A:\tThe tame way!"},
     false,
     "2 questions and 2 answers, not one joke",
     ""},
    {"QuestionWithoutAnswer",
     {"Q:\tHow do you keep a moron in suspense?"},
     false,
     "a question without an answer",
     ""},
    {"AnswerWithoutQuestion", {"A:\tForty-two."}, false, "an answer without a question", ""},
    {"LongAnswer",
     {"Q:\tHow many lawyers does it take to change a light bulb?",
      "A:\tWhereas the party of the first part, also known as \"Lawyer\", and the",
      "party of the second part"},
     false,
     "answer of 93 characters, over 74",
     ""},
    {"EmptyAnswer", {"Q: What?", "A:   "}, false, "empty answer", ""},
    {"GermanUtf8",
     {"Q:\tWas ist gr\xc3\xbcn und klopft an die T\xc3\xbcr?",
      "A:\tEin Klopfsalat \xe2\x80\x93 nat\xc3\xbcrlich."},
     true,
     "Was ist gr\x81n und klopft an die T\x81r?",
     "Ein Klopfsalat - nat\x81rlich."},
    {"SpanishUtf8",
     {"\xc2\xbfQu\xc3\xa9 le dice un pez a otro?", "\xc2\xa1Nada, nada!"},
     true,
     "\xa8Qu\x82 le dice un pez a otro?",
     "\xadNada, nada!"},
    {"Cp437Record",
     {"Caf\x82?",
      "Cr\x8a"
      "me."},
     true,
     "Caf\x82?",
     "Cr\x8a"
     "me.",
     Encoding(TextEncoding::Cp437)},
    {"NoCp437Form",
     {"Q: Kto to \xc5\x82owi?", "A: Nikt."},
     false,
     "question: U+0142 '\xc5\x82' has no code page 437 form",
     ""},
    // The prefixes of other languages are known without an option.
    {"GermanFA",
     {"F: Was ist gelb und kann nicht schwimmen?", "A: Ein Bagger."},
     true,
     "Was ist gelb und kann nicht schwimmen?",
     "Ein Bagger."},
    {"FrenchQR", {"Q: Quel est le comble ?", "R: Aucun."}, true, "Quel est le comble ?", "Aucun."},
    {"SpanishPR", {"P: \xc2\xbfQu\xc3\xa9?", "R: Nada."}, true, "\xa8Qu\x82?", "Nada."},
    {"GermanDialogue",
     {"F: Du hast einen Wunsch frei.", "C: Nie wieder Krieg!", "F: Bin ich Gott?"},
     false,
     "a question without an answer",
     ""},
    {"LetterNoPrefixKnows",
     {"B: Qui est l\xc3\xa0 ?", "C: Moi."},
     true,
     "B: Qui est l\x85 ?",
     "C: Moi."},
    // Two lines without prefixes are a joke only when they read as a question and its
    // answer: a saying, or a quotation with its author's line, is none.
    {"QuotationWithItsAuthor",
     {"Multitarea: Dos o m\xc3\xa1s programas pueden fallar simult\xc3\xa1neamente.",
      "\t\t-- Yo. "},
     false,
     "a quotation and its author (--), not a question and an answer (--any-pair takes it)",
     ""},
    {"QuestionWithItsAuthor",
     {"\xc2\xbfQu\xc3\xa9 sabe el pez del agua en la que nada?", "\t\t-- Albert Einstein."},
     false,
     "a quotation and its author (--), not a question and an answer (--any-pair takes it)",
     ""},
    {"SayingOverTwoLines",
     {"Nichtstun macht nur dann richtig Spa\xc3\x9f, wenn man mit Arbeit",
      "\xc3\xbc"
      "berlastet ist."},
     false,
     "the first line asks no question: not a question and an answer (--any-pair takes it)",
     ""},
    {"QuestionAndAnswerOnTheFirstLine",
     {"\xc2\xbf"
      "Cu\xc3\xa1l es la patrona de los inform\xc3\xa1ticos? - Santa Tecla.",
      "Ya."},
     false,
     "the first line asks no question: not a question and an answer (--any-pair takes it)",
     ""},
    {"AnyPairTakesASaying",
     {"Theorie ist, wenn man alles wei\xc3\x9f und nix funktioniert.", "\t\t-- Unbekannt"},
     true,
     "Theorie ist, wenn man alles wei\xe1 und nix funktioniert.",
     "-- Unbekannt",
     AnyPair()},
    {"AnyPairLeavesPrefixesAlone",
     {"Q: Who?", "A: Me.", "A: You."},
     false,
     "1 question and 2 answers, not one joke",
     "",
     AnyPair()},
    // A line the reader cut is told with the length it has in the file.
    {"AnswerOnALineTheReaderCut",
     {"Q: Why?", "A: " + std::string(MaxLineLength - 3, 'x')},
     false,
     "answer of 1048576 bytes, over 74 characters",
     "",
     {},
     {7, 1048578}},
    // Prefixes named by the sysop take the place of the known ones.
    {"NamedPrefixes",
     {"Frage: Wer?", "Antwort: Ich.", "A: nicht meine Antwort"},
     true,
     "Wer?",
     "Ich. A: nicht meine Antwort",
     Prefixes("Frage:", "Antwort:")},
    {"NamedPrefixesLeaveTheOthersPlain",
     {"Q: Who?", "A: Me."},
     true,
     "Q: Who?",
     "A: Me.",
     Prefixes("Frage:", "Antwort:")},
    // A named encoding: Latin-1 and Windows-1252 bytes, which the guess takes as CP437.
    {"Latin1",
     {"Q: Qu'est-ce qui est vert et qui monte et qui descend ? \xe9t\xe9",
      "R: Un petit pois dans un ascenseur, \xe0 l'\xe9t\xe9."},
     true,
     "Qu'est-ce qui est vert et qui monte et qui descend ? \x82t\x82",
     "Un petit pois dans un ascenseur, \x85 l'\x82t\x82.",
     Encoding(TextEncoding::Latin1)},
    {"Windows1252QuotesAndEuro",
     {"Q: \x93Was kostet das?\x94", "A: 5 \x80 \x96 zu viel."},
     false,
     "answer: U+20AC '\xe2\x82\xac' has no code page 437 form",
     "",
     Encoding(TextEncoding::Windows1252)},
    {"Windows1252Quotes",
     {"Q: \x93Was kostet das?\x94", "A: F\xfcnf Mark \x96 zu viel."},
     true,
     "\"Was kostet das?\"",
     "F\x81nf Mark - zu viel.",
     Encoding(TextEncoding::Windows1252)},
    {"Windows1252UndefinedByte",
     {"Q: a\x81", "A: b"},
     false,
     "question: byte 129 has no Windows-1252 character",
     "",
     Encoding(TextEncoding::Windows1252)},
    {"Latin1ControlCharacter",
     {"Q: a\x85", "A: b"},
     false,
     "question: U+0085 has no code page 437 form",
     "",
     Encoding(TextEncoding::Latin1)},
    {"NamedUtf8Invalid",
     {"Q: caf\xe9", "A: b"},
     false,
     "question: not valid UTF-8 (name its encoding with --encoding)",
     "",
     Encoding(TextEncoding::Utf8)},
    {"NamedCp437KeepsUtf8Bytes",
     {"Q: gr\xc3\xbcn", "A: b"},
     true,
     "gr\xc3\xbcn",
     "b",
     Encoding(TextEncoding::Cp437)},
};

// Adds nothing of its own; TEST_P needs a fixture class that carries the type of the parameter.
class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, MakesTheJokeOrSaysWhy) {
  const RecordCase& c = GetParam();
  const RecordJoke joke = JokeFromRecord(c.lines, c.rules, c.wholeLengths);
  EXPECT_EQ(joke.ok, c.ok) << joke.reason;
  if (c.ok) {
    EXPECT_EQ(joke.question, c.question);
    EXPECT_EQ(joke.answer, c.answer);
  } else {
    // The reason is compared whole, unlike in the conversion tests, so a change to the wording of
    // a message has to be made in the table too.
    EXPECT_EQ(joke.reason, c.question);
  }
}

// GoogleTest builds each test's name from the row's `name`, so the names must differ from one
// another and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, RecordTest, ::testing::ValuesIn(kRecordCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The first lines that ask, in the languages of the collections: a question mark at the
// end, whatever closes the sentence after it.
TEST(RecordTest, AFirstLineAsksWhenItEndsInAQuestionMark) {
  // Closing quotes, a bracket or an exclamation mark may follow the question mark, but dots may
  // not: "Was soll das?!" asks and "Was ist das?..." doesn't. A question mark in the middle of the
  // line doesn't count either.
  const struct {
    const char* first;
    bool asks;
  } cases[] = {
      {"Why did the BBS cross the road?", true},
      {"Quel est le comble pour un \xc3\xa9lectricien ?", true},
      {"\xc2\xabQui est l\xc3\xa0 ?\xc2\xbb", true},
      {"\xe2\x80\x9eWarum habe ich eine 6 bekommen?\xe2\x80\x9c", true},
      {"\xc2\xbbWas ist das?\xc2\xab", true},
      {"\"Why?\"", true},
      {"(Why?)", true},
      {"Was soll das?!", true},
      {"\xc2\xbfQu\xc3\xa9 le dice un bit a otro?", true},
      {"<nick> hat einer von euch schon bind9 installiert?", true},
      {"Wie man sein Kind nicht nennen sollte:", false},
      {"Knock, knock!", false},
      {"\xc2\xbfUsted tiene un micro? El m\xc3\xado es enorme...", false},
      {"Was ist das?...", false},
      {"A thought for the day.", false},
  };
  for (const auto& c : cases) {
    // Two lines, no prefixes and the default rules: only the first line varies, so `ok` tells
    // whether it was taken as a question.
    const RecordJoke joke = JokeFromRecord({c.first, "An answer."});
    EXPECT_EQ(joke.ok, c.asks) << c.first << ": " << joke.reason;
  }
}

// The records of a text, as "first line: lines joined by |".
std::vector<std::string> Records(const std::string& text) {
  size_t at = 0;
  NextLine next = [&](std::string& line) {
    // After a last line without a line break, `at` is one past the size, hence `>=`. A text that
    // ends in a line break gives no extra empty line, and an empty text gives none at all.
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::vector<std::string> records;
  // `first` is the number of the record's first line in the text, counted from 1 with separators
  // and blank lines included.
  ReadRecords(next, [&](uint64_t first, const std::vector<std::string>& lines) {
    std::string joined = std::to_string(first) + ":";
    for (const std::string& line : lines) joined += " " + line + " |";
    records.push_back(joined);
  });
  return records;
}

TEST(ReadRecordsTest, FortuneFilesPlainPairsAndParagraphs) {
  EXPECT_EQ(Records("Q: a\nA: b\n%\n%\n\n%\nc\nd\n%\ne\nf"),
            (std::vector<std::string>{"1: Q: a | A: b |", "7: c | d |", "10: e | f |"}));
  EXPECT_EQ(Records("%\nx\ny\n%\n"), (std::vector<std::string>{"2: x | y |"}));
  // With neither "%" nor blank lines the text is taken two lines at a time, and an odd line at the
  // end becomes a record of its own rather than being lost.
  EXPECT_EQ(Records("q1\na1\nq2\na2\nq3"),
            (std::vector<std::string>{"1: q1 | a1 |", "3: q2 | a2 |", "5: q3 |"}));
  // Blank lines make the text paragraphs, so the second record keeps all three of its lines
  // instead of being split into pairs.
  EXPECT_EQ(Records("q1\na1\n\n\nq2\na2\nmore\n"),
            (std::vector<std::string>{"1: q1 | a1 |", "5: q2 | a2 | more |"}));
}

class AppendJokesTest : public TempFolderTest {
 protected:
  AppendJokesTest() : TempFolderTest("grinjoke-append") {}
};

TEST_F(AppendJokesTest, EndsAnOpenLastLineAndWritesEveryJoke) {
  const std::vector<std::pair<std::string, std::string>> jokes = {{"Q1", "A1"}, {"Q2", "A2"}};
  WriteFile("OPEN.DAT", "old\r\nlast");
  ASSERT_EQ(AppendJokes("OPEN.DAT", jokes).error, DosOk);
  // The open last line is ended first. Otherwise "last" and "Q1" would run together, and each line
  // after them would change places between question and answer.
  EXPECT_EQ(ReadFile("OPEN.DAT"), "old\r\nlast\r\nQ1\r\nA1\r\nQ2\r\nA2\r\n");
  ASSERT_EQ(AppendJokes("NEW.DAT", jokes).error, DosOk);
  EXPECT_EQ(ReadFile("NEW.DAT"), "Q1\r\nA1\r\nQ2\r\nA2\r\n");
  // A missing file is created, as NEW.DAT was, but a missing folder isn't.
  EXPECT_EQ(AppendJokes("NOFOLDER/X.DAT", jokes).error, DosPathNotFound);
}

#ifndef _WIN32  // Windows has no file-size limit to cut a write short with
// What a program that takes no lock appends to the database the moment an append is cut
// short, from the handler of the signal the cut sends; it lifts the limit again first.
std::string gForeignBytes;
// Global, like the bytes and the limit, because a signal handler is passed nothing but the signal
// number. The test must set all three before it lowers the limit.
int gForeignFile = -1;
struct rlimit gUncapped {};
void AppendForeignBytes(int) {
  // The handler can interrupt code that is about to read errno, so what its own calls do to errno
  // must not show afterwards.
  const int saved = errno;
  // The file already reaches the limit at this point, so under the cap this write would be refused
  // as well.
  setrlimit(RLIMIT_FSIZE, &gUncapped);
  const ssize_t written = write(gForeignFile, gForeignBytes.data(), gForeignBytes.size());
  // The handler has no way to report a failed write; the test notices one by the size and the end
  // of the file.
  static_cast<void>(written);
  errno = saved;
}

// A write cut short by a file-size limit takes back its own bytes, and only those: when
// another program wrote after them, everything stays, and the result says part of the
// append is left.
TEST_F(AppendJokesTest, AWriteCutShortTakesBackItsOwnBytesOnly) {
  const std::string before = "Q0\r\nA0";
  for (const std::string foreign : {"", "Q9\r\nA9\r\n"}) {
    WriteFile("JOKES.DAT", before);
    // Each joke takes 18 bytes with its line ends, 18000 in all, so the append is sure to run into
    // the limit of 4096.
    std::vector<std::pair<std::string, std::string>> jokes(1000, {"Question", "Answer"});
    gForeignBytes = foreign;
    // O_APPEND puts the handler's bytes at the end the file has at that moment, right behind the
    // part of the append that got through.
    gForeignFile = open("JOKES.DAT", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(gForeignFile, 0);
    // Must come before the cap is set, or the handler and the clean-up would restore 4096.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &gUncapped), 0);
    struct sigaction cut {};
    struct sigaction old {};
    // By default SIGXFSZ ends the process. When it is ignored, the write at the limit simply fails
    // with an error.
    cut.sa_handler = foreign.empty() ? SIG_IGN : AppendForeignBytes;
    sigaction(SIGXFSZ, &cut, &old);
    struct rlimit cap = gUncapped;
    // Only the soft limit is lowered; a process without privileges can't raise a hard limit again.
    cap.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &cap);
    const AppendResult result = AppendJokes("JOKES.DAT", jokes);
    // Lifted before the first check, since the limit holds for every file the process writes, such
    // as a log that the test output goes to.
    setrlimit(RLIMIT_FSIZE, &gUncapped);
    sigaction(SIGXFSZ, &old, nullptr);
    close(gForeignFile);
    EXPECT_NE(result.error, DosOk) << foreign;
    const std::string after = ReadFile("JOKES.DAT");
    if (foreign.empty()) {
      // With nobody else writing, the file is back to its 6 bytes, so even the line end added to
      // "A0" is taken back.
      EXPECT_FALSE(result.left != LeftOver::Nothing);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_TRUE(result.left != LeftOver::Nothing);
      // 4096 bytes up to the cut and the 8 foreign ones make 4104.
      EXPECT_EQ(after.size(), 4096 + foreign.size());
      // The 12 are the line end that closes "A0", the 8 letters of "Question" and its own line
      // end.
      EXPECT_EQ(after.substr(0, before.size() + 12), before + "\r\nQuestion\r\n");
      EXPECT_TRUE(after.ends_with(foreign)) << "the other program's bytes were taken back";
    }
  }
}
#endif

// True when another open of the file can take the writers' lock at once.
bool LockFree(const std::string& name) {
  // The probe runs in the same process as the holder, so it works only with a lock that belongs to
  // the open file and not to the process. A successful probe gives its lock up when this object
  // goes. A missing file also yields false, so probe only files that exist.
  WriterLock lock;
  return lock.Hold(name, LockOpen::Existing, 0) == DosOk;
}

TEST_F(AppendJokesTest, TheWorkAfterTheAppendRunsUnderTheLockAndNoLonger) {
  WriteFile("JOKES.DAT", "Q0\r\nA0\r\n");
  bool lockedAfterwards = false;
  ASSERT_EQ(
      AppendJokes("JOKES.DAT", {{"Q1", "A1"}}, [&] { lockedAfterwards = !LockFree("JOKES.DAT"); })
          .error,
      DosOk);
  EXPECT_TRUE(lockedAfterwards);
  EXPECT_TRUE(LockFree("JOKES.DAT"));
  bool lockedMeanwhile = false;
  EXPECT_EQ(WhileDatabaseLocked("JOKES.DAT",
                                [&] {
                                  lockedMeanwhile = !LockFree("JOKES.DAT");
                                  return DosOk;
                                }),
            DosOk);
  EXPECT_TRUE(lockedMeanwhile);
  // The file's absence is reported instead of the work's own DosOk, and unlike an append, locking
  // doesn't create the file.
  EXPECT_EQ(WhileDatabaseLocked("MISSING.DAT", [] { return DosOk; }), DosFileNotFound);
  EXPECT_FALSE(FileExists("MISSING.DAT"));
}

TEST_F(AppendJokesTest, AWriterThatCannotGetTheLockChangesNothing) {
  WriteFile("JOKES.DAT", "Q0\r\nA0");
  // Stays in scope to the end of the test, so the lock is held throughout the append.
  WriterLock held;
  ASSERT_EQ(held.Hold("JOKES.DAT", LockOpen::Existing), DosOk);
  bool ran = false;
  const AppendResult result = AppendJokes("JOKES.DAT", {{"Q1", "A1"}}, [&] { ran = true; });
  EXPECT_EQ(result.error, DosLockViolation);
  EXPECT_FALSE(ran);
  // "A0" is still without a line end: the lock comes before any write, even the one that closes an
  // open last line.
  EXPECT_EQ(ReadFile("JOKES.DAT"), "Q0\r\nA0");
}

}  // namespace
