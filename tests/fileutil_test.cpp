// The file routines: names, FileExists, CopyFile, atomic replacement and the line reader.
#include "fileutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "doserror.h"
#include "fileidentity.h"
#include "filenames.h"
#include "linereader.h"
#include "replacement.h"
#include "scoped_process.h"
#include "test_files.h"

namespace {

// Each test runs in a fresh temporary folder, which is also the current directory.
class FileTest : public TempFolderTest {
 protected:
  FileTest() : TempFolderTest("grinbox-files") {}
};

// True when a temporary file of the replacement routines is left in the folder.
bool HoldsTemporaryFile(const std::string& path) {
  for (const std::string& name : FolderEntries(path)) {
    // With position 0, rfind can match only at the very start of the name, so a file that merely
    // contains the prefix further on is not counted.
    if (name.rfind(".grinbox-", 0) == 0) return true;
  }
  return false;
}

// Bytes of the given size that are not all alike, so a misplaced block shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // Multiplying by 7 repeats every 256 bytes, so the second term adds one more for each 251 bytes
  // passed: byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1 and byte 1024 is 4. Blocks swapped or
  // written twice at such a distance therefore compare unequal.
  for (size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>((at * 7 + at / 251) & 0xFF);
  return bytes;
}

struct stat StatOf(const std::string& name) {
  // The link itself is examined, not what it points to; the S_ISLNK checks on destinations depend
  // on that. On failure the zeroed structure is returned, and the caller goes on with a recorded
  // failure.
  struct stat info {};
  EXPECT_EQ(lstat(name.c_str(), &info), 0) << name;
  return info;
}

// Gives the file a modification time with nanoseconds that no copy made now would have.
void SetOddTimes(const std::string& name) {
  // The first entry is the access time, the second the modification time. The second one is
  // repeated as plain numbers in the test of destinations that are kept, so the two places must
  // change together.
  const struct timespec times[2] = {{1000000000, 111111111}, {1234567890, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

// Whether permissions are enforced for this process (they are not for root).
bool PermissionsEnforced() {
  // The effective user counts here, since that is the one the kernel checks file access against.
  return geteuid() != 0;
}

// The table fixes the order of the steps: the name ends at the NUL, is cut to 79 bytes, and only
// then loses its blanks. 78 letters followed by two blanks and an x are cut to 78 letters and one
// blank, and that blank goes too, leaving 78. A tab is not a blank and stays.
TEST(FileRoutineName, TakesAtMost79BytesStopsAtNulAndDropsTrailingBlanks) {
  const std::string long80(80, 'n');
  const struct {
    std::string name;
    std::string used;
  } cases[] = {
      {"", ""},
      {"GRINV101.CFG", "GRINV101.CFG"},
      {std::string(79, 'n'), std::string(79, 'n')},
      {long80, std::string(79, 'n')},
      {std::string("AB\0CD", 5), "AB"},
      {std::string("\0AB", 3), ""},
      {std::string(79, 'n') + std::string("\0", 1), std::string(79, 'n')},
      // Blanks at the end are no part of the name; blanks in front and inside are.
      {"LOGON.RBO ", "LOGON.RBO"},
      {"JOKES.DAT   ", "JOKES.DAT"},
      {" LOGON.RBO", " LOGON.RBO"},
      {"MY JOKES.DAT", "MY JOKES.DAT"},
      {"   ", ""},
      {"LOGON.RBO\t", "LOGON.RBO\t"},
      {std::string(78, 'n') + "  x", std::string(78, 'n')},
      {std::string("AB \0CD", 6), "AB"},
  };
  // The size is printed instead of the name because several cases differ only in their length or
  // hold a NUL.
  for (const auto& c : cases) EXPECT_EQ(FileRoutineName(c.name), c.used) << c.name.size();
}

TEST_F(FileTest, FileExistsOnlyForFilesThatOpen) {
  WriteFile("JOKES.DAT", "q\r\na\r\n");
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  ASSERT_EQ(symlink("NOWHERE", "DANGLING"), 0);
  // The number of open descriptors is taken before the calls and compared after them, so a file
  // left open on either the true or the false path shows.
  const size_t before = OpenDescriptors();
  const struct {
    std::string name;
    bool exists;
  } cases[] = {
      {"JOKES.DAT", true}, {"./JOKES.DAT", true},  {std::string("JOKES.DAT\0.BAK", 14), true},
      {"", false},         {"MISSING.DAT", false}, {"NOFOLDER/JOKES.DAT", false},
      {"FOLDER", false},   {"DANGLING", false},
  };
  // FOLDER needs more than a successful open to be refused, as POSIX lets a directory be opened
  // for reading. DANGLING exists as a link, but its target does not.
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FileTest, FileExistsTestsTheFirst79Bytes) {
  const std::string name(79, 'n');
  WriteFile(name, "x");
  EXPECT_TRUE(FileExists(name + "MORE"));
  // The name one byte shorter is a different name. A match here would mean that names are compared
  // by their beginning.
  EXPECT_FALSE(FileExists(std::string(78, 'n')));
}

TEST_F(FileTest, FileExistsWhenUnreadable) {
  // Root can read a file with mode 0, so under root the expectation would fail without anything
  // being wrong.
  if (!PermissionsEnforced()) GTEST_SKIP() << "running as root: permissions are not enforced";
  WriteFile("SECRET.DAT", "x");
  ASSERT_EQ(chmod("SECRET.DAT", 0), 0);
  EXPECT_FALSE(FileExists("SECRET.DAT"));
}

// A pipe or a device is no file: FileExists says so at once, without waiting for a writer.
TEST_F(FileTest, FileExistsDoesNotWaitForAPipeWriter) {
  // A plain open of a pipe for reading waits until somebody opens it for writing. Nobody does
  // here, so a routine that waits would hang the test instead of failing it.
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  EXPECT_FALSE(FileExists("PIPE"));
}

// Missing and there-but-unreadable are told apart; nothing is left open, nothing blocks.
TEST_F(FileTest, ProbeFileTellsMissingFromUnreadable) {
  WriteFile("JOKES.DAT", "q\r\na\r\n");
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  ASSERT_EQ(symlink("NOWHERE", "DANGLING"), 0);
  ASSERT_EQ(symlink("/dev/zero", "ZERO"), 0);
  ASSERT_EQ(symlink("JOKES.DAT", "LINKED"), 0);
  const size_t before = OpenDescriptors();
  const struct {
    std::string name;
    FileState state;
  } cases[] = {
      {"JOKES.DAT", FileState::Readable},
      {"LINKED", FileState::Readable},
      {"", FileState::Missing},
      {"MISSING.DAT", FileState::Missing},
      {"NOFOLDER/JOKES.DAT", FileState::Missing},
      {"JOKES.DAT/X", FileState::Missing},
      {"DANGLING", FileState::Missing},
      {"FOLDER", FileState::Unreadable},
      {"PIPE", FileState::Unreadable},
      {"ZERO", FileState::Unreadable},
      {"/dev/null", FileState::Unreadable},
      {"/dev/zero", FileState::Unreadable},
      {"/dev/tty", FileState::Unreadable},
  };
  // JOKES.DAT/X uses a file as a folder, which counts as missing, just like an absent folder.
  // /dev/tty must give the same answer whether or not the test has a controlling terminal.
  for (const auto& c : cases) {
    EXPECT_EQ(ProbeFile(c.name), c.state) << c.name;
    // FileExists is true for exactly one of the states, so the two functions must not drift apart:
    // there-but-unreadable still means false.
    EXPECT_EQ(FileExists(c.name), c.state == FileState::Readable) << c.name;
  }
  EXPECT_EQ(OpenDescriptors(), before);
  if (PermissionsEnforced()) {
    WriteFile("SECRET.DAT", "x");
    // The owner may write but not read: permission to write does not make a file readable to the
    // probe.
    ASSERT_EQ(chmod("SECRET.DAT", 0200), 0);
    EXPECT_EQ(ProbeFile("SECRET.DAT"), FileState::Unreadable);
  }
}

// Only a regular file is copied or read: a pipe without a writer, an endless device and a
// link to one are refused at once, and nothing is created.
TEST_F(FileTest, CopyAndReadRefuseWhatIsNoRegularFile) {
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", "ZERO"), 0);
  ASSERT_EQ(symlink("/dev/urandom", "RANDOM"), 0);
  // /dev/zero, /dev/full and /dev/urandom never reach an end when read, so copying them would fill
  // the disk. /dev/null ends at once and could be copied as an empty file, yet it is refused by
  // the same rule.
  for (const char* source : {"PIPE", "ZERO", "RANDOM", "/dev/zero", "/dev/full", "/dev/null"}) {
    EXPECT_EQ(CopyFile(source, "LOGON.RBO"), DosAccessDenied) << source;
    // The helper answers with this text for a file that is not there, which tells a destination
    // never created from one created empty.
    EXPECT_EQ(ReadFile("LOGON.RBO"), "<missing>") << source;
    LineReader reader;
    EXPECT_FALSE(reader.Open(source)) << source;
    EXPECT_EQ(reader.error(), DosAccessDenied) << source;
  }
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

// A device stays a fine destination (/dev/null swallows the copy), but a terminal does not:
// a file's bytes never reach one.
TEST_F(FileTest, CopyFileToADeviceButNeverToATerminal) {
  WriteFile("GRINSC01.RBO", "\x1b[2J template");
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "/dev/null"), DosOk);
  // A pseudo-terminal has two ends: what a program writes to the slave can be read from the
  // master. The test hands over the slave's name and listens on the master.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string terminal = ptsname(master);
  EXPECT_EQ(CopyFile("GRINSC01.RBO", terminal), DosAccessDenied);
  EXPECT_EQ(WriteFileAtomically(terminal, "\x1b[2J"), DosAccessDenied);
  char byte = 0;
  // Without this the read would wait forever in the good case, where nothing was sent. Now it
  // returns -1 at once, and a single byte received gives 1 and fails the test.
  fcntl(master, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(master, &byte, 1), -1) << "the terminal received bytes";
  close(slave);
  close(master);
}

// Once the stop flag is set, a copy and a read stop at their next block with a failure, and
// the copy leaves neither a temporary file nor a changed destination.
TEST_F(FileTest, StopFlagEndsCopiesAndReads) {
  WriteFile("GRINSC01.RBO", Pattern(3 * 1024 * 1024));
  WriteFile("LOGON.RBO", "old screen");
  WriteFile("JOKES.DAT", "q\r\na\r\n");
  // The flag is already up before the copy starts, so the result does not depend on timing.
  std::atomic<int> stop = 1;
  SetFileStopFlag(&stop);
  EXPECT_NE(CopyFile("GRINSC01.RBO", "LOGON.RBO"), DosOk);
  LineReader reader;
  // Opening still succeeds with the flag up; it is the reading that looks at it. ReadLine then
  // returns false as it does at the end of a file, and only error() tells the two apart.
  ASSERT_TRUE(reader.Open("JOKES.DAT"));
  std::string line;
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_NE(reader.error(), 0);
  // The same copy goes through once the flag is down, which shows that the flag and nothing else
  // caused the failure above.
  stop = 0;
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "NEW.RBO"), DosOk);
  // The flag is a local variable and its address was handed out, so it has to be withdrawn before
  // this function returns; later tests would otherwise have a dead variable consulted.
  SetFileStopFlag(nullptr);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "old screen");
  EXPECT_EQ(ReadFile("NEW.RBO"), Pattern(3 * 1024 * 1024));
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

// The settings file is recognised under any spelling, whether it exists yet or not.
TEST_F(FileTest, SameFileOrNameSeesThroughSpellingsOfOneName) {
  // SUB has to exist, because the system resolves SUB/.. only through a real folder.
  ASSERT_EQ(mkdir("SUB", 0755), 0);
  ASSERT_EQ(symlink("GRINV101.CFG", "LINK.CFG"), 0);
  const struct {
    std::string name;
    bool same;
  } cases[] = {
      {"GRINV101.CFG", true},        {"./GRINV101.CFG", true},
      {"SUB/../GRINV101.CFG", true}, {"LINK.CFG", true},
      {"grinv101.cfg", false},       {"SUB/GRINV101.CFG", false},
      {"GRINV101.CFGX", false},      {"", false},
  };
  // The pass without the file comes first. Nothing can be compared by inode then, and LINK.CFG
  // dangles, so the answer must come from resolving names. The second pass creates the file and
  // expects the same answers.
  for (bool exists : {false, true}) {
    if (exists) WriteFile("GRINV101.CFG", "settings");
    for (const auto& c : cases) {
      EXPECT_EQ(SameFileOrName(c.name, "GRINV101.CFG"), c.same) << c.name << " " << exists;
    }
  }
}

// A held identity is the open file's: a name replaced after it was taken no longer matches
// it, and the held file's inode number cannot go to the next new file while it is held. A
// pipe or a device is looked up, never opened.
TEST_F(FileTest, HeldIdentitiesAreThoseOfOpenFiles) {
  WriteFile("LOGON.TXT", "old");
  const HeldIdentity held("LOGON.TXT");
  ASSERT_TRUE(held.identity().known);
  EXPECT_TRUE(SameFile(held.identity(), IdentifyFile("LOGON.TXT")));
  WriteFile("NEW.TXT", "new");
  // The rename gives the name LOGON.TXT to the new file. The old file has no name left and lives
  // on only because it is held open.
  ASSERT_EQ(rename("NEW.TXT", "LOGON.TXT"), 0);
  EXPECT_FALSE(SameFile(held.identity(), IdentifyFile("LOGON.TXT")));
  // Some file systems hand a freed inode number to the next file created. Twenty new files give
  // such a reuse a good chance to appear if the old file were not really held.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "FRESH" + std::to_string(i);
    WriteFile(name, "x");
    EXPECT_FALSE(SameFile(held.identity(), IdentifyFile(name))) << name;
  }
  EXPECT_FALSE(HeldIdentity("MISSING.TXT").identity().known);
  EXPECT_FALSE(HeldIdentity("").identity().known);
  EXPECT_TRUE(HeldIdentity("/dev/null").identity().known);
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  // This object stays alive during the open below. Had it opened the pipe for reading, that open
  // would find a reader and succeed instead of failing with ENXIO.
  const HeldIdentity pipe("PIPE");
  EXPECT_TRUE(SameFile(pipe.identity(), IdentifyFile("PIPE")));
  // Nobody holds the pipe open for reading: a writer that will not wait is refused.
  EXPECT_EQ(open("PIPE", O_WRONLY | O_NONBLOCK), -1);
  EXPECT_EQ(errno, ENXIO);
}

