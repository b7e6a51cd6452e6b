// Which file system a folder is on, as the system's mount table tells it, and whether the
// writers' lock reaches every machine that shares it. The lock keeps writers on two machines
// apart only where the file system passes byte-range locks to its server; elsewhere each
// machine's writers see only their own machine's locks and the sysop must be told.
#pragma once

#include <string>
#include <string_view>

// What the mount table says of the mount a folder is on.
struct MountFacts {
  bool known = false;  // the folder's mount was found in the table
  std::string point;   // where it is mounted
  std::string type;    // as the table names it: ext4, nfs4, cifs, fuse.sshfs
  // Its locks reach every machine that mounts it (true for a mount not known at all: the
  // programs warn only on what they know).
  bool passesLocks = true;
};

// Whether a mount of that type, with those options (the mount's and the file system's, as
// one comma-separated list), passes byte-range locks between machines. Local disks, NFS
// with locking, CIFS, GlusterFS and CephFS do. NFS mounted nolock or with a local_lock other
// than none, CIFS mounted nobrl, sshfs, smbnetfs and every other FUSE or network file
// system not known to pass them do not.
bool MountPassesLocks(std::string_view type, std::string_view options);

// The mount that path (absolute, its links resolved) is on, in a table written as Linux's
// /proc/self/mountinfo: the mount whose point is the longest leading part of the path, in
// whole folder names; of mounts on one point the last, which hides the others. Not known
// when no line fits.
MountFacts FindMount(std::string_view mountinfo, std::string_view path);

// The mount of a folder (relative to the current folder, links followed) on this system. Not
// known when the folder or the table cannot be read.
MountFacts FolderMount(const std::string& folder);

// What a mount that passes no locks means for the board, in a few words for a writer's
// warning and check's finding: "a fuse.sshfs mount (/mnt/bbs), whose locks do not reach
// the other machines that share it".
std::string MountLockText(const MountFacts& mount);
