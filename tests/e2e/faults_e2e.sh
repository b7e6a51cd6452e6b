#!/usr/bin/env bash
# Real faults on real file systems: a full disk, a read-only folder, kill -9 during saves,
# a hang-up while a window shows, and many doors at once on one folder. Needs root for the
# small tmpfs mounts; without it those cases are skipped with a message.
source "$(dirname "$0")/lib.sh"
e2e_begin

# Unmounts every file system this script mounted below its folder, then cleans up.
umount_all() {
  local m
  for m in $(findmnt -rn -o TARGET | grep "^$E2E_ROOT/"); do umount "$m" 2>/dev/null; done
  e2e_cleanup
}
trap umount_all EXIT

# small_fs SIZE: a fresh tmpfs folder of that size; prints its path (empty when not possible).
small_fs() {
  local dir
  dir=$(mktemp -d "$E2E_ROOT/fs.XXXXXX")
  if mount -t tmpfs -o "size=$1" tmpfs "$dir" 2>/dev/null; then
    echo "$dir"
  fi
}

# fill_leaving DIR PAGES: fills the file system until only that many 4 KiB pages are free.
fill_leaving() {
  local avail
  avail=$(df --output=avail -B4096 "$1" | tail -1)
  if [ "$avail" -gt "$2" ]; then
    head -c $(((avail - $2) * 4096)) /dev/zero >"$1/FILLER" 2>/dev/null
  fi
}

# A settings file naming the given template, database and output screen.
write_settings() {
  printf 'Fault BBS\r\n%s\r\nFault Sysop\r\n%s\r\n %d \r\n%s\r\n' "$2" "$3" "$4" "$5" >"$1/GRINV101.CFG"
}

temp_files_in() { ls -A "$1" | grep -v -E '^(GRINV101\.CFG|JOKES\.DAT|LOGON\.RBO|LOGON\.TXT|FILLER|GRINSC0[12]\.RBO|\.exit|out.*)$'; }

general_error_text=$'Uknown Error!\nAn unknow errror has occuried. Check your setup and make\nsure all .RBO\'s, joke database etc. all exist.'

run_door_headless() { (cd "$1" && "$GRINV101" </dev/null 2>&1); }

if [ -z "$(small_fs 64k)" ]; then
  echo "skip full-disk and read-only cases: a small tmpfs cannot be mounted here (needs root)"