TEST_F(FileTest, CopyFileCopiesEverySizeWithItsTimestamp) {
  // The sizes cover an empty file, one byte, both sides of 1024 and a large file whose last 17
  // bytes do not fill a block. From the second round on, the destination exists and is replaced.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{1023}, size_t{1024}, size_t{1025},
                            size_t{3 * 1024 * 1024 + 17}}) {
    const std::string bytes = Pattern(size);
    WriteFile("GRINSC01.RBO", bytes);
    // Writing the source again gave it the current time, so the odd time has to be set anew in
    // each round.
    SetOddTimes("GRINSC01.RBO");
    ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), 0) << size;
    EXPECT_EQ(ReadFile("LOGON.RBO"), bytes) << size;
    const struct stat source = StatOf("GRINSC01.RBO");
    const struct stat copy = StatOf("LOGON.RBO");
    EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec) << size;
    EXPECT_EQ(copy.st_mtim.tv_nsec, source.st_mtim.tv_nsec) << size;
    EXPECT_EQ(ReadFile("GRINSC01.RBO"), bytes) << size;
  }
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

// A replacement given the files it must not be refuses a target that is one of them (by
// its own name or through a link), writing nothing, and hands back the source and the new
// file, so the next replacement is compared with the file just written.
TEST_F(FileTest, ReplacementsRefuseTheirInputsAndHandBackWhatTheyWrote) {
  WriteFile("GRINSC01.RBO", "template");
  WriteFile("JOKES.DAT", "jokes");
  std::vector<std::string> targets = {"JOKES.DAT"};
#ifndef _WIN32
  ASSERT_EQ(symlink("JOKES.DAT", "LINK.RBO"), 0);
  targets.push_back("LINK.RBO");
#endif
  // GRINV101.CFG does not exist, so the first identity is an unknown one. It must match no target,
  // yet it keeps its place in the list, which is why a hit on JOKES.DAT is reported as index 1.
  const FileIdentity inputs[] = {IdentifyFile("GRINV101.CFG"), IdentifyFile("JOKES.DAT")};
  for (const std::string& target : targets) {
    ReplaceCheck check;
    check.inputs = inputs;
    EXPECT_EQ(CopyFile("GRINSC01.RBO", target, Durability::RenameOnly, &check), DosAccessDenied);
    EXPECT_EQ(check.hit, 1) << target;
    EXPECT_EQ(ReadFile("JOKES.DAT"), "jokes") << target;
  }
  ReplaceCheck copy;
  copy.inputs = inputs;
  ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO", Durability::RenameOnly, &copy), 0);
  // -1 stands for no match, since 0 is a valid index.
  EXPECT_EQ(copy.hit, -1);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "template");
  EXPECT_TRUE(SameFile(copy.source.identity(), IdentifyFile("GRINSC01.RBO")));
  EXPECT_TRUE(SameFile(copy.written.identity(), IdentifyFile("LOGON.RBO")));

  // These are the identities the finished copy handed back, source first and new file second. The
  // copy object lives to the end of the test and keeps both files held, so their inode numbers
  // cannot pass to other files meanwhile.
  const FileIdentity written[] = {copy.source.identity(), copy.written.identity()};
  for (const char* target : {"GRINSC01.RBO", "LOGON.RBO"}) {
    ReplaceCheck check;
    check.inputs = written;
    check.holdWritten = false;
    EXPECT_EQ(WriteFileAtomically(target, "text", Durability::RenameOnly, &check), DosAccessDenied);
    // The hit is the position in the list above: 0 for the template, 1 for the screen just
    // written.
    EXPECT_EQ(check.hit, std::string(target) == "LOGON.RBO" ? 1 : 0) << target;
  }
  EXPECT_EQ(ReadFile("LOGON.RBO"), "template");
  // The same two inputs let a third name through, so the check refuses only its own inputs and not
  // every write that follows a copy.
  ReplaceCheck companion;
  companion.inputs = written;
  ASSERT_EQ(WriteFileAtomically("LOGON.TXT", "text", Durability::RenameOnly, &companion), 0);
  EXPECT_EQ(ReadFile("LOGON.TXT"), "text");
  EXPECT_TRUE(SameFile(companion.written.identity(), IdentifyFile("LOGON.TXT")));
}

