#!/usr/bin/env bash
# One board folder on a Samba share reached through the FUSE SMB client smbnetfs: an smbd
# of our own (its own smb.conf and folders) on the loopback of a network namespace of its
# own, and two smbnetfs mounts as two machines. smbnetfs keeps locks on each mount, so the
# writers must warn and check must name the mount; beyond that the door must run there
# (no failed run, no temporary file left) and count --save must store its total.
# Usage (as root): GRINJOKE=... GRINV101=... DEMO_DIR=... tests/netfs/smbnetfs.sh
#   NETFS_DOOR_RUNS (120), NETFS_TRIALS (30)
source "$(dirname "$0")/lib.sh"
netfs_need smbd smbnetfs ip nsenter
netfs_begin "Samba $(smbd --version | awk '{ print $2 }') through smbnetfs, two mounts of one share"

netfs_host smb ""
SMB="$NETFS_ROOT/smb"
EXPORT="$NETFS_ROOT/export"
mkdir -p "$SMB"/{private,lock,state,cache,ncalrpc} "$EXPORT"
cat >"$SMB/smb.conf" <<CONF
[global]
  server role = standalone server
  interfaces = lo
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  private dir = $SMB/private
  lock directory = $SMB/lock
  state directory = $SMB/state
  cache directory = $SMB/cache
  pid directory = $SMB
  ncalrpc dir = $SMB/ncalrpc
  log file = $SMB/log.%m
  passdb backend = tdbsam:$SMB/private/passdb.tdb
  map to guest = Bad User
  guest account = root
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[board]
  path = $EXPORT
  read only = no
  guest ok = yes
  force user = root
CONF
ip netns exec "$NETFS_TAG-smb" smbd -D -s "$SMB/smb.conf"
wait_until -t 20 test -s "$SMB/smbd.pid" || { fail "smbd did not start"; netfs_end; exit; }

# mount_smbnetfs VIEW: an smbnetfs of its own (its own home for its configuration) on VIEW.
mount_smbnetfs() {
  local home="$NETFS_ROOT/home.$(basename "$1")"
  mkdir -p "$home/.smb"
  printf 'include "smbnetfs.auth"\n' >"$home/.smb/smbnetfs.conf"
  printf 'auth "guest" ""\n' >"$home/.smb/smbnetfs.auth"
  chmod 600 "$home/.smb/smbnetfs.auth"
  : >"$home/.smb/smb.conf"
  HOME="$home" on_host smb smbnetfs "$1" || return 1
  wait_until -t 30 test -d "$1/127.0.0.1/board"
}
A=$(netfs_mount_point machineA)
B=$(netfs_mount_point machineB)
mount_smbnetfs "$A" && mount_smbnetfs "$B" || { fail "smbnetfs did not mount the share"; netfs_end; exit; }
figure "mounts: $(grep -F " $A " /proc/self/mountinfo | sed 's/.* - //')"
A="$A/127.0.0.1/board"
B="$B/127.0.0.1/board"
netfs_hold "A=$A" "B=$B" "TRUE=$EXPORT"

! wants warning || case_mount_warning "$A" warn
! wants doors || case_smb_doors "$A" "${NETFS_DOOR_RUNS:-120}"
! wants racing || case_racing_adds "$A" "$B" "$EXPORT" "${NETFS_TRIALS:-30}" report
netfs_end
