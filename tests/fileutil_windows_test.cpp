// The file routines on Windows: binary mode everywhere, atomic replacement with the old
// file's attributes, identity from the handle, Windows names and DOS codes from Windows
// errors.
#include <windows.h>
#undef CopyFile

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "doserror.h"
#include "fileidentity.h"
#include "fileutil.h"
#include "jokedb.h"
#include "linereader.h"
#include "replacement.h"
#include "test_files.h"
#include "winfile.h"

namespace {

class WindowsFileTest : public TempFolderTest {
 protected:
  WindowsFileTest() : TempFolderTest("grinbox-winfiles") {}
};

// Every byte value, the ones a text mode would change (CR, LF, 0x1A) among them.
std::string AllBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>((at * 7 + at / 251) & 0xFF);
  if (size > 3) bytes.replace(0, 4, "\x1a\r\n\n");
  return bytes;
}

bool HoldsTemporaryFile(const std::string& path) {
  for (const std::string& name : FolderEntries(path)) {
    if (name.rfind(".grinbox-", 0) == 0) return true;
  }
  return false;
}

DWORD Attributes(const std::string& name) {
  return GetFileAttributesA(name.c_str());
}

// The last write time of a file, in 100 ns units; 0 when it cannot be read.
unsigned long long WriteTime(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

void SetWriteTime(const std::string& name, unsigned long long ticks) {
  const HANDLE file =
      CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

TEST_F(WindowsFileTest, CopyFileIsByteForByteWithTheTemplatesTime) {
  // An odd time (2001, with a fraction of a second) no copy made now would have.
  constexpr unsigned long long Odd = 126270000001234567ull;
  for (const size_t size :
       {size_t{0}, size_t{4}, size_t{1024}, size_t{1025}, size_t{3 * 1024 * 1024 + 17}}) {
    const std::string bytes = AllBytes(size);
    WriteFile("GRINSC01.RBO", bytes);
    SetWriteTime("GRINSC01.RBO", Odd);
    ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), 0) << size;
    EXPECT_EQ(ReadFile("LOGON.RBO"), bytes) << size;
    EXPECT_EQ(WriteTime("LOGON.RBO"), Odd) << size;
  }
  // Every later run replaces the screen of the run before.
  WriteFile("GRINSC01.RBO", "new");
  ASSERT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), 0);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "new");
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(WindowsFileTest, WrittenTextKeepsItsLineEnds) {
  const std::string text = "GRINBOX VER. 1.01\r\n\r\nQ\x1a?\r\nA\n";
  ASSERT_EQ(WriteFileAtomically("LOGON.TXT", text), 0);
  EXPECT_EQ(ReadFile("LOGON.TXT"), text);
  ASSERT_EQ(WriteFileAtomically("LOGON.TXT", "short\r\n"), 0);
  EXPECT_EQ(ReadFile("LOGON.TXT"), "short\r\n");

  WriteFile("JOKES.DAT", "Q1\r\nA1");
  ASSERT_EQ(AppendJoke("JOKES.DAT",
                       "Q\x1a"
                       "2",
                       "A2"),
            0);
  EXPECT_EQ(ReadFile("JOKES.DAT"),
            "Q1\r\nA1\r\nQ\x1a"
            "2\r\nA2\r\n");
  std::string question, answer;
  ASSERT_TRUE(PickJoke("JOKES.DAT", 2, question, answer));
  EXPECT_EQ(question,
            "Q\x1a"
            "2");
  EXPECT_EQ(answer, "A2");
}

