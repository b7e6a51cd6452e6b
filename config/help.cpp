// The F1 help of GRINCONF: an index of eight topics, one page per topic, all in the same
// window place, so each covers the other.
#include <span>
#include <string>
#include <string_view>

#include "console.h"
#include "highlighter.h"
#include "layout.h"
#include "steps.h"
#include "video.h"

namespace {

// One line of a page: printed at its row from column 3.
struct PageLine {
  int row;
  const char* text;
};

constexpr PageLine CommandKeysPage[] = {
    {3, "F1     -   Brings up the help index for problems you may incounter"},
    {4, "           during the configuration of GrInBoX ver.1.01"},
    {5, "F10    -   Simply exits configuration without saving any changes, you"},
    {6, "           may have made."},
    {7, "ESC    -   Exits configuration and saves all changes and information"},
    {8, "           needed for the GrInBoX."},
    {9,
     "\x18"
     "      -   Move highlighter up."},
    {10, "           (up arrow key)             "},
    {11,
     "\x19"
     "      -   Move highlighter down."},
    {12, "           (down arrow key)"},
    {13, "[ENTER]-   Selects the highlighted option for editing, updating and"},
    {14, "           other similar functions."},
};

constexpr PageLine BbsNamePage[] = {
    {3, "    By moving the highlighter onto option no. 1 and pressing [ENTER],"},
    {4, "you may type in the name of YOUR BBS."},
    {6, "    Your BBS name will be used for the output information of the selected"},
    {7, "RBO OUTPUT FILE. Thus, upon the display of the user's joke they will also"},
    {8, "be presented with your BBS name, somewhere on the screen."},
};

constexpr PageLine JokeDatabasePage[] = {
    {3, "    By moving the highlighter onto option no. 2 and pressing [ENTER],"},
    {4, "you may type in the filename of your joke database."},
    {6, "    You may use the joke database file JOKES.DAT, or make your own."},
    {7, "To create your own, press [ENTER] on option no. 2, type in the joke"},
    {8, "database name you wish to create and press [ENTER] again. Now highlight"},
    {9, "option no. 5 and press [ENTER] to add jokes to your database."},
    {11, "    The joke database will be used by the GrInBoX to randomly pick a"},
    {12, "joke for the next user. Make sure you always update the joke count"},
    {13, "after you have made additions to it, or have specified a new database."},
    {15, "   You may specify a path with the filename also if needed."},
};

constexpr PageLine SysopNamePage[] = {
    {3, "    By moving the highlighter onto option no. 3 and pressing [ENTER],"},
    {4, "you may type in the name of the sysop (no doubt yourself)."},
    {6, "    This too will be used in the output information of the selected"},
    {7, "RBO OUTPUT FILE."},
};

constexpr PageLine RboOutputFilePage[] = {
    {3, "    By moving the highlighter onto option no. 4 and pressing [ENTER],"},
    {4, "you may then select the desired input file with the arrow keys."},
    {5, "After selecting the input RBO, move the highlighter to the RBO you"},
    {6, "would like to output to and press [ENTER]. In other words the input"},
    {7, "screen will be copied to the output screen."},
    {9, "    This allows you to configure what premade .RBO grafix screen you"},
    {10, "wish to use for the display of your user's joke. There are * TWO * to"},
    {11, "select from. I hope to have better abilities, for sysop's, to add their"},
    {12, "own screens in future versions."},
};

constexpr PageLine AddMoreJokesPage[] = {
    {3, "    By moving the highlighter onto option no. 5 and pressing [ENTER],"},
    {4, "you can then type in your question and then your answer."},
    {6, "    This command allows you for easier addition's to your joke database."},
    {7, "I find it much simpler than loading up and editor adding the joke(s)"},
    {8, "and resaving. You can stay right within the configuration without ever"},
    {9, "having to leave, just to do this."},
};

constexpr PageLine UpdateJokeCountPage[] = {
    {3, "    By moving the highlighter onto option no. 6 and pressing [ENTER],"},
    {4, "the no. of jokes in your database will be updated."},
    {6, "    By using this command the program will automatically keep track"},
    {7, "of any additions or deletions you have made to the joke database."},
    {8, "Whenever you have added a joke, or are starting a new joke database,"},
    {9, "make sure you update the jokes with this. You could have hundreds of"},
    {10, "jokes in your database, but if you didn't run this.. than the program"},
    {11, "will never know any ever existed."},
};

constexpr PageLine TotalJokesPage[] = {
    {3, "    This is simply the total no. of jokes that are in your present"},
    {4, "database. Can't get much simpler then that!"},
    {6, "    Make sure this total is always updated though... using the"},
    {7, "command [6] UPDATE JOKE COUNT!!"},
    {9, "    I am pretty sure there is no limit to the no. of jokes in your"},
    {10, "database. I have tried a database of over 3000+, worked fine."},
};

// One topic: its index line (whose first 19 characters the highlighter paints), the title
// of its page and the page's lines.
struct Topic {
  const char* description;
  const char* pageTitle;
  std::span<const PageLine> page;
};

constexpr Topic Topics[] = {
    {"COMMAND KEYS      -  Key's used to configure GrInBoX ver. 1.01", "COMMAND KEYS - PAGE 1 OF 1",
     CommandKeysPage},
    {"BBSNAME           -  Information on the defining of your BBS name.", "BBSNAME - PAGE 1 OF 1",
     BbsNamePage},
    {"JOKE DATABASE     -  Information on the defining of the Joke database.",
     "JOKE DATABASE - PAGE 1 OF 1", JokeDatabasePage},
    {"SYSOP'S NAME      -  Information on the defining of the sysop.", "SYSOP'S NAME - PAGE 1 OF 1",
     SysopNamePage},
    {"RBO OUTPUT FILE   -  Selecting a premade GrInBoX display screen.",
     "RBO OUTPUT FILE - PAGE 1 OF 1", RboOutputFilePage},
    {"ADD MORE JOKES    -  Adding additional jokes to the joke database.",
     "ADD MORE JOKES - PAGE 1 OF 1", AddMoreJokesPage},
    {"UPDATE JOKE COUNT -  Keeping track of the no. of jokes in your database.",
     "UPDATE JOKE COUNT - PAGE 1 OF 1", UpdateJokeCountPage},
    {"TOTAL JOKES       -  Information of the total jokes.", "TOTAL JOKES - PAGE 1 OF 1",
     TotalJokesPage},
};

constexpr int TopicCount = 8;
constexpr size_t LabelLength = 19;
constexpr int TextCol = 3;
// A page left alone goes back to the index after this long.
constexpr double PageSeconds = 50;

// Prints a text at a row from column 3, in the colour in force.
void WriteAt(int row, std::string_view text) {
  Locate(row, TextCol);
  Print(text);
}

// Draws the help window, the index's or a page's, over whatever the screen holds.
void OpenHelpWindow(std::string_view title) {
  SetColour(15, 1);
  OpenWindow(HelpWindowPlace, OpeningGreyShadowLook, title);
}

// Wipes the status help line and draws the index with its eight lines and the key line.
void DrawIndex() {
  SetColour(15, 0);
  SetHelpTrap(false);
  Locate(StatusRow, 1);
  Print(std::string(79, ' '));
  OpenHelpWindow("Help Index");
  for (int k = 1; k <= TopicCount; ++k) WriteAt(k + 2, Topics[k - 1].description);
  WriteAt(14, std::string("ESC - Return to configuration. ") + '\x18' + ' ' + '\x19' +
                  " - Move highlighter.  [ENTER] - Selects.");
}

// Paints the eight labels, the highlighted one in yellow on cyan.
void PaintLabels(int highlighted) {
  PaintHighlighter(TopicCount, highlighted, [](int k, bool) {
    WriteAt(k + 2, std::string_view(Topics[k - 1].description).substr(0, LabelLength));
  });
}

// Shows a topic's page until a key or the time runs out; the key that ended it is dropped.
void ShowPage(const Topic& topic) {
  OpenHelpWindow(topic.pageTitle);
  for (const PageLine& line : topic.page) WriteAt(line.row, line.text);
  WaitSecondsOrKey(PageSeconds);
  FlushKeys();
}

}  // namespace

// The help index and its pages; ESC in the index leaves for a freshly drawn main screen.
// Index and pages alternate in this one loop, so no visit waits to return anywhere.
Step HelpIndex(EditorState&) {
  for (;;) {
    DrawIndex();
    int highlighted = 1;
    for (;;) {
      PaintLabels(highlighted);
      const Key key = WaitKey();
      if (key == KeyEsc) {
        SetColour(15, 0);
        ClearScreen();
        return Step::ShowMainScreenFromWindows;
      }
      if (key == KeyEnter) break;
      highlighted = MovedHighlight(highlighted, TopicCount, key);
    }
    ShowPage(Topics[highlighted - 1]);
  }
}
