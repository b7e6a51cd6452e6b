// The terminal's own description: the compiled terminfo reader, its search of the folders,
// and the back-colour erase decision made from it and from the multiplexers' variables.
#include "terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "terminal.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Entries of our own, compiled with tic from this source (the bytes below are its output):
//   gb-bce|erases in the current background,
//   	am, bce, cols#80, lines#25,
//   gb-own|erases in its own colours,
//   	am, cols#80, lines#25,
//   gb-wide|many colours; erases in the current background,
//   	am, bce, colors#0x1000000, cols#80, lines#25,
// The first two are in the legacy format; the third's colours need 32-bit numbers, so tic
// writes it in the extended-number format.
const std::string BceEntry(
    "\x1a\x01\x28\x00\x1d\x00\x03\x00\x00\x00\x00\x00\x67\x62\x2d\x62\x63\x65\x7c\x65\x72\x61"
    "\x73\x65\x73\x20\x69\x6e\x20\x74\x68\x65\x20\x63\x75\x72\x72\x65\x6e\x74\x20\x62\x61\x63"
    "\x6b\x67\x72\x6f\x75\x6e\x64\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x50\x00\xff\xff\x19\x00",
    88);
const std::string OwnEntry(
    "\x1a\x01\x21\x00\x02\x00\x03\x00\x00\x00\x00\x00\x67\x62\x2d\x6f\x77\x6e\x7c\x65\x72\x61"
    "\x73\x65\x73\x20\x69\x6e\x20\x69\x74\x73\x20\x6f\x77\x6e\x20\x63\x6f\x6c\x6f\x75\x72\x73"
    "\x00\x00\x01\x00\x50\x00\xff\xff\x19\x00",
    54);
const std::string WideEntry(
    "\x1e\x02\x37\x00\x1d\x00\x0e\x00\x00\x00\x00\x00\x67\x62\x2d\x77\x69\x64\x65\x7c\x6d\x61"
    "\x6e\x79\x20\x63\x6f\x6c\x6f\x75\x72\x73\x3b\x20\x65\x72\x61\x73\x65\x73\x20\x69\x6e\x20"
    "\x74\x68\x65\x20\x63\x75\x72\x72\x65\x6e\x74\x20\x62\x61\x63\x6b\x67\x72\x6f\x75\x6e\x64"
    "\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x01\x50\x00\x00\x00\xff\xff\xff\xff\x19\x00\x00\x00\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x01",
    152);
// Where the booleans of BceEntry begin, and bce among them.
constexpr size_t BceByte = 12 + 0x28 + 28;

// An entry with one byte changed.
std::string Changed(std::string entry, size_t at, char byte) {
  entry[at] = byte;
  return entry;
}

TEST(Terminfo, BackColourEraseFromACompiledEntry) {
  const struct {
    const char* what;
    std::string entry;
    std::optional<bool> bce;
  } cases[] = {
      {"bce, legacy format", BceEntry, true},
      {"no bce: the booleans end before it", OwnEntry, false},
      {"bce, extended-number format", WideEntry, true},
      {"bce off", Changed(BceEntry, BceByte, 0), false},
      {"bce cancelled", Changed(BceEntry, BceByte, '\xfe'), false},
      {"the header alone", BceEntry.substr(0, 12), std::nullopt},
      {"cut inside the header", BceEntry.substr(0, 11), std::nullopt},
      {"cut before bce", BceEntry.substr(0, BceByte), std::nullopt},
      {"cut right after bce", BceEntry.substr(0, BceByte + 1), true},
      {"another magic", Changed(BceEntry, 0, '\x1b'), std::nullopt},
      {"the magic's bytes swapped", Changed(Changed(BceEntry, 0, '\x01'), 1, '\x1a'), std::nullopt},
      {"no names", Changed(BceEntry, 2, 0), std::nullopt},
      {"names past the end", Changed(BceEntry, 3, '\x7f'), std::nullopt},
      {"a negative count of booleans", Changed(BceEntry, 5, '\xff'), std::nullopt},
      {"empty", "", std::nullopt},
      {"text", "xterm|xterm terminal emulator,\n\tam, bce,\n", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminfoBackColourErase(c.entry), c.bce) << c.what;
  }
}

TEST(Terminfo, FilesSearchedInOrderInBothLayouts) {
  const TerminfoPlaces places{"/mine", "/home/sysop", "/opt/ti::/more/"};
  const std::vector<std::string> system = {
      "/etc/terminfo/s/screen",  "/etc/terminfo/73/screen",      "/lib/terminfo/s/screen",
      "/lib/terminfo/73/screen", "/usr/share/terminfo/s/screen", "/usr/share/terminfo/73/screen",
  };
  std::vector<std::string> expected = {
      "/mine/s/screen",
      "/mine/73/screen",
      "/home/sysop/.terminfo/s/screen",
      "/home/sysop/.terminfo/73/screen",
      "/opt/ti/s/screen",
      "/opt/ti/73/screen",
  };
  expected.insert(expected.end(), system.begin(), system.end());  // the empty entry
  expected.push_back("/more/s/screen");
  expected.push_back("/more/73/screen");
  expected.insert(expected.end(), system.begin(), system.end());
  EXPECT_EQ(TerminfoFiles("screen", places), expected);
  EXPECT_EQ(TerminfoFiles("screen", TerminfoPlaces{}), system);
  EXPECT_EQ(TerminfoFiles("Xterm", TerminfoPlaces{}).at(1), "/etc/terminfo/58/Xterm");
  // A name that could lead out of the folders is looked up nowhere.
  for (const char* term : {"", "../../etc/passwd", "x/../../y", ".hidden", "a\\b"}) {
    EXPECT_TRUE(TerminfoFiles(term, places).empty()) << term;
  }
}

