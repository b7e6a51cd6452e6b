// The atomic replacement that every writer of a stored file goes through: the new bytes go
// into a temporary file in the target's folder, which is then renamed over the target, so a
// reader sees the old file or the new one, whole, and a failure leaves the old one.
#pragma once

#include <span>
#include <string_view>

#include "fileidentity.h"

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

// Replaces the file with exactly these bytes through a temporary file in the same folder
// and a rename (permission bits of a replaced file kept; a symbolic link is written through,
// the link stays). No temporary file is left behind on failure. 0 or a DosError.
int WriteFileAtomically(std::string_view name, std::string_view bytes,
                        Durability durability = Durability::Synced, ReplaceCheck* check = nullptr);
