#!/usr/bin/env bash
# One board folder on CephFS shared by two machines: a throw-away cluster (one monitor, one
# manager, one OSD keeping its objects in memory, one metadata server) on the loopback of a
# network namespace of its own, with its own configuration and data folders, and two
# ceph-fuse clients as two machines. Runs the racing writers, doors beside saves, cycle-mode
# doors on both machines and the mount's lock knowledge, then kills machine A's client in
# the middle of an import and looks at what the next add on machine B leaves.
# Usage (as root): GRINJOKE=... GRINV101=... DEMO_DIR=... tests/netfs/cephfs.sh
#   NETFS_TRIALS (30) racing trials, NETFS_DOOR_RUNS (120), NETFS_CYCLES (3),
#   NETFS_KILL_TRIALS (10) imports killed, NETFS_CLIENT_KILLS (3) clients killed during an
#   import (each costs the file system's session timeout, about a minute),
#   NETFS_CASES (all: warning racing doors cycle import client)
source "$(dirname "$0")/lib.sh"
netfs_need ceph-mon ceph-osd ceph-mgr ceph-mds ceph-fuse monmaptool ceph uuidgen ip nsenter
netfs_begin "CephFS $(ceph --version | awk '{ print $3 }'), one memstore OSD, 2 ceph-fuse clients"

netfs_host ceph ""
CEPH="$NETFS_ROOT/ceph"
mkdir -p "$CEPH"/{run,log,crash,mon,osd,mgr,mds}
FSID=$(uuidgen)
export CEPH_CONF="$CEPH/ceph.conf"
cat >"$CEPH_CONF" <<CONF
[global]
fsid = $FSID
mon host = v2:127.0.0.1:3300
public addr = 127.0.0.1
ms bind ipv6 = false
auth cluster required = none
auth service required = none
auth client required = none
run dir = $CEPH/run
admin socket = $CEPH/run/\$name.asok
log file = $CEPH/log/\$name.log
pid file = $CEPH/run/\$name.pid
crash dir = $CEPH/crash
mon data = $CEPH/mon
osd data = $CEPH/osd
mgr data = $CEPH/mgr
mds data = $CEPH/mds
keyring = $CEPH/keyring
osd objectstore = memstore
memstore device bytes = 2147483648
osd pool default size = 1
osd pool default min size = 1
osd crush chooseleaf type = 0
mon allow pool size one = true
mon allow pool delete = true
mon warn on pool no redundancy = false
mgr initial modules =
CONF

# in_ceph COMMAND...: a command on the cluster's host.
in_ceph() { on_host ceph "$@"; }
# start_daemon COMMAND...: a daemon on the cluster's host, what it says at its start logged.
start_daemon() { in_ceph "$@" >>"$CEPH/log/start.out" 2>&1; }
cluster() { in_ceph ceph --connect-timeout 10 "$@"; }
mds_active() { cluster mds stat 2>/dev/null | grep -q 'up:active'; }

monmaptool --create --fsid "$FSID" --addv a '[v2:127.0.0.1:3300]' "$CEPH/monmap" >/dev/null &&
  in_ceph ceph-mon --mkfs -i a --monmap "$CEPH/monmap" &&
  start_daemon ceph-mon -i a &&
  wait_until -t 30 cluster mon stat >/dev/null || { fail "the monitor did not start"; netfs_end; exit; }
OSD_UUID=$(uuidgen)
OSD_ID=$(cluster osd new "$OSD_UUID") &&
  in_ceph ceph-osd -i "$OSD_ID" --mkfs --osd-uuid "$OSD_UUID" >/dev/null 2>&1 &&
  start_daemon ceph-osd -i "$OSD_ID" &&
  start_daemon ceph-mgr -i x &&
  start_daemon ceph-mds -i a || { fail "the daemons did not start"; netfs_end; exit; }
cluster osd pool create cephfs_metadata 8 >/dev/null 2>&1 &&
  cluster osd pool create cephfs_data 8 >/dev/null 2>&1 &&
  cluster fs new cephfs cephfs_metadata cephfs_data >/dev/null 2>&1 &&
  wait_until -t 60 mds_active || { fail "the file system did not come up"; netfs_end; exit; }

