# Shared helpers of the network file system harnesses: a folder and a clean-up list of
# their own, test hosts in network namespaces, and the cases every file system runs with two
# "machines" (two client mounts of one folder). Each script sources this file, stands its
# file system up, runs the cases it names and ends with netfs_end, which prints the closing
# count; everything it started is ended and removed on exit, after a failure too.
#
# A case is given three views of one folder: A and B, the two machines' mounts, and TRUE,
# where the stored bytes are read without a client's cache (a brick, the exported folder, or
# a mount whose caches are off). Each case prints its figures and passes only when they
# show what a board needs.
set -u

: "${GRINV101:?path of the built door}"
: "${GRINJOKE:?path of the built GRINJOKE}"
: "${DEMO_DIR:?path of the demo board}"

NETFS_PASSED=0
NETFS_FAILED=0
# The tag every namespace, interface and folder of this run carries.
NETFS_TAG="netfs$$"
NETFS_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/grinbox-netfs.XXXXXX")
NETFS_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
NETFS_CLEANUP=()
NETFS_STARTED=$SECONDS

# netfs_defer COMMAND: run at exit, before what was deferred earlier.
netfs_defer() { NETFS_CLEANUP=("$1" "${NETFS_CLEANUP[@]}"); }

netfs_cleanup() {
  local step running
  trap - EXIT INT TERM HUP
  # A case cut short leaves its loops running (savers, doors): they go first.
  running=$(jobs -p)
  [ -z "$running" ] || { kill $running; wait; } 2>/dev/null
  netfs_unmount_all
  for step in "${NETFS_CLEANUP[@]}"; do eval "$step" >/dev/null 2>&1 || true; done
  rm -rf --one-file-system "$NETFS_ROOT"
}
trap netfs_cleanup EXIT
trap 'exit 130' INT TERM HUP

netfs_begin() { echo "== $(basename "$0") ($1)"; }

# Prints the closing count and how long the run took; status 1 when any case failed.
netfs_end() {
  echo "-- $(basename "$0") took $((SECONDS - NETFS_STARTED)) s"
  echo "$NETFS_PASSED passed, $NETFS_FAILED failed"
  [ "$NETFS_FAILED" -eq 0 ]
}

pass() { NETFS_PASSED=$((NETFS_PASSED + 1)); echo "ok   $*"; }
fail() { NETFS_FAILED=$((NETFS_FAILED + 1)); echo "FAIL $*"; }
# verdict DESCRIPTION COMMAND...: passes when the command succeeds.
verdict() {
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# figure TEXT: a measured figure, in the log for the report.
figure() { echo "     $*"; }
# skipped TEXT: a case this machine cannot show.
skipped() { echo "skipped: $*"; }

# wait_until [-t SECONDS] COMMAND...: runs the command every 50 ms until it succeeds, for at
# most SECONDS (default 10) of the clock, however long each try takes; false when it never did.
wait_until() {
  local limit=10 deadline
  if [ "${1:-}" = -t ]; then limit=$2; shift 2; fi
  deadline=$((SECONDS + limit))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# netfs_need COMMAND...: stops the script (exit 2, nothing run) when a tool is missing.
netfs_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "netfs: $tool is missing (.ci/deps.sh netfs)"; exit 2; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "netfs: namespaces and mounts need root"; exit 2; }
}

# --- test hosts ----------------------------------------------------------------------------

# netfs_hub: a namespace of its own holding the bridge every host of this run is wired to,
# so no interface or address of this run is ever in the machine's own namespace.
NETFS_HUB=""
netfs_hub() {
  NETFS_HUB="$NETFS_TAG-hub"
  ip netns add "$NETFS_HUB"
  netfs_defer "ip netns delete $NETFS_HUB"
  ip -n "$NETFS_HUB" link set lo up
  ip -n "$NETFS_HUB" link add br0 type bridge
  ip -n "$NETFS_HUB" link set br0 up
}

# netfs_host NAME ADDRESS: a host in a namespace of its own (netfs<pid>-NAME), its eth0 on
# the hub's bridge with ADDRESS/24 (or only its loopback when ADDRESS is empty). At exit every
# process still in it is killed and the namespace removed.
netfs_host() {
  local name=$1 address=$2 ns="$NETFS_TAG-$1"
  ip netns add "$ns"
  netfs_defer "netfs_kill_host $ns; ip netns delete $ns"
  ip -n "$ns" link set lo up
  [ -n "$address" ] || return 0
  ip -n "$NETFS_HUB" link add "v$NETFS_TAG$name" type veth peer name eth0 netns "$ns"
  ip -n "$NETFS_HUB" link set "v$NETFS_TAG$name" master br0 up
  ip -n "$ns" addr add "$address/24" dev eth0
  ip -n "$ns" link set eth0 up
}

