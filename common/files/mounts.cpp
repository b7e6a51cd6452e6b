// Reading the mount table and judging each mount's locks, the same on every system; only
// the table itself and the folder's full name come from the platform file.
#include "mounts.h"

#include <array>

#include "filenames.h"

namespace {

// File systems that reach other machines and are not known to pass byte-range locks to
// them (FUSE file systems are judged by their prefix).
constexpr std::array<std::string_view, 9> LockLessNetworkTypes = {
    "9p", "afs", "coda", "ncpfs", "ncp", "smbfs", "vboxsf", "vmhgfs", "virtiofs"};
// Network file systems whose locks reach the server, unless an option keeps them local.
constexpr std::array<std::string_view, 5> LockingNetworkTypes = {
    "fuse.glusterfs", "glusterfs", "ceph", "fuse.ceph-fuse", "fuse.ceph"};

// The value of name=value in a comma-separated list; found tells whether it is there.
std::string_view OptionValue(std::string_view options, std::string_view name, bool& found) {
  found = false;
  while (!options.empty()) {
    const size_t comma = options.find(',');
    const std::string_view option = options.substr(0, comma);
    options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
    if (option == name) {
      found = true;
      return {};
    }
    if (option.size() > name.size() && option.starts_with(name) && option[name.size()] == '=') {
      found = true;
      return option.substr(name.size() + 1);
    }
  }
  return {};
}

bool HasOption(std::string_view options, std::string_view name) {
  bool found = false;
  OptionValue(options, name, found);
  return found;
}

// A field of the table with its octal escapes (\040 a blank, \011 a tab, \012 a line end,
// \134 a backslash) turned back into their bytes.
std::string Unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// The next field of a line, parted by one blank, taken off its front.
std::string_view NextField(std::string_view& line) {
  const size_t blank = line.find(' ');
  const std::string_view field = line.substr(0, blank);
  line = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
  return field;
}

// How much of path the mount point covers, in whole folder names; 0 when it is not on it
// ("/" covers every path, with a length of 1).
size_t Covers(std::string_view point, std::string_view path) {
  if (point == "/") return 1;
  if (!path.starts_with(point)) return 0;
  if (path.size() > point.size() && path[point.size()] != '/') return 0;
  return point.size();
}

}  // namespace

bool MountPassesLocks(std::string_view type, std::string_view options) {
  if (type == "nfs" || type == "nfs4") {
    bool found = false;
    const std::string_view localLock = OptionValue(options, "local_lock", found);
    return !HasOption(options, "nolock") && (!found || localLock == "none");
  }
  if (type == "cifs" || type == "smb3") return !HasOption(options, "nobrl");
  for (const std::string_view locking : LockingNetworkTypes)
    if (type == locking) return true;
  // A FUSE file system on a block device of this machine (ntfs-3g, exFAT) is a local disk.
  if (type == "fuseblk") return true;
  if (type == "fuse" || type.starts_with("fuse.")) return false;
  for (const std::string_view lockless : LockLessNetworkTypes)
    if (type == lockless) return false;
  return true;
}

MountFacts FindMount(std::string_view mountinfo, std::string_view path) {
  // Only the point of each line is read until the best line is known: the table is read by
  // every writer.
  std::string_view bestLine;
  std::string bestPoint;
  size_t bestCover = 0;
  while (!mountinfo.empty()) {
    const size_t end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view{} : mountinfo.substr(end + 1);
    // id parent major:minor root point options [optional...] - type source superoptions
    std::string_view rest = line;
    for (int field = 0; field < 4; ++field) NextField(rest);
    const std::string_view escaped = NextField(rest);
    const bool plain = escaped.find('\\') == std::string_view::npos;
    const std::string unescaped = plain ? std::string() : Unescaped(escaped);
    const std::string_view point = plain ? escaped : std::string_view(unescaped);
    const size_t cover = Covers(point, path);
    if (cover == 0 || cover < bestCover || rest.find(" - ") == std::string_view::npos) continue;
    bestCover = cover;
    bestLine = rest;
    bestPoint = point;
  }
  MountFacts best;
  if (bestCover == 0) return best;
  // What is left of the best line: options [optional...] - type source superoptions
  std::string_view rest = bestLine;
  const std::string_view options = NextField(rest);
  rest = rest.substr(rest.find("- ") + 2);
  best.known = true;
  best.point = bestPoint;
  best.type = Unescaped(NextField(rest));
  NextField(rest);
  const std::string_view superOptions = NextField(rest);
  best.passesLocks =
      MountPassesLocks(best.type, std::string(options).append(",").append(superOptions));
  return best;
}

std::string MountLockText(const MountFacts& mount) {
  return "a " + Shown(mount.type) + " mount (" + Shown(mount.point) +
         "), whose locks do not reach the other machines that share it";
}