// A destination that already holds the source's bytes and time is what the copy would make
// of it: a copy that may leave the writing-out to the system keeps that file (and hands it
// back as the file written); one that differs in a byte or its time, or a copy that must
// reach the disk, replaces it.
TEST_F(FileTest, CopyFileKeepsADestinationThatIsAlreadyTheCopy) {
  const std::string bytes = Pattern(3000);
  WriteFile("GRINSC01.RBO", bytes);
  SetOddTimes("GRINSC01.RBO");
  std::string changed = bytes;
  // Only the very last byte differs while size and time agree, so a comparison that trusts those
  // two, or stops early, would wrongly keep the file.
  changed[2999] ^= 1;
  const struct {
    const char* what;
    std::string old;
    bool sameTime;
    Durability durability;
    bool kept;
  } cases[] = {
      {"the copy", bytes, true, Durability::RenameOnly, true},
      {"a byte changed", changed, true, Durability::RenameOnly, false},
      {"a byte short", bytes.substr(1), true, Durability::RenameOnly, false},
      {"another time", bytes, false, Durability::RenameOnly, false},
      {"a copy that must reach the disk", bytes, true, Durability::Synced, false},
  };
  for (const auto& c : cases) {
    WriteFile("LOGON.RBO", c.old);
    if (c.sameTime) {
      // The time is taken from a real copy and not from the source, so the destination carries
      // exactly what a copy ends up with on this file system.
      ASSERT_EQ(CopyFile("GRINSC01.RBO", "TIMES.RBO"), 0);
      const struct stat times = StatOf("TIMES.RBO");
      const struct timespec both[2] = {times.st_atim, times.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, "LOGON.RBO", both, 0), 0);
    }
    // The inode number tells keeping from replacing, as the content and time are the same
    // afterwards either way. A replacement is made while the old file still exists, so it cannot
    // have the old number.
    const ino_t before = StatOf("LOGON.RBO").st_ino;
    ReplaceCheck check;
    ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO", c.durability, &check), 0) << c.what;
    EXPECT_EQ(ReadFile("LOGON.RBO"), bytes) << c.what;
    const struct stat copy = StatOf("LOGON.RBO");
    EXPECT_EQ(copy.st_mtim.tv_sec, 1234567890) << c.what;
    EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789) << c.what;
    EXPECT_EQ(copy.st_ino == before, c.kept) << c.what;
    // This holds in both outcomes: a kept file is reported as the written one too, so callers need
    // not know which happened.
    EXPECT_TRUE(SameFile(check.written.identity(), IdentifyFile("LOGON.RBO"))) << c.what;
  }
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(FileTest, CopyFileTruncatesALargerDestination) {
  WriteFile("GRINSC01.RBO", "new");
  // Three bytes replace 5000. Writing into the old file without shortening it would leave 4997 old
  // bytes behind.
  WriteFile("LOGON.RBO", Pattern(5000));
  ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), 0);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "new");
}

