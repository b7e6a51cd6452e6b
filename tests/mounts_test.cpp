// The mount table read as Linux writes it, and which mounts pass the writers' locks between
// machines: a table of real lines, so no test needs a real mount.
#include "mounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Disk and memory types pass whatever the listed options. NFS fails on `nolock`, or on
// `local_lock` with a value other than `none`, and passes when neither option appears. CIFS fails
// on `nobrl`. A `fuse.` type is judged by its subtype: glusterfs and ceph-fuse pass, while sshfs,
// smbnetfs, rclone and a bare `fuse` do not.
TEST(MountPassesLocks, JudgesEachTypeByItsOptions) {
  struct Case {
    const char* type;
    const char* options;
    bool passes;
  };
  // The vector type is spelled out because a nested braced list has no type the loop could deduce.
  // The temporary lives until the loop ends, so the reference to each case stays valid.
  for (const Case& c : std::vector<Case>{
           {"ext4", "rw,relatime", true},
           {"tmpfs", "rw,size=1024k", true},
           {"btrfs", "rw,ssd,space_cache=v2", true},
           {"fuseblk", "rw,user_id=0,group_id=0,allow_other,blksize=4096", true},
           {"nfs4", "rw,relatime,vers=4.2,hard,proto=tcp,local_lock=none,addr=10.0.0.2", true},
           {"nfs", "rw,vers=3,hard,proto=tcp,mountproto=udp,local_lock=none", true},
           {"nfs", "rw,vers=3,nolock,proto=tcp,local_lock=all,addr=10.0.0.2", false},
           {"nfs", "rw,vers=3,nolock,proto=tcp,addr=10.0.0.2", false},
           {"nfs", "rw,vers=3,proto=tcp,local_lock=flock", false},
           {"nfs4", "rw,vers=4.1,local_lock=posix", false},
           // An option that only starts like one that matters is another option.
           {"nfs", "rw,vers=3,nolockd,local_lock_x=all", true},
           {"cifs", "rw,vers=3.1.1,cache=strict,username=bbs,uid=0,noforceuid", true},
           {"smb3", "rw,vers=3.1.1,cache=strict", true},
           {"cifs", "rw,vers=3.1.1,cache=strict,nobrl", false},
           {"fuse.glusterfs", "rw,user_id=0,group_id=0,default_permissions,allow_other", true},
           {"ceph", "rw,relatime,name=admin,acl", true},
           {"fuse.ceph-fuse", "rw,nosuid,nodev,user_id=0,group_id=0,allow_other", true},
           {"fuse.sshfs", "rw,nosuid,nodev,user_id=0,group_id=0", false},
           {"fuse.smbnetfs", "rw,nosuid,nodev,user_id=0,group_id=0", false},
           {"fuse", "rw,nosuid,nodev,user_id=0,group_id=0", false},
           {"fuse.rclone", "rw,nosuid,nodev,user_id=0,group_id=0", false},
           {"9p", "rw,sync,dirsync,access=client,trans=virtio", false},
           {"virtiofs", "rw,relatime", false},
           {"vboxsf", "rw,nodev,relatime", false},
       }) {
    EXPECT_EQ(MountPassesLocks(c.type, c.options), c.passes) << c.type << " " << c.options;
  }
}

// A table as /proc/self/mountinfo gives it: optional fields (shared:N, master:N) between the
// options and the dash, blanks and backslashes in names as octal escapes.
constexpr const char* Table =
    "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "30 22 0:26 / /tmp rw,nosuid,nodev shared:5 - tmpfs tmpfs rw,size=1024k\n"
    "40 22 0:40 / /srv/bbs rw,relatime shared:20 - nfs4 nas:/export/bbs "
    "rw,vers=4.2,hard,proto=tcp,local_lock=none,addr=10.0.0.2\n"
    "41 22 0:41 / /srv/old rw,relatime - nfs nas:/export/old rw,vers=3,nolock,local_lock=all\n"
    "42 22 0:42 / /mnt/ssh rw,nosuid,nodev,relatime shared:30 master:2 - fuse.sshfs "
    "bbs@nas:/srv rw,user_id=0,group_id=0\n"
    "43 42 254:1 / /mnt/ssh/local rw,relatime - ext4 /dev/vdb rw\n"
    "44 22 0:44 / /mnt/my\\040board rw - fuse.smbnetfs smbnetfs rw,user_id=0,group_id=0\n"
    "45 22 0:45 / /mnt/back\\134slash rw - cifs //nas/bbs rw,vers=3.1.1,nobrl\n"
    "46 22 0:46 / /srv/bbs rw,relatime - fuse.glusterfs nas:/bbs rw,user_id=0,group_id=0\n"
    "bad line\n"
    "47 22 0:47 / /mnt/short rw -\n";

