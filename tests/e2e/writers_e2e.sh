#!/usr/bin/env bash
# Many writers on one joke database at once, as on a board with several nodes: GRINJOKE
# add and import from events and cron, the editor's save, doors picking all the while. The
# database stays whole (no blank line, every question on an odd line), every writer that
# reports its jokes has them in the file and exits 0, and the stored total is the count.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
: "${GRINJOKE:?path of the built GRINJOKE}"
e2e_begin

# A board folder whose database holds JOKES jokes "Q<i>"/"A<i>", without a final line end,
# and whose GRINV101.CFG names it with a total of JOKES.
writers_board() {
  local dir=${2:-} jokes=$1 i
  [ -n "$dir" ] || dir=$(new_board)
  : >"$dir/JOKES.DAT"
  for i in $(seq 1 "$jokes"); do printf 'Q%d\r\nA%d\r\n' "$i" "$i" >>"$dir/JOKES.DAT"; done
  truncate -s -2 "$dir/JOKES.DAT"
  printf 'E2E BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO\r\n %d \r\nLOGON.RBO\r\n' "$jokes" >"$dir/GRINV101.CFG"
  echo "$dir"
}

# aligned FILE: no blank line, every odd line a question (Q...) and every even line its
# answer (A...), with a line end after the last one.
aligned() {
  [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] || return 1
  awk '{ sub(/\r$/, "") } NR % 2 == 1 && !/^Q/ { exit 1 } NR % 2 == 0 && !/^A/ { exit 1 }
       END { exit NR % 2 }' "$1"
}

# lines FILE: the number of lines.
lines() { wc -l <"$1" | tr -d ' '; }

# stored_total DIR: the total line 5 of GRINV101.CFG holds.
stored_total() { sed -n 5p "$1/GRINV101.CFG" | tr -d ' \r'; }

# present DIR QUESTION ANSWER: the joke stands in the database as a pair, exactly once.
present() {
  test "$(awk -v q="$2" -v a="$3" '{ sub(/\r$/, "") } NR % 2 == 1 { prev = $0; next }
                                   prev == q && $0 == a { n++ } END { print n + 0 }' "$1/JOKES.DAT")" = 1
}

# add_loop DIR TAG COUNT: COUNT adds of "Q<TAG>-<i>"/"A<TAG>-<i>"; one line per add in
# DIR/../adds.TAG: its number, its exit status, and whether it reported the joke added.
add_loop() {
  local dir=$1 tag=$2 count=$3 i out status
  for i in $(seq 1 "$count"); do
    out=$(cd "$dir" && "$GRINJOKE" add "Q$tag-$i" "A$tag-$i" 2>&1) && status=0 || status=$?
    case $out in *"1 joke added"*) echo "$i $status added" ;; *) echo "$i $status not: $out" ;; esac
  done >"$E2E_ROOT/adds.$tag"
}

# every_add_kept DIR TAG...: every add of the loops exited 0, reported its joke, and the
# joke is in the database once.
every_add_kept() {
  local dir=$1 tag i status word; shift
  for tag in "$@"; do
    while read -r i status word _; do
      [ "$status" = 0 ] && [ "$word" = added ] || { echo "add $tag-$i: status $status $word"; return 1; }
      present "$dir" "Q$tag-$i" "A$tag-$i" || { echo "add $tag-$i reported but not in the file"; return 1; }
    done <"$E2E_ROOT/adds.$tag"
  done
}

# Under an emulator every process start is slow: fewer rounds, the same checks.
rounds=25
[ -n "${E2E_EMULATED:-}" ] && rounds=8
echo "-- 8 adds at once on a database without a final line end, $rounds rounds"
board=$(writers_board 3)
bad_rounds=0 lost=0 failed=0
for round in $(seq 1 "$rounds"); do
  writers_board 3 "$board" >/dev/null
  pids=()
  for n in $(seq 1 8); do
    (cd "$board" && "$GRINJOKE" add "Q$round-$n" "A$round-$n" >/dev/null 2>"$E2E_ROOT/err.$n") &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
  aligned "$board/JOKES.DAT" && [ "$(lines "$board/JOKES.DAT")" = 22 ] || bad_rounds=$((bad_rounds + 1))
  for n in $(seq 1 8); do present "$board" "Q$round-$n" "A$round-$n" || lost=$((lost + 1)); done
  [ "$(stored_total "$board")" = 11 ] || bad_rounds=$((bad_rounds + 1))
done
check "8 adds at once: every round aligned, no blank line, total 11 ($bad_rounds bad)" test "$bad_rounds" = 0
check "8 adds at once: every add exited 0 ($failed did not)" test "$failed" = 0
check "8 adds at once: every joke in the file ($lost missing)" test "$lost" = 0

