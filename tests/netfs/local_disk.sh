#!/usr/bin/env bash
# A writer killed part-way on a local disk: GRINJOKE import cut off by SIGKILL at random
# points of its write, 30 times, each followed by the next add. No network file system is
# needed; the other harnesses run the same case on their mounts.
# Usage: GRINJOKE=... GRINV101=... DEMO_DIR=... tests/netfs/local_disk.sh
source "$(dirname "$0")/lib.sh"
netfs_begin "a local disk"
command -v python3 >/dev/null || { echo "netfs: python3 is missing"; exit 2; }
mkdir -p "$NETFS_ROOT/disk"
case_killed_import "$NETFS_ROOT/disk" "${NETFS_KILL_TRIALS:-30}" "${NETFS_IMPORT_JOKES:-200000}"
case_mount_warning "$NETFS_ROOT/disk" quiet
netfs_end