class TerminfoLookUp : public TempFolderTest {
 protected:
  TerminfoLookUp() : TempFolderTest("grinbox-terminfo") {}
  static void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, bytes);
  }
  std::string At(const char* name) const { return (folder() / name).generic_string(); }
};

// The first description found decides; a damaged one, a folder or a pipe of that name is
// passed over for the next place, and a name found nowhere gives no answer.
TEST_F(TerminfoLookUp, TheFirstDescriptionFoundDecides) {
  Put(At("mine/g/gb-term"), OwnEntry);            // letter layout
  Put(At("dirs/67/gb-term"), BceEntry);           // hex layout, searched later
  Put(At("mine/67/gb-wide"), WideEntry);          // the hex layout of the first place
  Put(At("home/.terminfo/g/gb-bad"), "damaged");  // not a description: the next place
  Put(At("dirs/g/gb-bad"), BceEntry);
  fs::create_directories(At("mine/g/gb-folder"));
  Put(At("dirs/g/gb-folder"), OwnEntry);
  // Relative to the test's folder: a Windows path's drive would read as a list's colon.
  const TerminfoPlaces places{"mine", "home", "dirs"};
  EXPECT_EQ(LookUpBackColourErase("gb-term", places), false);
  EXPECT_EQ(LookUpBackColourErase("gb-wide", places), true);
  EXPECT_EQ(LookUpBackColourErase("gb-bad", places), true);
  EXPECT_EQ(LookUpBackColourErase("gb-folder", places), false);
  EXPECT_EQ(LookUpBackColourErase("gb-nowhere", places), std::nullopt);
  const TerminfoPlaces laterOnly{nullptr, nullptr, "dirs"};
  EXPECT_EQ(LookUpBackColourErase("gb-term", laterOnly), true);
#ifndef _WIN32
  // A named pipe would hold the program at its start waiting for a writer.
  fs::create_directories(At("mine/g"));
  ASSERT_EQ(mkfifo(At("mine/g/gb-pipe").c_str(), 0644), 0);
  Put(At("dirs/g/gb-pipe"), BceEntry);
  EXPECT_EQ(LookUpBackColourErase("gb-pipe", places), true);
#endif
}

#ifndef _WIN32
// The same entries compiled by this machine's own tic, where it has one, read the same.
TEST_F(TerminfoLookUp, EntriesCompiledByTicReadTheSame) {
  if (std::system("tic -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic on this machine";
  WriteFile("entries.ti",
            "gb-bce|erases in the current background,\n\tam, bce, cols#80, lines#25,\n"
            "gb-own|erases in its own colours,\n\tam, cols#80, lines#25,\n"
            "gb-wide|many colours; erases in the current background,\n"
            "\tam, bce, colors#0x1000000, cols#80, lines#25,\n");
  ASSERT_EQ(std::system("tic -o compiled entries.ti >/dev/null 2>&1"), 0);
  const std::string compiled = At("compiled");
  const TerminfoPlaces places{compiled.c_str(), nullptr, nullptr};
  EXPECT_EQ(LookUpBackColourErase("gb-bce", places), true);
  EXPECT_EQ(LookUpBackColourErase("gb-own", places), false);
  EXPECT_EQ(LookUpBackColourErase("gb-wide", places), true);
}
#endif

// Back-colour erase from the terminal's own description, with GNU screen's and tmux's
// variables as hints: GNU screen without STY (after sudo or su -, a cleared environment) is
// known by its entry, which has no bce.
TEST(BackColourErase, FromTheDescriptionAndTheMultiplexers) {
  const std::optional<bool> none;
  const struct {
    const char* term;
    std::optional<bool> terminfoBce;
    bool inScreen, inTmux, bce;
  } cases[] = {
      {"screen", false, false, false, false},  // GNU screen without STY
      {"screen", false, true, false, false},
      {"screen", none, false, false, false},  // no terminfo at all: the name
      {"screen.xterm-256color", false, false, false, false},
      {"screen-bce", true, true, false, true},
      {"screen-256color-bce", none, true, false, true},
      // Another TERM inside GNU screen (its term command) says nothing of screen itself.
      {"xterm-256color", true, true, false, false},
      // tmux erases in the current background whatever its entry says.
      {"screen", false, false, true, true},
      {"tmux-256color", false, false, true, true},
      {"tmux-256color", false, false, false, false},  // after sudo inside tmux: the entry
      {"screen", false, true, true, false},           // both said: the safe way
      {"xterm-256color", true, false, false, true},
      {"linux", true, false, false, true},
      {"vt100", false, false, false, false},
      {"xterm-kitty", none, false, false, true},  // no entry here: every terminal met does
      // A caller's ANSI-BBS terminal: the board's terminfo describes nothing of it.
      {nullptr, none, false, false, true},
      {"", none, false, false, true},
      {"ansi", false, false, false, true},
      {"ansi", false, true, false, false},
  };
  for (const auto& c : cases) {
    const EraseHints hints{c.term, c.terminfoBce, c.inScreen, c.inTmux};
    EXPECT_EQ(BackColourErase(hints), c.bce)
        << (c.term ? c.term : "(unset)") << " bce " << (c.terminfoBce ? *c.terminfoBce : -1)
        << " STY " << c.inScreen << " TMUX " << c.inTmux;
  }
}

}  // namespace