TEST_F(FileTest, CopyFileErrorsAndNothingLeftBehind) {
  WriteFile("GRINSC01.RBO", "template");
  WriteFile("LOGON.RBO", "old screen");
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  const struct {
    std::string source, destination;
    int result;
  } cases[] = {
      {"", "NEW.RBO", DosFileNotFound},
      {"GRINSC01.RBO", "", DosFileNotFound},
      {std::string("\0X", 2), "NEW.RBO", DosFileNotFound},
      {"MISSING.RBO", "NEW.RBO", DosFileNotFound},
      {"NOFOLDER/GRINSC01.RBO", "NEW.RBO", DosPathNotFound},
      {"GRINSC01.RBO/X", "NEW.RBO", DosPathNotFound},
      {"GRINSC01.RBO", "NOFOLDER/NEW.RBO", DosPathNotFound},
      {"FOLDER", "NEW.RBO", DosAccessDenied},
      {"GRINSC01.RBO", "FOLDER", DosAccessDenied},
      {"MISSING.RBO", "LOGON.RBO", DosFileNotFound},
      {"FOLDER", "LOGON.RBO", DosAccessDenied},
  };
  // A name that starts with a NUL is empty and gives file not found. A file used as a folder gives
  // path not found. Where the source is bad and LOGON.RBO is the destination, the old screen must
  // survive, which is checked after the loop.
  for (const auto& c : cases) {
    EXPECT_EQ(CopyFile(c.source, c.destination), c.result) << c.source << " -> " << c.destination;
  }
  EXPECT_EQ(ReadFile("NEW.RBO"), "<missing>");
  EXPECT_EQ(ReadFile("LOGON.RBO"), "old screen");
  // A folder given as the destination is an error; the copy is not placed inside it under the
  // source's name.
  EXPECT_TRUE(FolderEntries("FOLDER").empty());
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(FileTest, CopyFileIntoAReadOnlyFolderIsDenied) {
  if (!PermissionsEnforced()) GTEST_SKIP() << "running as root: permissions are not enforced";
  WriteFile("GRINSC01.RBO", "template");
  ASSERT_EQ(mkdir("LOCKED", 0755), 0);
  WriteFile("LOCKED/LOGON.RBO", "old");
  // The file inside stays writable; only the folder is locked. Replacing a file renames another
  // over it, which changes the folder, so the folder's permission decides.
  ASSERT_EQ(chmod("LOCKED", 0555), 0);
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "LOCKED/LOGON.RBO"), DosAccessDenied);
  EXPECT_EQ(ReadFile("LOCKED/LOGON.RBO"), "old");
  // A destination that already is the copy fails there as any other: no copy could be made.
  ASSERT_EQ(chmod("LOCKED", 0755), 0);
  ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOCKED/LOGON.RBO"), 0);
  ASSERT_EQ(chmod("LOCKED", 0555), 0);
  // RenameOnly is the mode that may keep an identical destination, so this is the call that could
  // wrongly report success without having tried to write.
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "LOCKED/LOGON.RBO", Durability::RenameOnly), DosAccessDenied);
  EXPECT_FALSE(HoldsTemporaryFile("LOCKED"));
}

