#!/usr/bin/env bash
# The pick modes from the shell, as a board runs them: GRINJOKE pick sets the mode, the
# door runs headless (quiet on a normal run) and its joke is read back from the companion
# file. Cycle and daily, one after another and many nodes at once.
source "$(dirname "$0")/lib.sh"
: "${GRINJOKE:?path of the built joke tool}"
e2e_begin

# A board of N jokes "Qk" / "Ak" with the total stored; prints its path.
jokes_board() {
  local dir k
  dir=$(new_board)
  for k in $(seq 1 "$1"); do printf 'Q%d\r\nA%d\r\n' "$k" "$k"; done >"$dir/JOKES.DAT"
  (cd "$dir" && "$GRINJOKE" count --save >/dev/null)
  echo "$dir"
}

# The joke number of the door's last run in DIR (from line 5 of its companion file).
shown_joke() { file_line "$1/LOGON.TXT" 5 | sed 's/^Q//'; }

# Runs the door headless in DIR; fails when it printed anything.
quiet_door() {
  local out
  out=$(cd "$1" && "$GRINV101" </dev/null 2>&1)
  [ -z "$out" ] || { echo "door printed: $out"; return 1; }
}

# Names in DIR other than the board's own files: temporary files a writer left behind.
temp_files_in() { ls -A "$1" | grep -v -E '^(GRINV101\.CFG|GRINV101\.LCK|JOKES\.DAT|LOGON\.RBO|LOGON\.TXT|GRINSC0[12]\.RBO|GRINPICK\.DAT|node[0-9]*)$'; }

# The steps of the current order taken, from the mode file of DIR.
position() { printf '%d' "0x$(awk '{print $5}' "$1/GRINPICK.DAT")"; }

# True when every aligned block of SIZE numbers in the file holds SIZE different ones.
blocks_whole() {
  awk -v size="$2" '
    { block = int((NR - 1) / size); if (!seen[block, $0]++) distinct[block]++; blocks = block }
    END { for (b = 0; b <= blocks; b++) if (distinct[b] != size) exit 1 }' "$1"
}

# Node folders 1..COUNT under DIR, each with the board's files and a link to its mode file.
make_nodes() {
  local dir=$1 count=$2 i
  for i in $(seq 1 "$count"); do
    mkdir "$dir/node$i"
    cp "$dir/GRINV101.CFG" "$dir/GRINSC01.RBO" "$dir/node$i/"
    sed -i 's|^JOKES.DAT|../JOKES.DAT|' "$dir/node$i/GRINV101.CFG"
    ln -s ../GRINPICK.DAT "$dir/node$i/GRINPICK.DAT"
  done
}

# Runs the door in every node folder at once; their jokes go to FILE, one per line.
run_nodes() {
  local dir=$1 count=$2 out=$3 i pids=()
  for i in $(seq 1 "$count"); do
    (cd "$dir/node$i" && "$GRINV101" </dev/null >"$E2E_ROOT/node.$i" 2>&1) &
    pids+=($!)
  done
  wait "${pids[@]}"
  for i in $(seq 1 "$count"); do shown_joke "$dir/node$i"; done >"$out"
  cat "$E2E_ROOT"/node.* >"$E2E_ROOT/nodes.out"
  rm -f "$E2E_ROOT"/node.*
}

# A board that never chose a mode: the door as before, no mode file made.
board=$(jokes_board 50)
check "no mode: pick says random" test "$(cd "$board" && "$GRINJOKE" pick)" = random
check "no mode: the door runs quietly" quiet_door "$board"
check "no mode: no mode file made" test ! -e "$board/GRINPICK.DAT"
check "no mode: --next refuses" sh -c "cd '$board' && ! '$GRINJOKE' pick --next 2>/dev/null"

# Cycle over 50 jokes: 500 runs, each block of 50 shows all 50, --next foretells each run.
check "cycle: set" sh -c "cd '$board' && '$GRINJOKE' pick cycle >/dev/null"
check "cycle: pick says cycle" test "$(cd "$board" && "$GRINJOKE" pick)" = cycle
: >"$E2E_ROOT/cycle"
foretold=1
quiet=1
for run in $(seq 1 500); do
  next=$(cd "$board" && "$GRINJOKE" pick --next | head -1)
  quiet_door "$board" >/dev/null || quiet=0
  joke=$(shown_joke "$board")
  [ "$next" = "joke $joke" ] || foretold=0
  echo "$joke" >>"$E2E_ROOT/cycle"
done
check "cycle: 500 runs quiet" test "$quiet" -eq 1
check "cycle: every block of 50 runs shows all 50 jokes" blocks_whole "$E2E_ROOT/cycle" 50
check "cycle: --next printed the joke the door then showed" test "$foretold" -eq 1
check "cycle: no joke past the total" test "$(sort -n "$E2E_ROOT/cycle" | tail -1)" -eq 50

