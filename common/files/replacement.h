// The atomic replacement that every writer of a stored file goes through: the new bytes go
// into a temporary file in the target's folder, which is then renamed over the target, so a
// reader sees the old file or the new one, whole, and a failure leaves the old one.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fileidentity.h"
#include "sysfile.h"

// How far a replaced file is pushed to disk before the call returns. Either way a reader
// sees the old or the new file, whole, and a crash of the program leaves one of them.
// Synced also keeps the new file through a power cut (file and folder synced): for
// GRINV101.CFG, which a sysop wrote. RenameOnly leaves the writing-out to the system: for
// the door's output screen and companion file, which every run writes anew, so the door
// does not wait on the disk between callers.
enum class Durability { Synced, RenameOnly };

// What a replacement compares its target with, and what it tells of the files it used, for
// a caller that writes several files beside its inputs (the door): the target's own lookup,
// made anyway, tells whether writing it would destroy one of the inputs, and the source and
// the new file come back held open, so the next replacement is compared with them without
// looking them up again. A file held open keeps its identity: no file replaced meanwhile
// passes its inode number on to one of these.
struct ReplaceCheck {
  // The files the target must not be. When it is one of them, hit is its index and the
  // call returns DosAccessDenied, having written nothing.
  std::span<const FileIdentity> inputs;
  int hit = -1;
  // False when the file written is compared with nothing later: it is then not held.
  bool holdWritten = true;
  HeldIdentity source;   // CopyFile: the file copied
  HeldIdentity written;  // the file the target now is (the new one, or the device written)
};

// How the name of every temporary file of the replacement starts, on every system: a writer
// killed before its rename leaves one of these in the folder, and nothing else.
constexpr std::string_view TemporaryNamePrefix = ".grinbox-";

// Replaces the file with exactly these bytes through a temporary file in the same folder
// and a rename (permission bits of a replaced file kept; a symbolic link is written through,
// the link stays). No temporary file is left behind on failure. 0 or a DosError.
int WriteFileAtomically(std::string_view name, std::string_view bytes,
                        Durability durability = Durability::Synced, ReplaceCheck* check = nullptr);

// One replacement: a uniquely named temporary file in the folder of the file it will
// replace, renamed over it by Commit. Whatever is not committed leaves no temporary file
// behind and the target as it was. A target that is a device or a pipe (/dev/null or NUL
// as the output screen) is written straight into instead: renaming a file over it would
// destroy the device node.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Looks at what the name holds now; a symbolic link is followed to the name it finally
  // leads to, which becomes the target. A folder, one of the check's inputs or a file that
  // may not be written in place is refused (DosAccessDenied). 0 or a DosError.
  int Prepare(const std::string& name, ReplaceCheck* check = nullptr);
  // Creates the temporary file (or opens the device or pipe). 0 or a DosError.
  int Create();
  // The file to write the new bytes into.
  int file() const { return file_; }
  // True when the target is a device or a pipe, written straight into.
  bool direct() const { return direct_; }
  // What the target was before: unknown when it did not exist.
  const FileIdentity& oldIdentity() const { return oldIdentity_; }
  // The name written (a symbolic link followed), and what the look at it told.
  const std::string& target() const { return target_; }
  bool exists() const { return exists_; }
  const SysNameInfo& old() const { return old_; }
  // Gives the new file what the old one passes on (permission bits, attributes), makes it
  // durable when asked, closes it and renames it over the target; the check, when given,
  // gets the file the target now is, held. 0 or a DosError.
  int Commit(Durability durability, ReplaceCheck* check = nullptr);

 private:
  int RenameOver(bool synced);

  int file_ = -1;
  std::string temporary_;  // the temporary file's name, until it is renamed
  std::string target_;
  bool exists_ = false;
  bool direct_ = false;
  SysNameInfo old_;
  FileIdentity oldIdentity_;
};
