#!/usr/bin/env bash
# One board folder on a GlusterFS volume shared by two machines: three servers holding a
# replicated volume and two clients that mount it with the FUSE client's default options,
# each host in a network namespace of its own on a bridge in a namespace of its own, so no
# address of the test is ever on the machine's own network. Runs the racing writers, doors
# beside saves, cycle-mode doors on both machines and the mount's lock knowledge.
# Usage (as root): GRINJOKE=... GRINV101=... DEMO_DIR=... tests/netfs/glusterfs.sh
#   NETFS_TRIALS (30) racing trials, NETFS_DOOR_RUNS (120), NETFS_CYCLES (3),
#   NETFS_CASES (all: warning racing doors cycle), NETFS_MOUNT_OPTIONS (none: the client's
#   defaults; attribute-timeout=0,entry-timeout=0 turns its kernel caches off),
#   NETFS_VOLUME_OPTIONS (none: "performance.stat-prefetch=off ..." sets them on the volume)
source "$(dirname "$0")/lib.sh"
netfs_need glusterd gluster mount.glusterfs ip nsenter python3
netfs_begin "GlusterFS $(glusterd --version | head -1 | awk '{ print $2 }'), 3-server replicated volume, 2 FUSE clients"

NET=10.35.0
VOLUME=grinbox

netfs_hub
for n in 1 2 3; do netfs_host "s$n" "$NET.$n"; done
netfs_host c1 "$NET.11"
netfs_host c2 "$NET.12"

# start_server N: glusterd on host sN with its own working folder, run folder and logs
# (bind-mounted where glusterd looks for them, in the host's own mount namespace) and a brick
# folder of its own.
start_server() {
  local n=$1 dir="$NETFS_ROOT/s$1"
  mkdir -p "$dir/lib" "$dir/log" "$dir/brick"
  cp -a /var/lib/glusterd/. "$dir/lib/"
  ip netns exec "$NETFS_TAG-s$n" sh -c "
    mount -t tmpfs $NETFS_TAG-run /run && mkdir -p /run/gluster &&
    mount --bind '$dir/lib' /var/lib/glusterd && mount --bind '$dir/log' /var/log/glusterfs &&
    exec glusterd -p '$dir/glusterd.pid'"
  wait_until -t 20 test -s "$dir/glusterd.pid"
}
# gluster_cli N ARGS...: the gluster command on server N, which reaches its glusterd through
# the server's own socket. It takes glusterd's root as well as its namespaces: where this
# runs in a chroot, the mount namespace's own root is another system's.
gluster_cli() {
  local n=$1; shift
  nsenter -t "$(cat "$NETFS_ROOT/s$n/glusterd.pid")" -n -m -r gluster --mode=script "$@"
}
peers_connected() { [ "$(gluster_cli 1 peer status | grep -c 'Peer in Cluster (Connected)')" = 2 ]; }
# Three bricks and three self-heal daemons online.
bricks_online() { [ "$(gluster_cli 1 volume status "$VOLUME" --xml | grep -c '<status>1</status>')" = 6 ]; }

for n in 1 2 3; do start_server "$n" || { fail "glusterd $n did not start"; netfs_end; exit; }; done
wait_until -t 20 gluster_cli 1 peer probe "$NET.2" >/dev/null &&
  wait_until -t 20 gluster_cli 1 peer probe "$NET.3" >/dev/null &&
  wait_until -t 30 peers_connected || { fail "the servers did not form a pool"; netfs_end; exit; }
bricks=()
for n in 1 2 3; do bricks+=("$NET.$n:$NETFS_ROOT/s$n/brick"); done
# force: the bricks are folders on the root file system.
wait_until -t 30 gluster_cli 1 volume create "$VOLUME" replica 3 "${bricks[@]}" force >/dev/null ||
  { fail "the volume was not made"; netfs_end; exit; }
for option in ${NETFS_VOLUME_OPTIONS:-}; do
  gluster_cli 1 volume set "$VOLUME" "${option%%=*}" "${option#*=}" >/dev/null ||
    { fail "volume option $option refused"; netfs_end; exit; }
done
gluster_cli 1 volume start "$VOLUME" >/dev/null &&
  wait_until -t 30 bricks_online || { fail "the volume did not start"; netfs_end; exit; }

# The two machines, each mounting from another server, with the client's default options
# (its log aside).
A=$(netfs_mount_point machineA)
B=$(netfs_mount_point machineB)
options=${NETFS_MOUNT_OPTIONS:+,$NETFS_MOUNT_OPTIONS}
on_host c1 mount -t glusterfs -o "log-file=$NETFS_ROOT/clientA.log$options" "$NET.1:/$VOLUME" "$A" &&
  on_host c2 mount -t glusterfs -o "log-file=$NETFS_ROOT/clientB.log$options" "$NET.2:/$VOLUME" "$B" ||
  { fail "the clients did not mount the volume"; netfs_end; exit; }
figure "mounts: $(grep -F " $A " /proc/self/mountinfo | sed 's/.* - //')${NETFS_VOLUME_OPTIONS:+; volume: $NETFS_VOLUME_OPTIONS}"
# What is stored is read from the first server's brick, past every client cache.
TRUE="$NETFS_ROOT/s1/brick"
netfs_hold "A=$A" "B=$B" "TRUE=$TRUE"

! wants warning || case_mount_warning "$A" quiet
! wants racing || case_racing_adds "$A" "$B" "$TRUE" "${NETFS_TRIALS:-30}"
# Saves on the other machine, then on both machines at once.
! wants doors || case_doors_beside_saves "$B" "${NETFS_DOOR_RUNS:-120}" "$A"
! wants doors || case_doors_beside_saves "$B" "${NETFS_DOOR_RUNS:-120}" "$A" "$B"
! wants cycle || case_cycle_doors "$A" "$B" 10 "${NETFS_CYCLES:-3}"
netfs_end