# mount_client VIEW NAME: a ceph-fuse client of its own on VIEW, started with the client's
# default options.
mount_client() {
  in_ceph ceph-fuse --id admin --log-file="$CEPH/log/fuse.$2.log" --pid-file="$CEPH/run/fuse.$2.pid" \
    --admin-socket="$CEPH/run/fuse.$2.asok" "$1" >>"$CEPH/log/fuse.$2.out" 2>&1 &&
    wait_until -t 30 mountpoint -q "$1"
}
A=$(netfs_mount_point machineA)
B=$(netfs_mount_point machineB)
mount_client "$A" A && mount_client "$B" B ||
  { fail "ceph-fuse did not mount"; tail -n 5 "$CEPH"/log/fuse.*; netfs_end; exit; }
figure "mounts: $(grep -F " $A " /proc/self/mountinfo | sed 's/.* - //')"
# CephFS keeps clients coherent through its capabilities: machine B's view is read fresh.
TRUE="$B"
netfs_hold "A=$A" "B=$B" "TRUE=$TRUE" "CEPH_CONF=$CEPH_CONF"

# client_pid VIEW: the ceph-fuse process that serves the mount.
client_pid() { pgrep -f "^ceph-fuse .* $1\$" | head -1; }

# case_client_killed TRIALS JOKES: machine A's client is killed (SIGKILL) while an import runs
# there, once the database has grown; then the next add on machine B. It must leave whole,
# aligned jokes and a true total, without a tail of NUL bytes. The add's time is printed (it
# waits for the dead client's session to time out).
case_client_killed() {
  local trials=$1 jokes=$2 t bad=0 reasons="$NETFS_ROOT/client.reasons" started=$SECONDS
  : >"$reasons"
  echo "-- machine A's client killed during an import, then the next add on B: $trials trials"
  import_file "$NETFS_ROOT/client-import.txt" "$jokes" c
  for t in $(seq 1 "$trials"); do
    local dir="client$t"
    make_board "$A/$dir" 3
    wait_until -t 20 seen_alike "$A/$dir/GRINV101.CFG" "$B/$dir/GRINV101.CFG"
    local before pid grows
    before=$(stat -c %s "$A/$dir/JOKES.DAT")
    grows=$(stat -c %s "$NETFS_ROOT/client-import.txt")
    pid=$(client_pid "$A")
    python3 "$NETFS_HERE/killer.py" "$A/$dir/JOKES.DAT" $((before + 1)) $((before + grows / 2)) \
      --victim "$pid" sh -c "cd '$A/$dir' && exec '$GRINJOKE' import '$NETFS_ROOT/client-import.txt'" \
      >"$NETFS_ROOT/client.import" 2>&1
    local status=0 took=$SECONDS
    (cd "$B/$dir" && timeout 300 "$GRINJOKE" add "Qnext?" "Anext!" >"$NETFS_ROOT/client.add" 2>&1) || status=$?
    took=$((SECONDS - took))
    local wrong=""
    [ "$status" -eq 0 ] || wrong+=" next-add-exit-$status"
    wrong+=$(judge_after_kill "$B/$dir/JOKES.DAT" "$B/$dir")
    figure "trial $t: the next add took $took s, exit $status ($(tail -1 "$NETFS_ROOT/client.add"));" \
      "import: $(tr '\n' ' ' <"$NETFS_ROOT/client.import"); left:${wrong:- nothing wrong}" \
      "($(nul_bytes "$B/$dir/JOKES.DAT") NUL bytes)"
    [ -z "$wrong" ] || { bad=$((bad + 1)); echo "$wrong" >>"$reasons"; }
    netfs_unmount "$A"
    mount_client "$A" A || { fail "ceph-fuse did not mount again"; return; }
  done
  figure "$bad of $trials trials left a damaged database ($((SECONDS - started)) s)"
  sort "$reasons" | uniq -c | sort -rn | sed 's/^/     /'
  verdict "client killed during an import: the next add leaves whole aligned jokes and a true total" \
    [ "$bad" -eq 0 ]
}

! wants warning || case_mount_warning "$A" quiet
! wants racing || case_racing_adds "$A" "$B" "$TRUE" "${NETFS_TRIALS:-30}"
! wants doors || case_doors_beside_saves "$B" "${NETFS_DOOR_RUNS:-120}" "$A"
! wants doors || case_doors_beside_saves "$B" "${NETFS_DOOR_RUNS:-120}" "$A" "$B"
! wants cycle || case_cycle_doors "$A" "$B" 10 "${NETFS_CYCLES:-3}"
! wants import || case_killed_import "$A" "${NETFS_KILL_TRIALS:-10}" "${NETFS_IMPORT_JOKES:-200000}"
! wants client || case_client_killed "${NETFS_CLIENT_KILLS:-3}" "${NETFS_CLIENT_JOKES:-600000}"
netfs_end