# netfs_kill_host NAMESPACE: kills every process of that namespace (all of them started by
# this run), then waits until they are gone.
netfs_kill_host() {
  local pids
  pids=$(ip netns pids "$1" 2>/dev/null)
  [ -n "$pids" ] || return 0
  kill -TERM $pids 2>/dev/null
  wait_until -t 5 netfs_gone $pids && return 0
  kill -KILL $pids 2>/dev/null
  wait_until -t 5 netfs_gone $pids
}
# netfs_gone PID...: none of these processes is left.
netfs_gone() {
  local pid
  for pid in "$@"; do ! kill -0 "$pid" 2>/dev/null || return 1; done
}

# on_host NAME COMMAND...: runs the command with the host's network and the machine's own
# mount table (a FUSE client started so mounts where every script sees it).
on_host() {
  local ns="$NETFS_TAG-$1"; shift
  nsenter --net="/run/netns/$ns" "$@"
}

# netfs_mount_point NAME: a new folder for a mount; prints its path. Every mount under this
# run's folder is taken down at exit, before anything else.
netfs_mount_point() {
  mkdir -p "$NETFS_ROOT/$1"
  echo "$NETFS_ROOT/$1"
}
# netfs_unmount DIR: takes the mount down, lazily when it is busy. (A mount whose client died
# answers ENOTCONN, which mountpoint(1) takes for no mount: the table tells.)
netfs_unmount() {
  grep -qF " $1 " /proc/self/mountinfo || return 0
  umount "$1" 2>/dev/null || umount -l "$1"
}
# netfs_unmount_all: every mount under this run's folder, the deepest first.
netfs_unmount_all() {
  local point
  for point in $(awk -v root="$NETFS_ROOT/" 'index($5, root) == 1 { print $5 }' /proc/self/mountinfo | sort -r); do
    netfs_unmount "$point"
  done
}

# netfs_hold NAME=VALUE...: for a person looking into a fault by hand: with NETFS_HOLD set to
# a file name, the file system stays up, its views written to that file, until the file is
# removed.
netfs_hold() {
  [ -n "${NETFS_HOLD:-}" ] || return 0
  printf '%s\n' "$@" >"$NETFS_HOLD"
  echo "-- holding: the file system stays up until $NETFS_HOLD is removed"
  while [ -e "$NETFS_HOLD" ]; do sleep 1; done
}

# netfs_settle DIR: waits until a file can be made in the folder again: smbnetfs answers every
# call on its mount with EIO for a few seconds after it refused an open (O_WRONLY|O_APPEND).
netfs_settle() { wait_until -t 30 netfs_writable "$1"; }
netfs_writable() { (: >"$1/.netfs-probe") 2>/dev/null && rm -f "$1/.netfs-probe" 2>/dev/null; }

# door_run DIR: runs the door without a terminal in DIR and prints what it said, without the
# time its log lines begin with: nothing after a good run (a folder that cannot be entered is
# said too).
door_run() {
  { { cd "$1" && "$GRINV101" </dev/null; } || echo "cannot enter $1"; } 2>&1 |
    sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [+-][0-9]{4} //'
}

# wants CASE: the case is to run: NETFS_CASES names the cases to run (all when unset).
wants() { [ -z "${NETFS_CASES:-}" ] || [[ " $NETFS_CASES " == *" $1 "* ]]; }

# --- boards --------------------------------------------------------------------------------

# make_board DIR JOKES [ENDED]: a board folder with the demo templates, a database of JOKES
# jokes "Q<i>?"/"A<i>!" whose last line has no line end (unless ENDED is given), and
# GRINV101.CFG naming it with that total. Every file is written whole: smbnetfs refuses an
# open for appending.
make_board() {
  local dir=$1 jokes=$2 ended=${3:-}
  mkdir -p "$dir"
  cp "$DEMO_DIR/GRINSC01.RBO" "$dir/"
  awk -v n="$jokes" -v e="$ended" \
    'BEGIN { for (i = 1; i <= n; i++) printf "Q%d?\r\nA%d!%s", i, i, i < n || e != "" ? "\r\n" : "" }' \
    >"$dir/JOKES.DAT"
  printf 'NETFS BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO\r\n %d \r\nLOGON.RBO\r\n' "$jokes" \
    >"$dir/GRINV101.CFG"
}