else
  # The copy runs out of space: the old output screen stays whole, nothing half-written.
  big=$(mktemp "$E2E_ROOT/big.XXXXXX")
  head -c 300000 /dev/urandom >"$big"
  fs=$(small_fs 256k)
  cp "$DEMO_DIR/JOKES.DAT" "$fs/"
  printf 'old screen\r\n' >"$fs/LOGON.RBO"
  write_settings "$fs" JOKES.DAT "$big" 10 LOGON.RBO
  out=$(run_door_headless "$fs"); status=$?
  check "full disk during the copy: general error" test "$out" = "$general_error_text"
  check "full disk during the copy: exit 0" test "$status" -eq 0
  check "full disk during the copy: old output screen whole" test "$(cat "$fs/LOGON.RBO")" = $'old screen\r'
  check "full disk during the copy: no temporary file left" test -z "$(temp_files_in "$fs")"

  # Space for the copy but not for the companion file.
  fs=$(small_fs 256k)
  cp "$DEMO_DIR/JOKES.DAT" "$fs/"
  head -c 8192 /dev/urandom >"$fs/GRINSC01.RBO"
  write_settings "$fs" JOKES.DAT GRINSC01.RBO 10 LOGON.RBO
  fill_leaving "$fs" 2
  out=$(run_door_headless "$fs")
  check "full disk at the companion file: general error" test "$out" = "$general_error_text"
  check "full disk at the companion file: output screen is the fresh copy" cmp -s "$fs/GRINSC01.RBO" "$fs/LOGON.RBO"
  check "full disk at the companion file: no half-written companion" test ! -e "$fs/LOGON.TXT"
  check "full disk at the companion file: no temporary file left" test -z "$(temp_files_in "$fs")"

  # The editor's save on a full disk: the old settings stay, the screen and status say so.
  fs=$(small_fs 256k)
  write_settings "$fs" JOKES.DAT GRINSC01.RBO 10 LOGON.RBO
  cp "$fs/GRINV101.CFG" "$E2E_ROOT/cfg.before"
  fill_leaving "$fs" 0
  head -c 1000000 /dev/zero >>"$fs/FILLER" 2>/dev/null
  tmux_start "$fs" 80 25 "$GRINCONF"
  wait_for_text "Move highlighter." 5
  tmux_keys Enter; wait_until -t 3 cursor_visible
  tmux_type "Renamed"; wait_for_text "[1] BBS NAME:Renamed" 3; tmux_keys Enter
  # Back in the menu once the cursor is hidden and the refreshed screen stands still.
  wait_until -t 3 cursor_hidden; wait_for_settled 3; tmux_keys Escape
  status=$(wait_exit "$fs" 5)
  check "full disk at save: exit status 1" test "$status" = 1
  check "full disk at save: the screen says it was not saved" wait_for_text "NOT * saved" 2
  check "full disk at save: old settings file unchanged" cmp -s "$fs/GRINV101.CFG" "$E2E_ROOT/cfg.before"
  check "full disk at save: no temporary file left" test -z "$(temp_files_in "$fs")"
  tmux_stop

  # A read-only folder: the door ends at the general error, the editor cannot save.
  fs=$(small_fs 256k)
  cp "$DEMO_DIR"/* "$fs/"
  printf 'old screen\r\n' >"$fs/LOGON.RBO"
  mount -o remount,ro "$fs"
  out=$(run_door_headless "$fs"); status=$?
  check "read-only folder: door general error, exit 0" test "$out" = "$general_error_text" -a "$status" -eq 0
  check "read-only folder: output screen untouched" test "$(cat "$fs/LOGON.RBO")" = $'old screen\r'
  tmux_start "$fs" 80 25 "$GRINCONF"
  wait_for_text "Move highlighter." 5
  tmux_keys Escape
  status=$(wait_exit "$fs" 5)
  check "read-only folder: editor save fails with status 1" test "$status" = 1
  tmux_stop
fi

# kill -9 in the middle of saves: the settings file is always the old or the new one, whole.
# The delays come from a printed seed; E2E_SEED=that seed replays the same ones.
seed=${E2E_SEED:-$(($(date +%s%N) % 32768))}
echo "kill -9 delays from E2E_SEED=$seed"
RANDOM=$seed
board=$(new_board)
whole=1
for i in $(seq 1 25); do
  cp "$board/GRINV101.CFG" "$E2E_ROOT/cfg.old"
  tmux_start "$board" 80 25 "exec $GRINCONF"
  wait_for_text "Move highlighter." 5 || true
  tmux_keys Enter; tmux_type "Board $i"; tmux_keys Enter Escape
  delay="0.0$((RANDOM % 10))"
  sleep "$delay"  # the moment of the kill, the one sleep that is meant
  pid=$(tmux_pane_pid)
  kill -KILL "$pid" 2>/dev/null
  wait_until -t 2 process_gone "$pid"
  tmux_stop
  new_name=$(head -1 "$board/GRINV101.CFG" | tr -d '\r')
  lines=$(wc -l <"$board/GRINV101.CFG")
  if ! cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/cfg.old" && { [ "$new_name" != "Board $i" ] || [ "$lines" -ne 6 ]; }; then
    whole=0
    echo "iteration $i (kill after ${delay} s, E2E_SEED=$seed) left: $(od -c "$board/GRINV101.CFG" | head -3)"
  fi
done
check "kill -9 during saves: settings file always old or new, whole" test "$whole" -eq 1

# SIGHUP while the editor shows its windows: terminal restored, nothing written.
board=$(new_board)
rm -f "$board/GRINV101.CFG"
tmux_start "$board" 80 25 "stty -g > .stty.before; $(with_pid_file "$GRINCONF"); echo \$? > .status; stty -g > .stty.after"
wait_for_text "Extended Funtions" 5
kill -HUP "$(recorded_pid)"
wait_until -t 3 test -s "$board/.stty.after"  # written once the editor has ended
check "SIGHUP: exit status 129" test "$(cat "$board/.status" 2>/dev/null)" = 129
check "SIGHUP: terminal modes restored" cmp -s "$board/.stty.before" "$board/.stty.after"
check "SIGHUP: nothing written" test ! -e "$board/GRINV101.CFG" -a -z "$(ls -A "$board" | grep -v -E '^(JOKES\.DAT|GRINSC0[12]\.RBO|\.stty\..*|\.status|\.exit)$')"
tmux_stop

# 200 doors at once on one folder: every output screen and companion file whole.
board=$(new_board)
pids=()
for i in $(seq 1 200); do
  (cd "$board" && "$GRINV101" </dev/null >"out.$i" 2>&1) &
  pids+=($!)
done
wait "${pids[@]}"
quiet=1
for i in $(seq 1 200); do [ -s "$board/out.$i" ] && quiet=0; done
check "200 doors at once: every run quiet (no error)" test "$quiet" -eq 1
check "200 doors at once: output screen is the template" cmp -s "$board/LOGON.RBO" "$board/GRINSC01.RBO"
companion_ok() {
  local txt="$board/LOGON.TXT" q a
  [ "$(wc -l <"$txt")" -eq 8 ] || return 1
  q=$(sed -n 5p "$txt"); a=$(sed -n 6p "$txt")
  # The question and answer are one joke: a question line directly followed by its answer.
  awk -v q="$q" -v a="$a" 'NR % 2 == 1 { prev = $0; next } prev == q && $0 == a { found = 1 } END { exit !found }' \
    "$board/JOKES.DAT"
}
check "200 doors at once: companion file whole and one joke" companion_ok
check "200 doors at once: no temporary file left" test -z "$(temp_files_in "$board")"

e2e_end