TEST_F(WindowsFileTest, ReadOnlyDestinationIsRefusedAndAttributesAreKept) {
  WriteFile("GRINSC01.RBO", "template");
  WriteFile("LOGON.RBO", "old");
  ASSERT_TRUE(SetFileAttributesA("LOGON.RBO", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "LOGON.RBO"), DosAccessDenied);
  EXPECT_EQ(WriteFileAtomically("LOGON.RBO", "new"), DosAccessDenied);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "old");
  ASSERT_TRUE(SetFileAttributesA("LOGON.RBO", FILE_ATTRIBUTE_NORMAL));

  WriteFile("LOGON.TXT", "old");
  ASSERT_TRUE(SetFileAttributesA("LOGON.TXT", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(WriteFileAtomically("LOGON.TXT", "new"), 0);
  EXPECT_EQ(ReadFile("LOGON.TXT"), "new");
  EXPECT_NE(Attributes("LOGON.TXT") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

// Another node reading the companion while the door replaces it: the reader reads the old
// file whole, and the replacement goes through once the reader lets go (at once where
// Windows can rename over an open file, else after the reader closes it).
TEST_F(WindowsFileTest, AReaderKeepsTheOldFileWholeWhileItIsReplaced) {
  WriteFile("LOGON.TXT", "old companion\r\n");
  LineReader reader;
  ASSERT_TRUE(reader.Open("LOGON.TXT"));
  std::string line;
  std::thread otherNode([&] {
    Sleep(200);
    reader.ReadLine(line);
    reader.Close();
  });
  const int result = WriteFileAtomically("LOGON.TXT", "new companion\r\n");
  otherNode.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(line, "old companion");
  EXPECT_EQ(ReadFile("LOGON.TXT"), "new companion\r\n");
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

// A reader that never lets go: the replacement gives up with access denied, the old file
// stays whole and no temporary file is left.
TEST_F(WindowsFileTest, AReaderThatHoldsOnLeavesTheOldFile) {
  WriteFile("LOGON.TXT", "old companion\r\n");
  const HANDLE holder =
      CreateFileA("LOGON.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WriteFileAtomically("LOGON.TXT", "new companion\r\n"), DosAccessDenied);
  CloseHandle(holder);
  EXPECT_EQ(ReadFile("LOGON.TXT"), "old companion\r\n");
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(WindowsFileTest, NamesAsWindowsSpellsThem) {
  ASSERT_TRUE(CreateDirectoryA("SCREENS", nullptr));
  ASSERT_TRUE(CreateDirectoryA("BBS", nullptr));
  WriteFile("SCREENS\\GRINSC01.RBO", "template");
  WriteFile("BBS\\JOKES.DAT", "q\r\na\r\n");
  const std::string absolute = folder().string() + "\\BBS\\JOKES.DAT";
  const struct {
    std::string name;
    bool exists;
  } cases[] = {
      {"BBS\\JOKES.DAT", true},
      {"BBS/JOKES.DAT", true},
      {"bbs\\jokes.dat", true},
      {absolute, true},
      {".\\BBS\\..\\BBS\\JOKES.DAT", true},
      {"BBS\\MISSING.DAT", false},
      {"BBS", false},
      {"NOFOLDER\\JOKES.DAT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;

  // A name one folder up, as a board that keeps its screens beside the door's folder has.
  SetCurrentDirectoryA("BBS");
  EXPECT_EQ(CopyFile("..\\SCREENS\\GRINSC01.RBO", "..\\SCREENS\\LOGON.RBO"), 0);
  EXPECT_EQ(CopyFile("../screens/grinsc01.rbo", "LOGON.RBO"), 0);
  SetCurrentDirectoryA("..");
  EXPECT_EQ(ReadFile("SCREENS\\LOGON.RBO"), "template");
  EXPECT_EQ(ReadFile("BBS\\LOGON.RBO"), "template");

  // A drive without a folder is that drive's current folder: here, this one.
  const std::string drive = folder().string().substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  EXPECT_EQ(WriteFileAtomically(drive + "LOGON.TXT", "on the drive\r\n"), 0);
  EXPECT_EQ(ReadFile("LOGON.TXT"), "on the drive\r\n");
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(WindowsFileTest, ACodePage437NameIsTheSameNameOnDisk) {
  // 0x81 is u with an umlaut in code page 437, as a name typed in GRINCONF is stored.
  WriteFile("JOKES.DAT", "q\r\na\r\n");
  ASSERT_EQ(CopyFile("JOKES.DAT", "WITZ\x81.DAT"), 0);
  const HANDLE file = CreateFileW(L"WITZ\u00fc.DAT", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(FileExists("witz\x81.dat"));  // the ASCII letters in another case
}

TEST_F(WindowsFileTest, OneFileByAnyOtherNameIsTheSameFile) {
  const std::string bytes = AllBytes(3000);
  WriteFile("GRINSC01.RBO", bytes);
  ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
  const bool linked = CreateHardLinkA("HARD.RBO", "GRINSC01.RBO", nullptr) != 0;
  const std::string sameFile[] = {"GRINSC01.RBO",
                                  "grinsc01.rbo",
                                  ".\\GRINSC01.RBO",
                                  "SUB\\..\\GrInSc01.RbO",
                                  folder().string() + "\\GRINSC01.RBO",
                                  linked ? "HARD.RBO" : "GRINSC01.RBO"};
  for (const std::string& other : sameFile) {
    EXPECT_TRUE(SameFile("GRINSC01.RBO", other)) << other;
    EXPECT_EQ(CopyFile("GRINSC01.RBO", other), 0) << other;
    EXPECT_EQ(ReadFile("GRINSC01.RBO"), bytes) << other;
  }
  WriteFile("OTHER.RBO", bytes);
  EXPECT_FALSE(SameFile("GRINSC01.RBO", "OTHER.RBO"));
  EXPECT_FALSE(SameFile("GRINSC01.RBO", "MISSING.RBO"));
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

TEST_F(WindowsFileTest, FailuresAreDosCodesAndLeaveNothingBehind) {
  WriteFile("GRINSC01.RBO", "template");
  WriteFile("LOGON.RBO", "old screen");
  ASSERT_TRUE(CreateDirectoryA("FOLDER", nullptr));
  const struct {
    std::string source, destination;
    int result;
  } cases[] = {
      {"", "NEW.RBO", DosFileNotFound},
      {"GRINSC01.RBO", "", DosFileNotFound},
      {"MISSING.RBO", "NEW.RBO", DosFileNotFound},
      {"NOTHING", "LOGON.RBO", DosFileNotFound},
      {"NOFOLDER\\GRINSC01.RBO", "NEW.RBO", DosPathNotFound},
      {"GRINSC01.RBO", "NOFOLDER\\NEW.RBO", DosPathNotFound},
      {"GRINSC01.RBO", "NOFOLDER/NEW.RBO", DosPathNotFound},
      {"FOLDER", "NEW.RBO", DosAccessDenied},
      {"GRINSC01.RBO", "FOLDER", DosAccessDenied},
      {"GRINSC01.RBO", "BAD|NAME.RBO", DosPathNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopyFile(c.source, c.destination), c.result) << c.source << " -> " << c.destination;
  }
  EXPECT_EQ(ReadFile("NEW.RBO"), "<missing>");
  EXPECT_EQ(ReadFile("LOGON.RBO"), "old screen");
  EXPECT_TRUE(FolderEntries("FOLDER").empty());
  EXPECT_FALSE(HoldsTemporaryFile("."));

  // A device is written into, never replaced; one is never read from, since a device such
  // as CON would wait for typing.
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "NUL"), 0);
  EXPECT_FALSE(HoldsTemporaryFile("."));
  EXPECT_EQ(CopyFile("NUL", "NEW.RBO"), DosAccessDenied);
  LineReader reader;
  EXPECT_FALSE(reader.Open("NUL"));
  EXPECT_EQ(reader.error(), DosAccessDenied);
  EXPECT_EQ(ReadFile("NEW.RBO"), "<missing>");
}

TEST(DosErrorFromWindows, MapsToTheDosCodes) {
  const struct {
    DWORD error;
    int dos;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, DosFileNotFound},
      {ERROR_PATH_NOT_FOUND, DosPathNotFound},
      {ERROR_INVALID_NAME, DosPathNotFound},
      {ERROR_INVALID_DRIVE, DosPathNotFound},
      {ERROR_BAD_NETPATH, DosPathNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, DosTooManyOpenFiles},
      {ERROR_ACCESS_DENIED, DosAccessDenied},
      {ERROR_SHARING_VIOLATION, DosAccessDenied},
      {ERROR_LOCK_VIOLATION, DosAccessDenied},
      {ERROR_WRITE_PROTECT, DosWriteProtected},
      {ERROR_NOT_READY, 21},
      {ERROR_GEN_FAILURE, DosGeneralFailure},
      {ERROR_DISK_FULL, DosGeneralFailure},
      {ERROR_HANDLE_DISK_FULL, DosGeneralFailure},
      {ERROR_NOT_ENOUGH_MEMORY, DosGeneralFailure},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromWindows(c.error), c.dos) << c.error;
    // The errno form gives the same result wherever errno has the distinction.
    if (c.dos != 21) {
      EXPECT_EQ(DosErrorFromErrno(ErrnoFromWindows(c.error)), c.dos) << c.error;
    }
  }
}

}  // namespace

namespace {

// Device names hold in every folder and with any extension; only the exact names do.
TEST(IsDeviceName, KnowsTheNamesWindowsGivesItsDevices) {
  const struct {
    const char* name;
    bool device;
  } cases[] = {
      {"NUL", true},
      {"nul.txt", true},
      {"C:\\BBS\\COM1.DAT", true},
      {"../screens/Lpt9", true},
      {"C:AUX", true},
      {"CON ", true},
      {"CONOUT$", true},
      {"\\\\.\\COM10", true},
      {"//./pipe/grinbox", true},
      {"COM0", false},
      {"COM10", false},
      {"CONSOLE.DAT", false},
      {"NULL", false},
      {"CON\\JOKES.DAT", false},
      {"JOKES.DAT", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDeviceName(c.name), c.device) << c.name;
}

// Missing and there-but-unreadable are told apart, a device is never opened to look, and
// nothing is left open.
TEST_F(WindowsFileTest, ProbeFileTellsMissingFromUnreadable) {
  WriteFile("JOKES.DAT", "q\r\na\r\n");
  ASSERT_TRUE(CreateDirectoryA("FOLDER", nullptr));
  const size_t before = OpenDescriptors();
  const struct {
    std::string name;
    FileState state;
  } cases[] = {
      {"JOKES.DAT", FileState::Readable},
      {"jokes.dat", FileState::Readable},
      {".\\FOLDER\\..\\JOKES.DAT", FileState::Readable},
      {"JOKES.DAT" + std::string(80, ' '), FileState::Readable},  // past the 79th byte
      {"", FileState::Missing},
      {"MISSING.DAT", FileState::Missing},
      {"NOFOLDER\\JOKES.DAT", FileState::Missing},
      {"JOKES.DAT\\X", FileState::Missing},
      {"JO*KES.DAT", FileState::Missing},  // no file can have this name
      {"FOLDER", FileState::Unreadable},
      {"NUL", FileState::Unreadable},
      {"CON", FileState::Unreadable},
      {"FOLDER\\com1.dat", FileState::Unreadable},
      {"\\\\.\\pipe\\grinbox-none", FileState::Unreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProbeFile(c.name), c.state) << c.name;
    EXPECT_EQ(FileExists(c.name), c.state == FileState::Readable) << c.name;
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// Only a disk file is copied or read: a device or a pipe is refused at once, and nothing is
// created. A device stays a fine destination (NUL swallows the copy).
TEST_F(WindowsFileTest, CopyAndReadRefuseWhatIsNoDiskFile) {
  for (const char* source : {"NUL", "CON", "aux.rbo", "\\\\.\\pipe\\grinbox-none"}) {
    EXPECT_EQ(CopyFile(source, "LOGON.RBO"), DosAccessDenied) << source;
    EXPECT_EQ(ReadFile("LOGON.RBO"), "<missing>") << source;
    LineReader reader;
    EXPECT_FALSE(reader.Open(source)) << source;
    EXPECT_EQ(reader.error(), DosAccessDenied) << source;
  }
  WriteFile("GRINSC01.RBO", "\x1b[2J template");
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "NUL"), DosOk);
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

// Once the stop flag is set (Ctrl+C, a closed console), a copy and a read stop at their
// next block with a failure, and the copy leaves neither a temporary file nor a changed
// destination.
TEST_F(WindowsFileTest, StopFlagEndsCopiesAndReads) {
  const std::string screen = AllBytes(3 * 1024 * 1024);
  WriteFile("GRINSC01.RBO", screen);
  WriteFile("LOGON.RBO", "old screen");
  WriteFile("JOKES.DAT", "q\r\na\r\n");
  std::atomic<int> stop = 1;
  SetFileStopFlag(&stop);
  EXPECT_NE(CopyFile("GRINSC01.RBO", "LOGON.RBO"), DosOk);
  EXPECT_NE(WriteFileAtomically("LOGON.TXT", "companion"), DosOk);
  LineReader reader;
  ASSERT_TRUE(reader.Open("JOKES.DAT"));
  std::string line;
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_NE(reader.error(), 0);
  stop = 0;
  EXPECT_EQ(CopyFile("GRINSC01.RBO", "NEW.RBO"), DosOk);
  SetFileStopFlag(nullptr);
  EXPECT_EQ(ReadFile("LOGON.RBO"), "old screen");
  EXPECT_EQ(ReadFile("LOGON.TXT"), "<missing>");
  EXPECT_EQ(ReadFile("NEW.RBO"), screen);
  EXPECT_FALSE(HoldsTemporaryFile("."));
}

// The settings file is recognised under any spelling Windows accepts, in any case, whether
// it exists yet or not.
TEST_F(WindowsFileTest, SameFileOrNameSeesThroughSpellingsOfOneName) {
  ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
  const struct {
    std::string name;
    bool same;
  } cases[] = {
      {"GRINV101.CFG", true},
      {"./GRINV101.CFG", true},
      {".\\grinv101.cfg", true},
      {"SUB\\..\\Grinv101.Cfg", true},
      {"SUB/GRINV101.CFG", false},
      {"GRINV101.CFGX", false},
      {"NOFOLDER\\GRINV101.CFG", false},
      {"", false},
  };
  for (bool exists : {false, true}) {
    if (exists) WriteFile("GRINV101.CFG", "settings");
    for (const auto& c : cases) {
      EXPECT_EQ(SameFileOrName(c.name, "GRINV101.CFG"), c.same) << c.name << " " << exists;
    }
  }
}

}  // namespace
