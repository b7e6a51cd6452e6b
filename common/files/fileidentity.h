// Which file a name leads to: the identity (device and inode) that tells two names of one
// file from names of two files, looked up or held open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True when both names lead to one existing file (links and other spellings included).
bool SameFile(std::string_view a, std::string_view b);
// True when both names lead to one file, or to one name in one folder for a file that does
// not exist yet (links and other spellings included).
bool SameFileOrName(std::string_view a, std::string_view b);

// Where a name leads (its file's device and inode), looked up once so that one name can be
// compared with several; not known when it leads to no file.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
};
FileIdentity IdentifyFile(std::string_view name);
// True when both identities are known and name one file.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// A name's identity taken from the file held open, kept open while the object lives: while
// both of two files are open, equal identities mean one file, which names looked up one
// after the other cannot promise (a file replaced in between frees its inode number for
// the next new file, which may be the other name's). A name that leads to no regular file
// is looked up as IdentifyFile does, and never opened (opening a device has effects of its
// own).
class HeldIdentity {
 public:
  HeldIdentity() = default;
  explicit HeldIdentity(std::string_view name);
  ~HeldIdentity();
  // Takes over a file already open (-1 for none) and its identity, so that a file a routine
  // has open anyway is held without another lookup.
  void Adopt(int file, const FileIdentity& identity);
  HeldIdentity(const HeldIdentity&) = delete;
  HeldIdentity& operator=(const HeldIdentity&) = delete;
  const FileIdentity& identity() const { return identity_; }

 private:
  int file_ = -1;
  FileIdentity identity_;
};

// The file a writer's name leads to. A name that is a symbolic link may lead to a file that
// is there (a file the nodes share), or to none inside the board folder (the current one);
// a link to no file outside it is refused, so that root never creates a file where nobody
// chose to put one of the board's.
struct WriteTarget {
  std::string name;      // the file the name leads to
  bool linked = false;   // the name is a symbolic link
  bool existed = false;  // the file it leads to was there
};
// 0, or a DosError with the reason.
int FindWriteTarget(const std::string& used, WriteTarget& target, std::string& reason);