# seen_alike FILE1 FILE2: both views hold the same bytes.
seen_alike() { cmp -s "$1" "$2"; }

# stored_total DIR: the total line 5 of GRINV101.CFG holds.
stored_total() { sed -n 5p "$1/GRINV101.CFG" | tr -d ' \r'; }

# What a database holds, its line ends taken off.
# blank_lines FILE: lines that are empty.
blank_lines() { tr -d '\r' <"$1" | grep -c '^$'; }
# joke_count FILE: whole lines / 2, as the count does.
joke_count() { awk 'END { print int(NR / 2) }' "$1"; }
# nul_bytes FILE: how many NUL bytes it holds.
nul_bytes() { tr -cd '\000' <"$1" | wc -c; }
# misaligned FILE: lines that are not a whole question on an odd line or a whole answer on an
# even one (a torn joke, a blank line, or everything after either).
misaligned() {
  tr -d '\r' <"$1" | tr '\000' '@' |
    awk 'NR % 2 == 1 && !/^Q[0-9a-z-]+\?$/ { n++ } NR % 2 == 0 && !/^A[0-9a-z-]+!$/ { n++ }
         END { print n + 0 }'
}
# times_present FILE TAG: how often the joke "Q<TAG>?"/"A<TAG>!" stands there as a pair.
times_present() {
  tr -d '\r' <"$1" | awk -v q="Q$2?" -v a="A$2!" 'NR % 2 == 1 { prev = $0; next }
                                                  prev == q && $0 == a { n++ } END { print n + 0 }'
}
# ends_with_line_end FILE
ends_with_line_end() { [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ]; }

# --- the cases -----------------------------------------------------------------------------

# adder DIR TAG: GRINJOKE add of "Q<TAG>?"/"A<TAG>!" in DIR; its exit status goes to add.TAG.
adder() {
  local status=0
  (cd "$1" && exec "$GRINJOKE" add "Q$2?" "A$2!" >/dev/null 2>>"$NETFS_ROOT/racing.errors") || status=$?
  echo "$status" >"$NETFS_ROOT/add.$2"
}

# case_racing_adds A B TRUE TRIALS [report]: 8 GRINJOKE add from each machine at once, on a
# fresh board per trial whose database's last line has no line end. A trial is bad when it
# leaves a blank line, a lost or doubled joke, a stored total other than the file's count,
# or an add that did not succeed. With "report" the figures are printed and nothing is judged
# (a mount that passes no locks cannot keep writers apart).
case_racing_adds() {
  local a=$1 b=$2 truth=$3 trials=$4 mode=${5:-judge}
  local t n dir bad=0 blanks=0 lost=0 doubled=0 failed=0 totals=0 started=$SECONDS
  local errors="$NETFS_ROOT/racing.errors"
  : >"$errors"
  echo "-- racing writers: 8 adds from each machine at once, $trials trials"
  for t in $(seq 1 "$trials"); do
    dir="race$t"
    make_board "$a/$dir" 3
    wait_until -t 20 seen_alike "$a/$dir/GRINV101.CFG" "$b/$dir/GRINV101.CFG"
    for n in $(seq 1 8); do
      adder "$a/$dir" "$t-a$n" &
      adder "$b/$dir" "$t-b$n" &
    done
    wait
    local db="$truth/$dir/JOKES.DAT" trial_bad=0 k count status
    [ "$(blank_lines "$db")" -eq 0 ] || { blanks=$((blanks + 1)); trial_bad=1; }
    for k in a1 a2 a3 a4 a5 a6 a7 a8 b1 b2 b3 b4 b5 b6 b7 b8; do
      count=$(times_present "$db" "$t-$k")
      status=$(cat "$NETFS_ROOT/add.$t-$k")
      [ "$status" = 0 ] || { failed=$((failed + 1)); trial_bad=1; }
      [ "$count" -ge 1 ] || [ "$status" != 0 ] || { lost=$((lost + 1)); trial_bad=1; }
      [ "$count" -le 1 ] || { doubled=$((doubled + 1)); trial_bad=1; }
    done
    [ "$(stored_total "$truth/$dir")" = "$(joke_count "$db")" ] || { totals=$((totals + 1)); trial_bad=1; }
    bad=$((bad + trial_bad))
  done
  figure "$bad of $trials trials bad: $blanks with a blank line, $lost jokes reported added but lost or" \
    "shifted, $doubled doubled," \
    "$totals stored totals off the file's count; $failed of $((16 * trials)) adds failed" \
    "($((SECONDS - started)) s)"
  sort "$errors" | uniq -c | sort -rn | head -5 | sed 's/^/     /'
  [ "$mode" = report ] && return 0
  verdict "racing writers: every trial whole, every add done and kept once, totals true" \
    [ "$bad" -eq 0 -a "$failed" -eq 0 ]
}