# A recount mid-cycle: the database cut to 30 jokes and counted again.
for run in $(seq 1 20); do quiet_door "$board" >/dev/null; done
head -60 "$board/JOKES.DAT" >"$board/JOKES.new" && mv "$board/JOKES.new" "$board/JOKES.DAT"
(cd "$board" && "$GRINJOKE" count --save >/dev/null)
for run in $(seq 1 30); do quiet_door "$board" >/dev/null; shown_joke "$board"; done >"$E2E_ROOT/recount"
check "recount: the next 30 runs show all 30 jokes" blocks_whole "$E2E_ROOT/recount" 30
check "recount: no joke past the new total" test "$(sort -n "$E2E_ROOT/recount" | tail -1)" -eq 30

# 200 doors at once in one folder: 200 steps taken, none lost, the file whole.
board=$(jokes_board 250)
(cd "$board" && "$GRINJOKE" pick cycle >/dev/null)
pids=()
for i in $(seq 1 200); do
  (cd "$board" && "$GRINV101" </dev/null >"$E2E_ROOT/one.$i" 2>&1) &
  pids+=($!)
done
wait "${pids[@]}"
check "200 doors at once: every run quiet" test -z "$(cat "$E2E_ROOT"/one.*)"
check "200 doors at once: 200 steps taken" test "$(position "$board")" -eq 200
check "200 doors at once: the mode file reads back" test "$(cd "$board" && "$GRINJOKE" pick)" = cycle
check "200 doors at once: no temporary file left" test -z "$(temp_files_in "$board")"

# 200 nodes at once, each in its folder with a link to the board's mode file: 200 different
# jokes, and the links stay links.
board=$(jokes_board 250)
(cd "$board" && "$GRINJOKE" pick cycle >/dev/null)
make_nodes "$board" 200
run_nodes "$board" 200 "$E2E_ROOT/nodes"
check "200 nodes at once: every run quiet" test ! -s "$E2E_ROOT/nodes.out"
check "200 nodes at once: 200 different jokes" test "$(sort -u "$E2E_ROOT/nodes" | grep -c .)" -eq 200
check "200 nodes at once: 200 steps taken" test "$(position "$board")" -eq 200
check "200 nodes at once: the mode files are still links" test -L "$board/node7/GRINPICK.DAT"

# Daily: 100 runs one after another and 50 nodes at once show one joke.
board=$(jokes_board 50)
(cd "$board" && "$GRINJOKE" pick daily >/dev/null)
cp "$board/GRINPICK.DAT" "$E2E_ROOT/daily.chosen"
next=$(cd "$board" && "$GRINJOKE" pick --next | head -1)
for run in $(seq 1 100); do quiet_door "$board" >/dev/null; shown_joke "$board"; done >"$E2E_ROOT/daily"
make_nodes "$board" 50
run_nodes "$board" 50 "$E2E_ROOT/daily.nodes"
check "daily: 100 runs show one joke" test "$(sort -u "$E2E_ROOT/daily" | grep -c .)" -eq 1
check "daily: 50 nodes at once show that joke" test "$(sort -u "$E2E_ROOT/daily" "$E2E_ROOT/daily.nodes" | grep -c .)" -eq 1
check "daily: --next foretold it" test "$next" = "joke $(head -1 "$E2E_ROOT/daily")"
check "daily: no run wrote the mode file" cmp -s "$board/GRINPICK.DAT" "$E2E_ROOT/daily.chosen"

# Daily across time zones and a clock set back. The clock the programs see is set with
# faketime, whose LD_PRELOAD reaches only a dynamically linked program: the door and GRINJOKE
# linked that way run these cases. Time zones are POSIX TZ strings (no zone files needed).
# at WHEN ZONE COMMAND...: the command with the clock at WHEN (universal time, as date -u -d
# reads it) in the time zone ZONE.
at() {
  local when=$1 zone=$2 delta
  shift 2
  delta=$(($(date -u -d "$when" +%s) - $(date +%s)))
  [ "$delta" -ge 0 ] && delta="+$delta"
  TZ=$zone ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    faketime -f "$delta" "$@"
}
# daily_door DIR WHEN ZONE: runs the door in DIR at that moment; prints the joke it showed.
daily_door() {
  rm -f "$1/LOGON.TXT"
  (cd "$1" && at "$2" "$3" "$GRINV101_DYNAMIC" </dev/null >/dev/null 2>&1)
  shown_joke "$1"
}
# How many different jokes the lines of a file hold.
jokes_in() { sort -u "$1" | grep -c .; }
if [ -n "${E2E_EMULATED:-}" ]; then
  echo "skipped: faketime cannot reach a program under an emulator"