TEST_F(FileTest, ReadOnlyDestinationIsLeftAlone) {
  if (!PermissionsEnforced()) GTEST_SKIP() << "running as root: permissions are not enforced";
  WriteFile("GRINSC01.RBO", "template");
  WriteFile("LOGON.RBO", "old");
  // The folder is still writable, so a rename over this file would succeed. The refusal therefore
  // needs a check of the file's own permission before it is replaced.
  ASSERT_EQ(chmod("LOGON.RBO", 0444), 0);
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), DosAccessDenied);
  EXPECT_EQ(WriteFileAtomically("LOGON.RBO", "new"), DosAccessDenied);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "old");
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(FileTest, CopyFileOfAnUnreadableSourceIsDenied) {
  if (!PermissionsEnforced()) GTEST_SKIP() << "running as root: permissions are not enforced";
  WriteFile("GRINSC01.RBO", "template");
  ASSERT_EQ(chmod("GRINSC01.RBO", 0), 0);
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), DosAccessDenied);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "<missing>");
}

// The system reports ENOENT for a missing folder as well as for a missing file, and this table
// turns it into file not found. The path not found that CopyFile gives for a missing folder must
// thus be worked out outside this function.
TEST(DosErrorFromErrno, MapsToTheDosCodes) {
  const struct {
    int error;
    int dos;
  } cases[] = {
      {ENOENT, DosFileNotFound},   {ENOTDIR, DosPathNotFound},    {ENAMETOOLONG, DosPathNotFound},
      {ELOOP, DosPathNotFound},    {EMFILE, DosTooManyOpenFiles}, {ENFILE, DosTooManyOpenFiles},
      {EACCES, DosAccessDenied},   {EPERM, DosAccessDenied},      {EISDIR, DosAccessDenied},
      {EROFS, DosWriteProtected},  {EIO, DosReadFault},           {ENOSPC, DosGeneralFailure},
      {EDQUOT, DosGeneralFailure}, {EFBIG, DosGeneralFailure},    {SysStaleHandle, DosStaleHandle},
      {ENOTCONN, DosNetworkError}, {ECONNRESET, DosNetworkError}, {ETIMEDOUT, DosNetworkError},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.error), c.dos) << c.error;
}

TEST_F(FileTest, CopyFileWithNoDescriptorLeftIsTooManyOpenFiles) {
  WriteFile("GRINSC01.RBO", "template");
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // Every descriptor below the highest open one counts as taken.
  struct rlimit cap = old;
  // dup returns the lowest free number. With 0, 1 and 2 open it gives 3, and a limit of 3 allows
  // only numbers below it, all of them in use, so the next open fails with EMFILE.
  cap.rlim_cur = static_cast<rlim_t>(dup(0));
  close(static_cast<int>(cap.rlim_cur));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &cap), 0);
  // Both results are only stored here and judged after the limit is restored, because the checks
  // below open files themselves.
  const int result = CopyFile("GRINSC01.RBO", "LOGON.RBO");
  const bool exists = FileExists("GRINSC01.RBO");
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(result, DosTooManyOpenFiles);
  // The file is there, but FileExists answers whether it can be opened, and at that moment it
  // could not.
  EXPECT_FALSE(exists);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "<missing>");
}