echo "-- an import and 4 add loops at once"
board=$(writers_board 5)
awk 'BEGIN { for (i = 1; i <= 3000; i++) printf "Qimport-%d?\nAimport-%d\n%%\n", i, i }' >"$E2E_ROOT/import.txt"
for tag in a b c d; do add_loop "$board" "$tag" 30 & done
(cd "$board" && "$GRINJOKE" import "$E2E_ROOT/import.txt" >"$E2E_ROOT/import.out" 2>&1; echo $? >"$E2E_ROOT/import.status")
wait
check "import beside adds: exit 0" test "$(cat "$E2E_ROOT/import.status")" = 0
check "import beside adds: it reported its jokes" grep -q "3000 jokes added" "$E2E_ROOT/import.out"
check "import beside adds: every add kept" every_add_kept "$board" a b c d
check "import beside adds: database aligned" aligned "$board/JOKES.DAT"
check "import beside adds: every imported joke there" \
  test "$(grep -c '^Qimport-' "$board/JOKES.DAT")" = 3000
jokes=$(( $(lines "$board/JOKES.DAT") / 2 ))
check "import beside adds: 5 + 3000 + 120 jokes" test "$jokes" = 3125
check "import beside adds: the stored total is the count ($(stored_total "$board"))" \
  test "$(stored_total "$board")" = "$jokes"

echo "-- doors picking while writers append"
board=$(writers_board 20)
for tag in e f g; do add_loop "$board" "$tag" 40 & done
torn=0 doors=0 loud=0
for i in $(seq 1 60); do
  out=$(cd "$board" && "$GRINV101" </dev/null 2>&1)
  [ -z "$out" ] || loud=$((loud + 1))
  q=$(sed -n 5p "$board/LOGON.TXT" | tr -d '\r'); a=$(sed -n 6p "$board/LOGON.TXT" | tr -d '\r')
  doors=$((doors + 1))
  [ "${q#Q}" != "$q" ] && [ "${a#A}" != "$a" ] && [ "${q#Q}" = "${a#A}" ] || torn=$((torn + 1))
done
wait
check "doors beside writers: every door quiet ($loud printed)" test "$loud" = 0
check "doors beside writers: every door's joke whole ($torn of $doors torn)" test "$torn" = 0
check "doors beside writers: every add kept" every_add_kept "$board" e f g
check "doors beside writers: database aligned" aligned "$board/JOKES.DAT"

echo "-- two savers of GRINV101.CFG at once"
# The editor is open while adds save their totals; its ESC saves the sysop's new name, and
# the totals the adds save after it keep that name.
board=$(writers_board 4)
tmux_start "$board" 80 25 "$GRINCONF"
wait_for_text "Move highlighter." 5
for tag in h i; do add_loop "$board" "$tag" 40 & done
tmux_keys Enter; wait_until -t 3 cursor_visible
tmux_type "Both Kept"; wait_for_text "[1] BBS NAME:Both Kept" 3; tmux_keys Enter
wait_until -t 3 cursor_hidden; wait_for_settled 3; tmux_keys Escape
status=$(wait_exit "$board" 10)
wait
check "editor beside adds: the editor saved (status $status)" test "$status" = 0
check "editor beside adds: every add kept" every_add_kept "$board" h i
check "editor beside adds: the sysop's name kept ($(sed -n 1p "$board/GRINV101.CFG" | tr -d '\r'))" \
  test "$(sed -n 1p "$board/GRINV101.CFG" | tr -d '\r')" = "Both Kept"
jokes=$(( $(lines "$board/JOKES.DAT") / 2 ))
check "editor beside adds: the adds' total kept ($(stored_total "$board") of $jokes)" \
  test "$(stored_total "$board")" = "$jokes"
check "editor beside adds: the lock file is the only file left beside the settings" \
  test -z "$(ls -A "$board" | grep -v -E '^(GRINV101\.(CFG|LCK)|JOKES\.DAT|GRINSC0[12]\.RBO|LOGON\.(RBO|TXT))$')"
tmux_stop

echo "-- count --save beside adds"
board=$(writers_board 2)
for tag in j k; do add_loop "$board" "$tag" 40 & done
saves_failed=0
for i in $(seq 1 40); do (cd "$board" && "$GRINJOKE" count --save >/dev/null 2>&1) || saves_failed=$((saves_failed + 1)); done
wait
(cd "$board" && "$GRINJOKE" count --save >/dev/null 2>&1)
check "count --save beside adds: every save exited 0 ($saves_failed did not)" test "$saves_failed" = 0
check "count --save beside adds: every add kept" every_add_kept "$board" j k
check "count --save beside adds: the total is the count" \
  test "$(stored_total "$board")" = "$(( $(lines "$board/JOKES.DAT") / 2 ))"