else
  : "${GRINV101_DYNAMIC:?path of the door linked dynamically}"
  : "${GRINJOKE_DYNAMIC:?path of GRINJOKE linked dynamically}"
  board=$(jokes_board 50)
  # The sysop chooses daily at 13:00 in Berlin (UTC+01:00): the board's day turns at 23:00
  # universal time, on every node.
  (cd "$board" && at "2026-03-01 12:00" CET-1 "$GRINJOKE_DYNAMIC" pick daily >/dev/null)
  cp "$board/GRINPICK.DAT" "$E2E_ROOT/daily.chosen"
  zones=(PST8 JST-9 UTC0 CET-1 NZST-12 EST5 IST-5:30 HST10 CET-1 UTC0)
  for i in "${!zones[@]}"; do
    daily_door "$board" "2026-03-01 13:00 UTC $((i * 30)) minutes" "${zones[$i]}"
  done >"$E2E_ROOT/zones"
  check "daily: ten runs in ten time zones, one day, one joke" test "$(jokes_in "$E2E_ROOT/zones")" -eq 1
  day1=$(head -1 "$E2E_ROOT/zones")
  for zone in PST8 JST-9; do
    daily_door "$board" "2026-03-01 22:50" "$zone"
  done >"$E2E_ROOT/late"
  for zone in PST8 JST-9 CET-1; do
    daily_door "$board" "2026-03-01 23:10" "$zone"
  done >"$E2E_ROOT/midnight"
  check "daily: ten minutes before the board's midnight, still that joke" test "$(sort -u "$E2E_ROOT/late")" = "$day1"
  check "daily: after the board's midnight, one new joke on every node" \
    test "$(jokes_in "$E2E_ROOT/midnight")" -eq 1 -a "$(head -1 "$E2E_ROOT/midnight")" != "$day1"
  day2=$(head -1 "$E2E_ROOT/midnight")
  # The clock set back a day, and forward again.
  check "daily: the clock set back shows that day's joke again" \
    test "$(daily_door "$board" "2026-03-01 18:00" HST10)" = "$day1"
  check "daily: and forward again, the next day's" test "$(daily_door "$board" "2026-03-02 09:00" JST-9)" = "$day2"
  next=$(cd "$board" && at "2026-03-02 09:00" PST8 "$GRINJOKE_DYNAMIC" pick --next | head -1)
  check "daily: --next names that day's joke" test "$next" = "joke $day2"
  # Fifty days, one run each at noon in a time zone of its own: fifty different jokes.
  for day in $(seq 0 49); do
    daily_door "$board" "2026-03-01 12:00 UTC $day days" "${zones[$((day % 10))]}"
  done >"$E2E_ROOT/fifty"
  check "daily: fifty days show the fifty jokes" test "$(jokes_in "$E2E_ROOT/fifty")" -eq 50
  check "daily: none of these runs wrote the mode file" cmp -s "$board/GRINPICK.DAT" "$E2E_ROOT/daily.chosen"
fi

# A run that fails after its pick takes no step of the cycle: the companion file cannot be
# written (a folder of its name), or the database ends before the joke.
board=$(jokes_board 50)
(cd "$board" && "$GRINJOKE" pick cycle >/dev/null)
for run in 1 2 3; do quiet_door "$board" >/dev/null; done
next=$(cd "$board" && "$GRINJOKE" pick --next | head -1)
rm "$board/LOGON.TXT" && mkdir "$board/LOGON.TXT"
out=$(cd "$board" && "$GRINV101" </dev/null 2>&1)
check "failed run: the door ends at the general error" grep -q "Uknown Error!" <<<"$out"
check "failed run: no step taken" test "$(position "$board")" -eq 3
rmdir "$board/LOGON.TXT"
cp "$board/JOKES.DAT" "$E2E_ROOT/jokes.all"
: >"$board/JOKES.DAT"
out=$(cd "$board" && "$GRINV101" </dev/null 2>&1)
check "failed run: a database that ends before the joke fails" grep -q "ends before joke" <<<"$out"
check "failed run: still no step taken" test "$(position "$board")" -eq 3
cp "$E2E_ROOT/jokes.all" "$board/JOKES.DAT"
quiet_door "$board" >/dev/null
check "failed run: the next good run shows the joke foretold before the failures" test "$next" = "joke $(shown_joke "$board")"
check "failed run: and takes the step" test "$(position "$board")" -eq 4
check "failed run: no temporary file left" test -z "$(temp_files_in "$board")"

# A damaged mode file: the door picks at random, says so on standard error only, and the
# file is left for the sysop.
board=$(jokes_board 50)
printf 'GRINPICK 1 cycle  garbage\r\n' >"$board/GRINPICK.DAT"
cp "$board/GRINPICK.DAT" "$E2E_ROOT/damaged"
(cd "$board" && "$GRINV101" </dev/null >"$E2E_ROOT/damaged.out" 2>"$E2E_ROOT/damaged.err")
check "damaged: exit status 0" test $? -eq 0
check "damaged: nothing on standard output" test ! -s "$E2E_ROOT/damaged.out"
check "damaged: one line on standard error" test "$(wc -l <"$E2E_ROOT/damaged.err")" -eq 1
check "damaged: the line names the mode file" grep -q "GRINPICK.DAT: not a pick mode file" "$E2E_ROOT/damaged.err"
check "damaged: a joke was written" test -n "$(shown_joke "$board")"
check "damaged: the file is left as it was" cmp -s "$board/GRINPICK.DAT" "$E2E_ROOT/damaged"
check "damaged: pick says so" sh -c "cd '$board' && ! '$GRINJOKE' pick 2>/dev/null"
check "damaged: pick MODE writes it anew" sh -c "cd '$board' && '$GRINJOKE' pick cycle >/dev/null && test \"\$('$GRINJOKE' pick)\" = cycle"

e2e_end