TEST_F(FileTest, CopyFileThatCannotFinishKeepsTheOldDestination) {
  WriteFile("GRINSC01.RBO", Pattern(64 * 1024));
  WriteFile("LOGON.RBO", "old screen");
  int result;
  {
    // The source is sixteen times the cap, so the copy fails partway, after some bytes could have
    // been written. The inner block ends the cap's life before the checks run.
    FileSizeCap cap(4096);
    result = CopyFile("GRINSC01.RBO", "LOGON.RBO");
  }
  EXPECT_NE(result, 0);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "old screen");
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(FileTest, CopyFileOntoAFullDeviceFails) {
  WriteFile("GRINSC01.RBO", "template");
  ASSERT_EQ(access("/dev/full", W_OK), 0);
  // This device refuses every write with ENOSPC, which the error table maps to the general
  // failure.
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "/dev/full"), DosGeneralFailure);
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/full").st_mode));
}

TEST_F(FileTest, CopyFileWritesIntoADeviceInsteadOfReplacingIt) {
  WriteFile("GRINSC01.RBO", "template");
  ASSERT_EQ(mkdir("dev", 0755), 0);
  // The link leads out of the test folder to the real device. A copy that replaced the link's
  // target would swap /dev/null for a regular file when run as root.
  ASSERT_EQ(symlink("/dev/null", "dev/LOGON.RBO"), 0);
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "dev/LOGON.RBO"), 0);
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
  // A temporary file belongs beside the file it replaces, and here that would be the system's
  // /dev, so that folder is searched.
  EXPECT_FALSE(HoldsTemporaryFile("/dev"));
}

TEST_F(FileTest, CopyFileOntoItselfLeavesItWhole) {
  const std::string bytes = Pattern(3000);
  WriteFile("GRINSC01.RBO", bytes);
  ASSERT_EQ(symlink("GRINSC01.RBO", "LINK.RBO"), 0);
  // A hard link is a second name of equal standing: resolving paths does not show that it is the
  // same file, only comparing identities does.
  ASSERT_EQ(link("GRINSC01.RBO", "HARD.RBO"), 0);
  ASSERT_EQ(mkdir("SUB", 0755), 0);
  const std::string sameFile[] = {
      "GRINSC01.RBO", "./GRINSC01.RBO", "SUB/../GRINSC01.RBO",
      "LINK.RBO",     "HARD.RBO",       folder().string() + "/GRINSC01.RBO"};
  for (const std::string& destination : sameFile) {
    // Opening the destination for a fresh write would empty the source before it was read. Copying
    // a file onto itself counts as a success and changes nothing.
    EXPECT_EQ(CopyFile("GRINSC01.RBO", destination), 0) << destination;
    EXPECT_EQ(ReadFile("GRINSC01.RBO"), bytes) << destination;
  }
  EXPECT_EQ(CopyFile("LINK.RBO", "GRINSC01.RBO"), 0);
  EXPECT_EQ(ReadFile("GRINSC01.RBO"), bytes);
  EXPECT_TRUE(S_ISLNK(StatOf("LINK.RBO").st_mode));
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(FileTest, CopyFileWritesThroughASymbolicLink) {
  WriteFile("GRINSC01.RBO", "template");
  ASSERT_EQ(mkdir("SCREENS", 0755), 0);
  WriteFile("SCREENS/REAL.RBO", "old");
  // A relative link is read from the link's own folder.
  ASSERT_EQ(symlink("REAL.RBO", "SCREENS/LOGON.RBO"), 0);
  // The chain is CHAIN.RBO to SCREENS/LOGON.RBO to REAL.RBO, and the last step is read inside
  // SCREENS. Reading it from the current folder would create a stray REAL.RBO there.
  ASSERT_EQ(symlink("SCREENS/LOGON.RBO", "CHAIN.RBO"), 0);
  ASSERT_EQ(symlink("SCREENS/NEW.RBO", "DANGLING.RBO"), 0);

  ASSERT_EQ(CopyFile("GRINSC01.RBO", "CHAIN.RBO"), 0);
  EXPECT_EQ(ReadFile("SCREENS/REAL.RBO"), "template");
  EXPECT_TRUE(S_ISLNK(StatOf("CHAIN.RBO").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf("SCREENS/LOGON.RBO").st_mode));

  // A link whose target is absent is no error: the target is created and the link stays.
  ASSERT_EQ(CopyFile("GRINSC01.RBO", "DANGLING.RBO"), 0);
  EXPECT_EQ(ReadFile("SCREENS/NEW.RBO"), "template");
  EXPECT_TRUE(S_ISLNK(StatOf("DANGLING.RBO").st_mode));
  EXPECT_FALSE(HoldsTemporaryFile("."));
  EXPECT_FALSE(HoldsTemporaryFile("SCREENS"));
}

TEST_F(FileTest, CopyFileOntoALinkLoopFails) {
  WriteFile("GRINSC01.RBO", "template");
  // Each link names the other, so following them ends in ELOOP, which the error table turns into
  // path not found.
  ASSERT_EQ(symlink("LOOP2", "LOOP1"), 0);
  ASSERT_EQ(symlink("LOOP1", "LOOP2"), 0);
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "LOOP1"), DosPathNotFound);
  EXPECT_TRUE(S_ISLNK(StatOf("LOOP1").st_mode));
}

TEST_F(FileTest, ReplacedFilesKeepTheirPermissionBits) {
  WriteFile("GRINSC01.RBO", "template");
  // Source and destinations have three different modes, so the result shows whose bits were used:
  // a replaced file keeps its own, not the source's.
  ASSERT_EQ(chmod("GRINSC01.RBO", 0600), 0);
  WriteFile("LOGON.RBO", "old");
  ASSERT_EQ(chmod("LOGON.RBO", 0640), 0);
  WriteFile("LOGON.TXT", "old");
  ASSERT_EQ(chmod("LOGON.TXT", 0604), 0);
  ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), 0);
  ASSERT_EQ(WriteFileAtomically("LOGON.TXT", "new"), 0);
  EXPECT_EQ(StatOf("LOGON.RBO").st_mode & 07777, 0640u);
  EXPECT_EQ(StatOf("LOGON.TXT").st_mode & 07777, 0604u);

  // A new file has no old bits to keep: it gets 0666 without the mask's bits, and 0666 & ~027 is
  // 0640. The source's 0600 plays no part.
  const mode_t oldMask = umask(027);
  const int copied = CopyFile("GRINSC01.RBO", "NEW.RBO");
  const int written = WriteFileAtomically("NEW.TXT", "new");
  // The mask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  umask(oldMask);
  ASSERT_EQ(copied, 0);
  ASSERT_EQ(written, 0);
  EXPECT_EQ(StatOf("NEW.RBO").st_mode & 07777, 0640u);
  EXPECT_EQ(StatOf("NEW.TXT").st_mode & 07777, 0640u);
}

