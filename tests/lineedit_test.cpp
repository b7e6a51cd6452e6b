// The one-row editor: capacity, over-typing of the last column, Backspace, and the keys it
// ignores, on the geometries of its three users.
#include "lineedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"
#include "screen.h"
#include "screen_cells.h"
#include "scripted_console.h"
#include "video.h"

namespace {

struct EditCase {
  const char* name;
  int startCol;
  int lastCol;
  std::vector<Key> keys;  // ended by Enter or ESC
  LineEnd end;
  std::string text;   // the value kept
  std::string shown;  // the row from startCol to lastCol + 1 afterwards
  int cursorCol;
};

// Names the case in a failure message.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// Typed characters as keys.
std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back(CharKey(static_cast<uint8_t>(c)));
  return keys;
}

// Joins key lists.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Key Enter = KeyEnter;
const Key Esc = KeyEsc;
const Key Back = KeyBackspace;

class EditLineTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLineTest, KeepsShowsAndPlacesTheCursor) {
  const EditCase& c = GetParam();
  ScriptedConsole console;
  for (const Key& key : c.keys) console.Keys({key});
  SetColour(15, 1);
  Locate(5, c.startCol);
  std::string text;
  EXPECT_EQ(EditLine(5, c.startCol, c.lastCol, text), c.end);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(CellBytes(5, c.startCol, c.lastCol + 1), c.shown);
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(CursorCol(), c.cursorCol);
  EXPECT_EQ(console.keysLeft(), 0u);
}

// Width 4 (columns 10 to 13) keeps the cases short; the real widths follow below.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditLineTest,
    ::testing::Values(
        EditCase{"EnterAtOnce", 10, 13, {Enter}, LineEnd::Enter, "", "     ", 10},
        EditCase{"EscKeepsTyped", 10, 13, Typed("ab") + std::vector{Esc}, LineEnd::Esc, "ab",
                 "ab   ", 12},
        EditCase{"Capacity", 10, 13, Typed("abcd") + std::vector{Enter}, LineEnd::Enter, "abcd",
                 "abcd ", 14},
        // Keys past the capacity show over the last column and are not kept.
        EditCase{"OverTyping", 10, 13, Typed("abcdXY") + std::vector{Enter}, LineEnd::Enter, "abcd",
                 "abcY ", 14},
        // Backspace in the over-typed state blanks the last column and drops the real last
        // character, so screen and value agree again.
        EditCase{"BackspaceAfterOverTyping", 10, 13, Typed("abcdX") + std::vector{Back, Enter},
                 LineEnd::Enter, "abc", "abc  ", 13},
        EditCase{"BackspaceThenRetype", 10, 13,
                 Typed("abcdX") + std::vector{Back} + Typed("e") + std::vector{Enter},
                 LineEnd::Enter, "abce", "abce ", 14},
        EditCase{"BackspaceAtStart", 10, 13,
                 std::vector{Back, Back} + Typed("a") + std::vector{Enter}, LineEnd::Enter, "a",
                 "a    ", 11},
        EditCase{"BackspaceEmptiesAgain", 10, 13, Typed("a") + std::vector{Back, Back, Enter},
                 LineEnd::Enter, "", "     ", 10},
        EditCase{"BackspaceThroughAll", 10, 13,
                 Typed("abcd") + std::vector{Back, Back, Back, Enter}, LineEnd::Enter, "a", "a    ",
                 11},
        // Control characters and extended keys mean nothing here.
        EditCase{"IgnoredKeys", 10, 13,
                 Typed("a") +
                     std::vector{KeyLeft, KeyRight, KeyUp, KeyHome, KeyEnd, KeyDel, KeyIns, KeyTab,
                                 KeyF1, FunctionKey(2), KeyF11, CharKey(1), CharKey(10),
                                 CharKey(31), Key{0, 27}, Key{0, 13}, Key{0, 8}} +
                     Typed("b") + std::vector{Enter},
                 LineEnd::Enter, "ab", "ab   ", 12},
        // Codes 127 to 255 are typed like any other character.
        EditCase{"HighCodes", 10, 13, Typed("\x7F\x80\xB0\xFF") + std::vector{Enter},
                 LineEnd::Enter, "\x7F\x80\xB0\xFF", "\x7F\x80\xB0\xFF ", 14},
        EditCase{"Blank", 10, 13, Typed("  ") + std::vector{Enter}, LineEnd::Enter, "  ", "     ",
                 12}),
    [](const ::testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

// Fills a field of the given width and types one more: the editors of the program keep
// exactly their widths (text fields to column 49, the prompt 8 to 35, joke lines 2 to 60).
TEST(EditLine, RealWidthsKeepTheirCapacity) {
  struct Width {
    int startCol, lastCol;
  };
  for (const Width w : {Width{18, 49}, Width{23, 49}, Width{22, 49}, Width{8, 35}, Width{2, 60}}) {
    ScriptedConsole console;
    const int capacity = w.lastCol - w.startCol + 1;
    console.Type(std::string(static_cast<size_t>(capacity), 'x') + "Z");
    console.Keys({KeyEnter});
    std::string text;
    Locate(3, w.startCol);
    EditLine(3, w.startCol, w.lastCol, text);
    EXPECT_EQ(text, std::string(static_cast<size_t>(capacity), 'x')) << w.startCol;
    EXPECT_EQ(CellAt(TheScreen(), 3, w.lastCol).ch, 'Z') << w.startCol;
    EXPECT_EQ(CellAt(TheScreen(), 3, w.lastCol + 1).ch, ' ') << w.startCol;
    EXPECT_EQ(CursorCol(), w.lastCol + 1) << w.startCol;
  }
}

// Typed text takes the colour in force; cells outside the field keep theirs.
TEST(EditLine, TypesInTheColourInForce) {
  ScriptedConsole console;
  console.Type("ab");
  console.Keys({KeyBackspace, KeyEnter});
  SetColour(15, 1);
  std::string text;
  Locate(7, 2);
  EditLine(7, 2, 60, text);
  EXPECT_EQ(CellAt(TheScreen(), 7, 2).attr, MakeAttr(15, 1));
  EXPECT_EQ(CellAt(TheScreen(), 7, 3), (Cell{' ', static_cast<uint8_t>(MakeAttr(15, 1))}));
  EXPECT_EQ(CellAt(TheScreen(), 7, 4).attr, 7);
  EXPECT_EQ(CellAt(TheScreen(), 7, 1).attr, 7);
}

// Keys typed after Enter stay for whoever reads next.
TEST(EditLine, LeavesLaterKeysPending) {
  ScriptedConsole console;
  console.Type("a");
  console.Keys({KeyEnter, CharKey('b')});
  std::string text;
  Locate(1, 1);
  EditLine(1, 1, 10, text);
  EXPECT_EQ(text, "a");
  EXPECT_EQ(WaitKey(), CharKey('b'));
}

}  // namespace
