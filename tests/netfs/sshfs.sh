#!/usr/bin/env bash
# One board folder through two sshfs mounts, as two machines would mount it: an sshd of our
# own on the loopback of a network namespace of its own, a key made for the test, and two
# mounts with sshfs's default options. sshfs passes no locks to the server, so the writers
# must warn and check must name the mount; the racing figures are printed, not judged.
# Usage (as root): GRINJOKE=... GRINV101=... DEMO_DIR=... tests/netfs/sshfs.sh
source "$(dirname "$0")/lib.sh"
netfs_need sshfs /usr/sbin/sshd ssh-keygen ip nsenter
netfs_begin "sshfs $(sshfs --version 2>&1 | sed -n 's/^SSHFS version //p'), two mounts of one folder"

netfs_host ssh ""
SSH="$NETFS_ROOT/ssh"
EXPORT="$NETFS_ROOT/export"
mkdir -p "$SSH" "$EXPORT"
ssh-keygen -q -t ed25519 -N '' -f "$SSH/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$SSH/client_key"
cp "$SSH/client_key.pub" "$SSH/authorized_keys"
cat >"$SSH/sshd_config" <<CONF
ListenAddress 127.0.0.1:22
HostKey $SSH/host_key
AuthorizedKeysFile $SSH/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $SSH/sshd.pid
Subsystem sftp internal-sftp
CONF
# sshd's privilege separation folder, in a /run of the host's own.
ip netns exec "$NETFS_TAG-ssh" sh -c "
  mount -t tmpfs $NETFS_TAG-run /run && mkdir -p /run/sshd &&
  exec /usr/sbin/sshd -f '$SSH/sshd_config' -E '$SSH/sshd.log'"
wait_until -t 20 test -s "$SSH/sshd.pid" || { fail "sshd did not start"; netfs_end; exit; }

A=$(netfs_mount_point machineA)
B=$(netfs_mount_point machineB)
for view in "$A" "$B"; do
  on_host ssh sshfs -o "IdentityFile=$SSH/client_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null" \
    "root@127.0.0.1:$EXPORT" "$view" || { fail "sshfs did not mount"; netfs_end; exit; }
done
figure "mounts: $(grep -F " $A " /proc/self/mountinfo | sed 's/.* - //')"
netfs_hold "A=$A" "B=$B" "TRUE=$EXPORT"

! wants warning || case_mount_warning "$A" warn
! wants racing || case_racing_adds "$A" "$B" "$EXPORT" "${NETFS_TRIALS:-30}" report
netfs_end