TEST_F(FileTest, WriteFileAtomicallyReplacesWholeOrNotAtAll) {
  ASSERT_EQ(WriteFileAtomically("LOGON.TXT", "first\r\n"), 0);
  EXPECT_EQ(ReadFile("LOGON.TXT"), "first\r\n");
  ASSERT_EQ(WriteFileAtomically("LOGON.TXT", ""), 0);
  EXPECT_EQ(ReadFile("LOGON.TXT"), "");
  ASSERT_EQ(symlink("LOGON.TXT", "LINK.TXT"), 0);
  // A NUL ends a name but not the contents: all three bytes must arrive.
  ASSERT_EQ(WriteFileAtomically("LINK.TXT", std::string("a\0b", 3)), 0);
  EXPECT_EQ(ReadFile("LOGON.TXT"), std::string("a\0b", 3));
  EXPECT_TRUE(S_ISLNK(StatOf("LINK.TXT").st_mode));

  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  EXPECT_EQ(WriteFileAtomically("", "x"), DosFileNotFound);
  EXPECT_EQ(WriteFileAtomically("FOLDER", "x"), DosAccessDenied);
  EXPECT_EQ(WriteFileAtomically("NOFOLDER/X.TXT", "x"), DosPathNotFound);
  {
    FileSizeCap cap(4096);
    EXPECT_NE(WriteFileAtomically("LOGON.TXT", Pattern(10000)), 0);
  }
  EXPECT_EQ(ReadFile("LOGON.TXT"), std::string("a\0b", 3));
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST(CountNewlines, AgreesWithAPlainCount) {
  // Lengths 31, 32 and 33 lie around a size at which block-wise counting would pass to its
  // remainder. The 100000 newlines in a row would overflow a running count kept in single bytes.
  std::vector<std::string> blocks = {"",
                                     "\n",
                                     "a",
                                     "\r\n\r\n",
                                     std::string(31, '\n'),
                                     std::string(32, '\n'),
                                     std::string(33, '\n'),
                                     std::string(100000, '\n'),
                                     Pattern(100000)};
  // The newline is the last byte of each block, at lengths 1, 8, 15 and so on up to 197, so a
  // remainder that is not counted shows as one too few.
  for (size_t size = 0; size < 200; size += 7) blocks.push_back(Pattern(size) + "\n");
  for (const std::string& block : blocks) {
    size_t expected = 0;
    for (const char byte : block) expected += byte == '\n';
    EXPECT_EQ(CountNewlines(block.data(), block.size()), expected) << block.size();
  }
  // Counting from an odd address gives the same answer.
  const std::string block = Pattern(5000);
  size_t expected = 0;
  for (size_t at = 3; at < block.size(); ++at) expected += block[at] == '\n';
  EXPECT_EQ(CountNewlines(block.data() + 3, block.size() - 3), expected);
}

// A file's lines as the line reader gives them.
std::vector<std::string> ReadLines(const std::string& name) {
  std::vector<std::string> lines;
  LineReader reader;
  EXPECT_TRUE(reader.Open(name));
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  // ReadLine returns false at the end and on a failure alike; without this check a broken read
  // would look like a short file.
  EXPECT_EQ(reader.error(), 0);
  return lines;
}

TEST_F(FileTest, LineReaderSplitsAtCrLfAndLoneLf) {
  using Lines = std::vector<std::string>;
  const std::string nul("\0", 1);
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\n", {"one"}},
      {"one\n", {"one"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"\r", {"\r"}},
      {"a\rb\r", {"a\rb\r"}},
      {"a\r\r\n", {"a\r"}},
      {"1\r\n2\n3", {"1", "2", "3"}},
      {"q\r\n\r\na\r\n", {"q", "", "a"}},
      {"x" + nul + "y\r\n" + nul, {"x" + nul + "y", nul}},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n", {"1", "2", "3", "4", "5", "6", "7"}},
      {"1\n2\n3\n4\n5\n6\n7\n8", {"1", "2", "3", "4", "5", "6", "7", "8"}},
  };
  for (const auto& c : cases) {
    WriteFile("LINES.DAT", c.bytes);
    EXPECT_EQ(ReadLines("LINES.DAT"), c.lines) << c.bytes;
    LineReader counter;
    ASSERT_TRUE(counter.Open("LINES.DAT"));
    // The odd start value proves that CountLines sets the result itself, even to 0 for an empty
    // file.
    uint64_t lines = 99;
    EXPECT_TRUE(counter.CountLines(lines, nullptr));
    EXPECT_EQ(lines, c.lines.size()) << c.bytes;
    // Skipping k lines lands on line k + 1.
    for (size_t skip = 0; skip <= c.lines.size() + 1; ++skip) {
      LineReader skipper;
      ASSERT_TRUE(skipper.Open("LINES.DAT"));
      EXPECT_EQ(skipper.SkipLines(skip), skip <= c.lines.size()) << c.bytes << " " << skip;
      std::string line;
      EXPECT_EQ(skipper.ReadLine(line), skip < c.lines.size()) << c.bytes << " " << skip;
      if (skip < c.lines.size()) {
        EXPECT_EQ(line, c.lines[skip]);
      }
    }
  }
}

TEST_F(FileTest, LineReaderAcrossBlockBoundaries) {
  // A line end split between two reads, at each position around the block size.
  constexpr size_t Block = LineReaderBlockSize;
  // At length Block - 1 the CR is the last byte of the first block and the LF the first byte of
  // the second, so the reader must remember the CR across the two.
  for (size_t length = Block - 3; length <= Block + 2; ++length) {
    const std::string first(length, 'q');
    WriteFile("LINES.DAT", first + "\r\nanswer\r\n");
    EXPECT_EQ(ReadLines("LINES.DAT"),
              (std::vector<std::string>{first.substr(0, MaxLineLength), "answer"}))
        << length;
    // Skipping is tested apart from reading, because it has to find the same split line end
    // without handing out the line.
    LineReader skipper;
    ASSERT_TRUE(skipper.Open("LINES.DAT"));
    ASSERT_TRUE(skipper.SkipLines(1));
    std::string line;
    ASSERT_TRUE(skipper.ReadLine(line));
    EXPECT_EQ(line, "answer") << length;
  }
  // A line longer than several blocks, and a last line without an end after a full block.
  const std::string longLine(3 * Block + 5, 'x');
  // The last line starts 8 bytes into the fourth block and runs 4 bytes into the fifth, so its
  // start has to be kept while more is read.
  WriteFile("LINES.DAT", "a\n" + longLine + "\n" + std::string(Block - 4, 'y'));
  EXPECT_EQ(ReadLines("LINES.DAT"),
            (std::vector<std::string>{"a", longLine.substr(0, MaxLineLength),
                                      std::string(MaxLineLength, 'y')}));
}

// A line longer than the limit gives its first MaxLineLength bytes, and the next line is
// the line after it; the CR of a CR LF never stays behind at the limit.
TEST_F(FileTest, LineReaderCutsLongLinesAtTheLimit) {
  constexpr size_t Limit = MaxLineLength;
  const std::string at(Limit, 'q');
  const struct {
    std::string line;  // the bytes of the first line, its line end not included
    std::string end;
    std::string expected;
  } cases[] = {
      {std::string(Limit - 1, 'q'), "\r\n", std::string(Limit - 1, 'q')},
      {at, "\r\n", at},
      {at, "\n", at},
      {at + "\r", "\n", at},
      {at + "\r", "\r\n", at},
      {at + "x", "\r\n", at},
      {std::string(Limit - 1, 'q') + "\r", "\r\n", std::string(Limit - 1, 'q') + "\r"},
      {at + std::string(5 * LineReaderBlockSize, 'z'), "\r\n", at},
      {at + "\r" + std::string(10, 'z'), "\n", at},
  };
  // A CR just past the limit is part of the line end only if an LF follows. A CR that is itself
  // the last byte within the limit, with another CR LF after it, is data and is kept. The second
  // line shows that the rest of an overlong line is thrown away and not returned as a line of its
  // own.
  for (const auto& c : cases) {
    WriteFile("LINES.DAT", c.line + c.end + "answer" + c.end);
    EXPECT_EQ(ReadLines("LINES.DAT"), (std::vector<std::string>{c.expected, "answer"}))
        << c.line.size() << " bytes, then " << c.end.size();
  }
  // A last line without a line end is cut the same way.
  WriteFile("LINES.DAT", "question\r\n" + at + "tail");
  EXPECT_EQ(ReadLines("LINES.DAT"), (std::vector<std::string>{"question", at}));
}

TEST_F(FileTest, LineReaderOpenFailures) {
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {"", DosFileNotFound},
      {"MISSING.DAT", DosFileNotFound},
      {"NOFOLDER/JOKES.DAT", DosPathNotFound},
      {"FOLDER", DosAccessDenied},
  };
  for (const auto& c : cases) {
    LineReader reader;
    EXPECT_FALSE(reader.Open(c.name)) << c.name;
    EXPECT_EQ(reader.error(), c.error) << c.name;
    std::string line;
    // A reader whose open failed can still be asked for a line and simply has none.
    EXPECT_FALSE(reader.ReadLine(line));
  }
}