echo "-- endless or binary input to import"
board=$(writers_board 2)
cp "$board/JOKES.DAT" "$E2E_ROOT/before.dat"
# peak_kib PID: the largest resident size the process reaches, sampled until it ends.
peak_kib() {
  local peak=0 now
  while kill -0 "$1" 2>/dev/null; do
    now=$(awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
    [ -n "$now" ] && [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.02
  done
  echo "$peak"
}
endless() { awk 'BEGIN { for (i = 0; ; i++) printf "Qendless-%d\nAendless-%d\n", i, i }'; }
(cd "$board" && exec "$GRINJOKE" import - >/dev/null 2>"$E2E_ROOT/endless.err") < <(endless) &
pid=$!
(sleep 120 && kill "$pid" 2>/dev/null) &
watchdog=$!
peak=$(peak_kib "$pid")
wait "$pid"; status=$?
kill "$watchdog" 2>/dev/null
check "endless standard input: status 2 ($status)" test "$status" = 2
check "endless standard input: the bound is named" grep -q "more than 16 MiB" "$E2E_ROOT/endless.err"
check "endless standard input: memory stays bounded (${peak} KiB)" test "$peak" -lt 1048576
check "endless standard input: nothing written" cmp -s "$board/JOKES.DAT" "$E2E_ROOT/before.dat"
for how in "--dry-run /dev/zero" "- </dev/zero" "--dry-run <(cat /dev/zero)"; do
  status=$(cd "$board" && eval "timeout 60 \"\$GRINJOKE\" import $how" >/dev/null 2>&1; echo $?)
  check "import $how: ends with status 2 ($status)" test "$status" = 2
done
check "zeros: nothing written" cmp -s "$board/JOKES.DAT" "$E2E_ROOT/before.dat"

echo "-- adds beside a stuck holder of the settings lock"
# A saver that never lets go of GRINV101.LCK keeps no joke out: the settings lock is taken
# before the database's and never waited for under it. Each add says which file kept its
# total out.
board=$(writers_board 3)
python3 -c '
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o666)
fcntl.fcntl(fd, 37, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 1 << 62, 1, 0))  # F_OFD_SETLK
open(sys.argv[2], "w").close()
while os.path.exists(sys.argv[2]):
    time.sleep(0.05)
' "$board/GRINV101.LCK" "$E2E_ROOT/stuck" &
stuck=$!
wait_until test -e "$E2E_ROOT/stuck"
for tag in s t; do add_loop "$board" "$tag" 2 & done
said=$(cd "$board" && "$GRINJOKE" add Qu Au 2>&1)
wait_until -t 60 sh -c "[ \$(cat '$E2E_ROOT/adds.s' '$E2E_ROOT/adds.t' | wc -l) -eq 4 ]"
rm -f "$E2E_ROOT/stuck"
wait "$stuck"
wait
check "stuck settings saver: every add kept its joke" every_add_kept "$board" s t
check "stuck settings saver: the add names GRINV101.LCK" \
  grep -q "total not saved: GRINV101.LCK: locked by another writer" <<<"$said"
check "stuck settings saver: database aligned" aligned "$board/JOKES.DAT"

echo "-- an import that fails on a full disk beside adds"
fs=$(mktemp -d "$E2E_ROOT/fs.XXXXXX")
if mount -t tmpfs -o size=512k tmpfs "$fs" 2>/dev/null; then
  cp "$DEMO_DIR/GRINSC01.RBO" "$fs/"
  writers_board 10 "$fs" >/dev/null
  awk 'BEGIN { for (i = 1; i <= 40000; i++) printf "Qbig-%d?\nAbig-%d\n%%\n", i, i }' >"$E2E_ROOT/big.txt"
  for tag in l m n o; do add_loop "$fs" "$tag" 25 & done
  imports_ok=0
  for i in 1 2 3; do
    (cd "$fs" && "$GRINJOKE" import "$E2E_ROOT/big.txt" >/dev/null 2>"$E2E_ROOT/big.err") && imports_ok=$((imports_ok + 1))
  done
  wait
  check "full disk: the imports failed" test "$imports_ok" = 0
  check "full disk: the import said nothing was imported" grep -q "nothing imported" "$E2E_ROOT/big.err"
  check "full disk: no reported add lost" every_add_kept "$fs" l m n o
  check "full disk: nothing of the imports stays" test "$(grep -c '^Qbig-' "$fs/JOKES.DAT")" = 0
  check "full disk: database aligned" aligned "$fs/JOKES.DAT"
  umount "$fs"
else
  echo "skipped: the full-disk case: a small tmpfs cannot be mounted here (needs root)"
fi

e2e_end