// Several mount points can contain one path, and the longest wins: `/mnt/ssh/local/board` lies
// under `/`, `/mnt/ssh` and `/mnt/ssh/local`. A match must end at a folder boundary, so
// `/tmpfiles/bbs` falls back to `/` although it starts with the letters of `/tmp`.
TEST(FindMount, TakesTheLongestPointInWholeFolderNames) {
  struct Case {
    const char* path;
    // The point is expected in decoded form: `\040` in the table comes back as a blank. The path
    // is taken literally, so one that holds the four characters `\040` does not match that mount.
    const char* point;
    // For `/srv/bbs/node1` only the type tells which of the two lines won, since the nfs4 and the
    // glusterfs mount share the point and both pass locks.
    const char* type;
    bool passes;
  };
  for (const Case& c : std::vector<Case>{
           {"/", "/", "ext4", true},
           {"/home/bbs", "/", "ext4", true},
           {"/tmp", "/tmp", "tmpfs", true},
           {"/tmpfiles/bbs", "/", "ext4", true},
           {"/srv/old/board", "/srv/old", "nfs", false},
           {"/srv/older", "/", "ext4", true},
           {"/mnt/ssh/board", "/mnt/ssh", "fuse.sshfs", false},
           // A disk mounted inside the sshfs mount is that disk.
           {"/mnt/ssh/local/board", "/mnt/ssh/local", "ext4", true},
           {"/mnt/my board/nodes", "/mnt/my board", "fuse.smbnetfs", false},
           {"/mnt/my\\040board", "/", "ext4", true},
           {"/mnt/back\\slash", "/mnt/back\\slash", "cifs", false},
           // Of two mounts on one point the later hides the earlier.
           {"/srv/bbs/node1", "/srv/bbs", "fuse.glusterfs", true},
           // A line without its type and source is no mount.
           {"/mnt/short", "/", "ext4", true},
       }) {
    // Every case searches the same table, so the two malformed lines at its end are present in
    // each lookup.
    const MountFacts mount = FindMount(Table, c.path);
    EXPECT_TRUE(mount.known) << c.path;
    EXPECT_EQ(mount.point, c.point) << c.path;
    EXPECT_EQ(mount.type, c.type) << c.path;
    EXPECT_EQ(mount.passesLocks, c.passes) << c.path;
  }
}

// With no fitting line the answer is unknown, yet locks count as passed, so callers must check
// `known` to tell this from a real verdict.
TEST(FindMount, KnowsNothingWithoutAFittingLine) {
  EXPECT_FALSE(FindMount("", "/srv/bbs").known);
  EXPECT_TRUE(FindMount("", "/srv/bbs").passesLocks);
  // This table has no `/` line to fall back on. Its one mount has `nolock`, so a wrong match would
  // also turn `passesLocks` false.
  const MountFacts mount = FindMount("40 22 0:40 / /srv/bbs rw - nfs nas:/bbs rw,nolock", "/home");
  EXPECT_FALSE(mount.known);
  EXPECT_TRUE(mount.passesLocks);
}

TEST(MountLockText, NamesTheTypeAndThePointSafely) {
  const MountFacts mount = FindMount(Table, "/mnt/ssh/board");
  EXPECT_EQ(MountLockText(mount),
            "a fuse.sshfs mount (/mnt/ssh), whose locks do not reach the other machines that "
            "share it");
  // These facts are filled in by hand, to put an escape character in the type and a line feed in
  // the point.
  MountFacts odd;
  odd.type = "fuse.x\x1b[2J";
  odd.point = "/mnt/\n";
  // Only the absence of the raw control characters is checked, which leaves open what replaces
  // them. Printed as they are, they could steer a terminal or split the message across lines.
  EXPECT_EQ(MountLockText(odd).find('\x1b'), std::string::npos);
  EXPECT_EQ(MountLockText(odd).find('\n'), std::string::npos);
}

}  // namespace