TEST_F(FileTest, CountLinesReportsProgressAndClosesWhenItThrows) {
  std::string bytes;
  // At 28 bytes a line this makes 2.8 million bytes, enough for the progress function to be called
  // more than once.
  for (int line = 0; line < 100000; ++line) bytes += "a joke line of some length\r\n";
  WriteFile("JOKES.DAT", bytes);
  const size_t before = OpenDescriptors();
  {
    LineReader reader;
    ASSERT_TRUE(reader.Open("JOKES.DAT"));
    std::vector<uint64_t> reports;
    uint64_t lines = 0;
    ASSERT_TRUE(reader.CountLines(lines, [&](uint64_t soFar) { reports.push_back(soFar); }));
    EXPECT_EQ(lines, 100000u);
    ASSERT_GE(reports.size(), 2u);
    // Each report is a running total that must grow, so no total is reported twice, and the last
    // one is the final count.
    for (size_t at = 1; at < reports.size(); ++at) EXPECT_GT(reports[at], reports[at - 1]);
    EXPECT_EQ(reports.back(), 100000u);
  }
  try {
    LineReader reader;
    ASSERT_TRUE(reader.Open("JOKES.DAT"));
    uint64_t lines = 0;
    // The exception passes through CountLines, and leaving the try block destroys the reader. The
    // descriptor count at the end shows that this closed the file.
    reader.CountLines(lines, [](uint64_t) { throw std::runtime_error("F10"); });
    ADD_FAILURE() << "the progress exception was swallowed";
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