# case_doors_beside_saves B RUNS SAVER...: count --save loops on each SAVER view (the other
# machine, or both) while machine B runs the door RUNS times; without a terminal a good door
# run prints nothing. Every door run and every save must succeed.
case_doors_beside_saves() {
  local b=$1 runs=$2 i failed=0 started=$SECONDS view; shift 2
  local dir="doors$#" stop="$NETFS_ROOT/doors.stop" outputs="$NETFS_ROOT/doors.out" where
  where=$([ $# -eq 1 ] && echo "the other machine" || echo "both machines")
  echo "-- doors beside saves: count --save looping on $where, $runs door runs on B"
  make_board "$1/$dir" 20 ended
  wait_until -t 20 seen_alike "$1/$dir/JOKES.DAT" "$b/$dir/JOKES.DAT"
  rm -f "$stop" "$NETFS_ROOT"/saves.*
  : >"$outputs"
  local savers=() n=0
  for view in "$@"; do
    n=$((n + 1))
    (
      cd "$view/$dir" || exit 1
      saves=0 bad=0
      while [ ! -e "$stop" ] && [ -d "$NETFS_ROOT" ]; do
        saves=$((saves + 1))
        "$GRINJOKE" count --save >/dev/null 2>>"$NETFS_ROOT/saves.err" || bad=$((bad + 1))
      done
      echo "$saves $bad" >"$NETFS_ROOT/saves.$n"
    ) &
    savers+=($!)
  done
  for i in $(seq 1 "$runs"); do
    local out
    out=$(door_run "$b/$dir")
    [ -z "$out" ] || { failed=$((failed + 1)); printf '%s\n' "$out" | tail -1 >>"$outputs"; }
  done
  touch "$stop"
  wait "${savers[@]}"
  local saves=0 saves_failed=0 s f
  for i in $(seq 1 "$n"); do
    read -r s f <"$NETFS_ROOT/saves.$i"
    saves=$((saves + s)) saves_failed=$((saves_failed + f))
  done
  figure "$failed of $runs door runs failed beside $saves saves looping on $where" \
    "($saves_failed saves failed; $((SECONDS - started)) s)"
  sort "$outputs" | uniq -c | sort -rn | head -3 | sed 's/^/     door: /'
  sort "$NETFS_ROOT/saves.err" 2>/dev/null | uniq -c | sort -rn | head -3 | sed 's/^/     save: /'
  verdict "doors beside saves on $where: no door run fails" [ "$failed" -eq 0 ]
  verdict "doors beside saves on $where: every save succeeds" [ "$saves_failed" -eq 0 ]
}

# case_cycle_doors A B JOKES CYCLES: two nodes, one on each machine, each with a folder of its
# own whose GRINPICK.DAT links to one shared file, run their doors at once in cycle mode,
# JOKES * CYCLES runs in all; every joke must be shown exactly CYCLES times.
case_cycle_doors() {
  local a=$1 b=$2 jokes=$3 cycles=$4 node started=$SECONDS
  local runs=$((jokes * cycles / 2))
  echo "-- cycle-mode doors on both machines: $jokes jokes, $cycles cycles, $runs runs on each"
  make_board "$a/cycle" "$jokes"
  for node in A B; do
    mkdir -p "$a/cycle/node$node"
    printf 'NETFS BBS\r\n../JOKES.DAT\r\nPat Sysop\r\n../GRINSC01.RBO\r\n %d \r\nLOGON.RBO\r\n' "$jokes" \
      >"$a/cycle/node$node/GRINV101.CFG"
  done
  (cd "$a/cycle" && "$GRINJOKE" pick cycle >/dev/null) || { fail "cycle: pick cycle failed"; return; }
  if ! ln -s ../GRINPICK.DAT "$a/cycle/nodeA/GRINPICK.DAT" ||
    ! ln -s ../GRINPICK.DAT "$a/cycle/nodeB/GRINPICK.DAT"; then
    skipped "cycle-mode doors: no symbolic links on this file system"
    return
  fi
  wait_until -t 20 seen_alike "$a/cycle/GRINPICK.DAT" "$b/cycle/GRINPICK.DAT"
  wait_until -t 20 test -e "$b/cycle/nodeB/GRINV101.CFG"
  local picks="$NETFS_ROOT/cycle.picks"
  : >"$picks.A"
  : >"$picks.B"
  door_loop() {
    local dir=$1 out=$2 i
    for i in $(seq 1 "$runs"); do
      local said
      said=$(door_run "$dir")
      if [ -n "$said" ]; then
        echo "failed: $(printf '%s\n' "$said" | tail -1)" >>"$out"
      else
        sed -n 5p "$dir/LOGON.TXT" | tr -d '\r' >>"$out"
      fi
    done
  }
  door_loop "$a/cycle/nodeA" "$picks.A" &
  door_loop "$b/cycle/nodeB" "$picks.B" &
  wait
  local failed wrong=0 k count
  failed=$(cat "$picks.A" "$picks.B" | grep -c '^failed')
  for k in $(seq 1 "$jokes"); do
    count=$(cat "$picks.A" "$picks.B" | grep -cx "Q$k?")
    [ "$count" -eq "$cycles" ] || wrong=$((wrong + 1))
  done
  figure "$wrong of $jokes jokes not shown exactly $cycles times; $failed of $((2 * runs)) door runs failed" \
    "($((SECONDS - started)) s)"
  cat "$picks.A" "$picks.B" | grep '^failed' | sort | uniq -c | sort -rn | head -3 | sed 's/^/     door: /'
  verdict "cycle-mode doors: every joke exactly once per cycle, no door run fails" \
    [ "$wrong" -eq 0 -a "$failed" -eq 0 ]
}

# import_file FILE JOKES TAG: a text file of JOKES pairs "Q<TAG>-<i>?"/"A<TAG>-<i>!".
import_file() {
  awk -v n="$2" -v t="$3" 'BEGIN { for (i = 1; i <= n; i++) printf "Q%s-%d?\nA%s-%d!\n", t, i, t, i }' >"$1"
}

# judge_after_kill DB DIR LABEL: the database after a killed writer and the next add: whole
# aligned jokes, no NUL byte, the add's joke last, the stored total the file's count. Prints
# what is wrong (nothing when all is well).
judge_after_kill() {
  local db=$1 dir=$2 wrong=""
  [ "$(nul_bytes "$db")" -eq 0 ] || wrong+=" NUL-bytes"
  [ "$(misaligned "$db")" -eq 0 ] || wrong+=" torn-or-shifted"
  ends_with_line_end "$db" || wrong+=" no-final-line-end"
  [ "$(tr -d '\r\000' <"$db" | tail -2 | tr '\n' ' ')" = "Qnext? Anext! " ] || wrong+=" next-add-not-last"
  [ "$(stored_total "$dir")" = "$(joke_count "$db")" ] || wrong+=" total-off"
  echo "$wrong"
}

# case_killed_import DIR TRIALS JOKES: an import of JOKES jokes is killed (SIGKILL) once the
# database has grown by a random part of what it would write, then the next add runs. Every
# trial must leave whole, aligned jokes and a true total.
case_killed_import() {
  local root=$1 trials=$2 jokes=$3 t bad=0 cut=0 started=$SECONDS checks_quiet=0
  local reasons="$NETFS_ROOT/kill.reasons"
  : >"$reasons"
  echo "-- an import killed part-way, then the next add: $trials trials of $jokes jokes"
  import_file "$NETFS_ROOT/import.txt" "$jokes" k
  local grows
  grows=$(awk -v n="$jokes" 'BEGIN { for (i = 1; i <= n; i++) s += length("Qk-" i "?") + length("Ak-" i "!") + 4; print s }')
  for t in $(seq 1 "$trials"); do
    local dir="$root/kill$t"
    make_board "$dir" 3
    local before
    before=$(stat -c %s "$dir/JOKES.DAT")
    python3 "$NETFS_HERE/killer.py" "$dir/JOKES.DAT" $((before + 1)) $((before + grows - 1)) \
      sh -c "cd '$dir' && exec '$GRINJOKE' import '$NETFS_ROOT/import.txt' >/dev/null 2>&1" >>"$NETFS_ROOT/kill.log"
    (cd "$dir" && "$GRINJOKE" add "Qnext?" "Anext!" >/dev/null 2>&1) || echo "next add failed" >>"$reasons"
    local wrong
    wrong=$(judge_after_kill "$dir/JOKES.DAT" "$dir")
    if [ -n "$wrong" ]; then
      bad=$((bad + 1))
      echo "$wrong" >>"$reasons"
      (cd "$dir" && "$GRINJOKE" check >/dev/null 2>&1) && checks_quiet=$((checks_quiet + 1))
    fi
    rm -rf "$dir"
  done
  cut=$(grep -c ' killed ' "$NETFS_ROOT/kill.log")
  figure "$bad of $trials trials left a damaged database after the next add ($cut imports killed" \
    "part-way; check said nothing wrong after $checks_quiet of the bad ones; $((SECONDS - started)) s)"
  sort "$reasons" | uniq -c | sort -rn | sed 's/^/     /'
  verdict "killed import: the next add leaves whole aligned jokes and a true total" [ "$bad" -eq 0 ]
}

# The warning the writers give on a mount whose locks stay on one machine, and check's
# finding of it, matched loosely: "lock" and "mount" on one line.
warns_of_mount() { grep -qi 'mount.*lock\|lock.*mount' "$1"; }

# case_mount_warning DIR EXPECT: on a mount that passes no locks (EXPECT=warn) GRINJOKE's
# writers print one warning line and check reports the mount; on one that does (EXPECT=quiet)
# neither says anything of it.
case_mount_warning() {
  local dir=$1 expect=$2 out="$NETFS_ROOT/warning.out" what
  echo "-- the mount's locks: writers and check ($expect)"
  make_board "$dir/warn" 3
  local -a commands=("add Qw? Aw!" "count --save" "import $NETFS_ROOT/warn.txt" "check")
  import_file "$NETFS_ROOT/warn.txt" 2 w
  for what in "${commands[@]}"; do
    # shellcheck disable=SC2086
    (cd "$dir/warn" && "$GRINJOKE" $what >"$out" 2>&1)
    netfs_settle "$dir/warn"
    local lines
    lines=$(grep -ci 'lock' "$out")
    if [ "$expect" = warn ]; then
      verdict "GRINJOKE ${what%% *} names the mount that passes no locks" warns_of_mount "$out"
      [ "$what" = check ] || verdict "GRINJOKE ${what%% *} warns in one line" [ "$lines" -eq 1 ]
    else
      verdict "GRINJOKE ${what%% *} says nothing of locks on this mount" [ "$lines" -eq 0 ]
    fi
  done
  figure "check's words: $(grep -i 'lock' "$out" | head -1)"
}

# case_smb_doors DIR RUNS: the door on a share RUNS times: none fails and no temporary file
# is left; count --save works there.
case_smb_doors() {
  local dir=$1 runs=$2 i failed=0 out started=$SECONDS
  echo "-- $runs door runs on the share"
  make_board "$dir/smbdoors" 20 ended
  : >"$NETFS_ROOT/smbdoors.out"
  for i in $(seq 1 "$runs"); do
    out=$(door_run "$dir/smbdoors")
    [ -z "$out" ] || { failed=$((failed + 1)); printf '%s\n' "$out" | tail -1 >>"$NETFS_ROOT/smbdoors.out"; }
  done
  local left
  left=$(find "$dir/smbdoors" -name '.grinbox-*' | wc -l)
  figure "$failed of $runs door runs failed, $left temporary files left ($((SECONDS - started)) s)"
  sort "$NETFS_ROOT/smbdoors.out" | uniq -c | sort -rn | head -3 | sed 's/^/     door: /'
  verdict "door on the share: no run fails" [ "$failed" -eq 0 ]
  verdict "door on the share: no temporary file left" [ "$left" -eq 0 ]
  local status=0
  make_board "$NETFS_ROOT/plus" 21 ended
  cat "$NETFS_ROOT/plus/JOKES.DAT" >"$dir/smbdoors/JOKES.DAT"
  (cd "$dir/smbdoors" && "$GRINJOKE" count --save >"$NETFS_ROOT/save.out" 2>&1) || status=$?
  netfs_settle "$dir/smbdoors"
  figure "count --save: exit $status: $(tr '\n' ' ' <"$NETFS_ROOT/save.out")"
  verdict "count --save on the share stores the total" \
    [ "$status" -eq 0 -a "$(stored_total "$dir/smbdoors")" = 21 ]
}
