#!/usr/bin/env bash
# Real faults on real file systems: a full disk, a read-only folder, kill -9 during saves,
# a hang-up while a window shows, many doors at once on one folder, devices and pipes as
# file names, signals at random moments, Ctrl+\, a background door. Needs root for the
# small tmpfs mounts; without it those cases are skipped with a message.
source "$(dirname "$0")/lib.sh"
e2e_begin

# At the end: every file system this script mounted below its folder is unmounted.
e2e_at_end() {
  local m
  for m in $(findmnt -rn -o TARGET | grep "^$E2E_ROOT/"); do umount "$m" 2>/dev/null; done
}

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

temp_files_in() { ls -A "$1" | grep -v -E '^(GRINV101\.CFG|GRINV101\.LCK|JOKES\.DAT|LOGON\.RBO|LOGON\.TXT|FILLER|GRINSC0[12]\.RBO|\.exit|out.*)$'; }

general_error_text=$'Uknown Error!\nAn unknow errror has occuried. Check your setup and make\nsure all .RBO\'s, joke database etc. all exist.'

# The door without a terminal: its screen on standard output; its reason line, if any, in
# $E2E_ROOT/reason.
run_door_headless() { (cd "$1" && "$GRINV101" </dev/null 2>"$E2E_ROOT/reason"); }
# The reason line as "GRINV101: what: why", once its time and its board folder are taken off.
reason_without_time_and_folder() {
  sed -E 's#^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [+-][0-9]{4} GRINV101: /[^:]*: #GRINV101: #' "$E2E_ROOT/reason"
}
reason_is() { check "$1: the reason line" test "$(reason_without_time_and_folder)" = "$2"; }

if [ -z "$(small_fs 64k)" ]; then
  echo "skipped: the full-disk and read-only cases: a small tmpfs cannot be mounted here (needs root)"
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
  reason_is "full disk during the copy" "GRINV101: output screen LOGON.RBO: disk full or device error"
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
  reason_is "full disk at the companion file" "GRINV101: companion file LOGON.TXT: disk full or device error"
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
  # Read-only where it is mounted (the file system itself cannot be made so in a user
  # namespace a plain user made).
  mount -o remount,bind,ro "$fs"
  out=$(run_door_headless "$fs"); status=$?
  check "read-only folder: door general error, exit 0" test "$out" = "$general_error_text" -a "$status" -eq 0
  reason_is "read-only folder" "GRINV101: output screen LOGON.RBO: the disk is write-protected"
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
for i in $(seq 1 200); do
  if [ -s "$board/out.$i" ]; then
    [ "$quiet" -eq 1 ] && echo "door $i printed: $(head -c 300 "$board/out.$i")"
    quiet=0
  fi
done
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


# Names that are no regular file: endless devices and named pipes as template, database or
# settings file. The door refuses them at once (general error, exit 0) and writes nothing;
# nothing waits on a pipe, nothing fills the disk.
board=$(new_board)
mkfifo "$board/PIPE"
ln -s /dev/zero "$board/ZERO.CFG"
for names in "/dev/zero JOKES.DAT" "/dev/urandom JOKES.DAT" "/dev/full JOKES.DAT" \
  "PIPE JOKES.DAT" "GRINSC01.RBO PIPE" "GRINSC01.RBO /dev/zero" "GRINSC01.RBO /dev/tty"; do
  set -- $names
  write_settings "$board" "$2" "$1" 10 LOGON.RBO
  rm -f "$board/LOGON.RBO" "$board/LOGON.TXT"
  out=$(cd "$board" && timeout 10 "$GRINV101" </dev/null 2>"$E2E_ROOT/reason"); status=$?
  check "template $1, database $2: general error, exit 0, at once" \
    test "$out" = "$general_error_text" -a "$status" -eq 0
  if [ "$1" = GRINSC01.RBO ]; then
    reason_is "database $2" "GRINV101: joke database $2: not a regular file"
  else
    reason_is "template $1" "GRINV101: template $1: not a regular file"
  fi
  if [ "$1" = GRINSC01.RBO ]; then
    check "database $2: the output screen is the fresh copy" cmp -s "$board/GRINSC01.RBO" "$board/LOGON.RBO"
  else
    check "template $1: no output screen written" test ! -e "$board/LOGON.RBO"
  fi
  check "template $1, database $2: no companion, no temporary file" \
    test ! -e "$board/LOGON.TXT" -a -z "$(temp_files_in "$board" | grep -v -x -e PIPE -e ZERO.CFG)"
done
# The door writes only in the board folder (a temporary file beside each file it replaces);
# the disk's free space would also count what other jobs on the machine write meanwhile.
check "endless templates did not fill the disk" test "$(du -sm "$board" | cut -f1)" -lt 64
for cfg in PIPE ZERO.CFG; do
  rm -f "$board/GRINV101.CFG"
  ln -s "$cfg" "$board/GRINV101.CFG"
  out=$(cd "$board" && timeout 10 "$GRINV101" </dev/null 2>"$E2E_ROOT/reason"); status=$?
  check "settings file $cfg: general error, exit 0, at once" test "$out" = "$general_error_text" -a "$status" -eq 0
  reason_is "settings file $cfg" "GRINV101: settings GRINV101.CFG: not a regular file"
  # A terminal of a known kind: a CI runner may have TERM=dumb, which the editor refuses.
  out=$(cd "$board" && TERM=xterm-256color timeout 10 script -qec "$GRINCONF" /dev/null </dev/null 2>&1); status=$?
  check "settings file $cfg: the editor's start-up message and exit 1" \
    sh -c 'echo "$1" | grep -q "GRINV101.CFG is incomplete or unreadable" && [ "$2" -eq 1 ]' - "$out" "$status"
done

# The editor's items 5 and 6 on a named pipe and on the terminal itself: their notices, and
# F10 still ends the program (the keyboard is never read as a database).
notice_gone_total_0() { not_shown "Cannot read database!" && shown "TOTAL JOKES:  0 "; }
for database in PIPE /dev/tty; do
  board=$(new_board)
  mkfifo "$board/PIPE"
  write_settings "$board" "$database" GRINSC01.RBO 10 LOGON.RBO
  tmux_start "$board" 80 25 "$GRINCONF"
  wait_for_text "Move highlighter." 5
  tmux_keys Down Down Down Down Down Enter
  check "count of $database: cannot read" wait_for_text "Cannot read database!" 5
  tmux_keys x  # a key ends the notice early
  check "count of $database: the total becomes 0" wait_until -t 5 notice_gone_total_0
  tmux_keys Up Enter
  wait_for_text "Question...?" 5
  tmux_type "Q"; tmux_keys Enter; wait_for_text "Answer....?" 5; tmux_type "A"; tmux_keys Enter
  check "adding to $database: cannot write" wait_for_text "Cannot write database!" 5
  tmux_keys F10
  check "after item 5 and 6 on $database: F10 ends, exit 0" test "$(wait_exit "$board" 8)" = 0
  tmux_stop
done

# Ctrl+\ (byte 0x1C) is a key like any other: no abort, no core file; F10 still ends.
board=$(new_board)
tmux_start "$board" 80 25 "ulimit -c unlimited; $GRINCONF"
wait_for_text "Move highlighter." 5
tmux_keys 'C-\' 'C-\' Down
check "Ctrl+\\: the editor goes on (a Down after it moves the highlighter)" \
  wait_for_text "HELP: Standard ASCII file holding" 5
tmux_keys F10
check "Ctrl+\\: F10 then ends with 0" test "$(wait_exit "$board" 5)" = 0
check "Ctrl+\\: no core file" test -z "$(ls "$board" | grep -i core)"
tmux_stop

# SIGQUIT is an ending signal like SIGTERM: terminal restored, status 128 + 3, no core file.
board=$(new_board)
tmux_start "$board" 80 25 "ulimit -c unlimited; stty -g > .stty.before; $GRINCONF; echo \$? > .status; stty -g > .stty.after"
wait_for_text "Move highlighter." 5
kill -QUIT "$(tmux_child_pid GRINCONF)"
wait_until -t 5 test -s "$board/.stty.after"  # written once the editor has ended
check "SIGQUIT: exit status 131" test "$(cat "$board/.status" 2>/dev/null)" = 131
check "SIGQUIT: terminal modes restored" cmp -s "$board/.stty.before" "$board/.stty.after"
check "SIGQUIT: no core file, nothing saved" test -z "$(ls "$board" | grep -i -e core -e '\.grinbox')"
tmux_stop

# A door started in the background of an interactive shell (job control on, and with
# tostop too) runs headless instead of stopping: it finishes, and its error lines reach the
# terminal as plain text.
# The shell listed its jobs once the door was done or stopped, and none stopped.
not_stopped() { [ -f "$board/.jobs" ] && ! grep -qi stopped "$board/.jobs"; }
for tostop in -tostop tostop; do
  board=$(new_board)
  tmux_start "$board" 100 25 "bash --norc --noprofile -i"
  wait_for_text "bash-" 5  # its prompt
  # With job control on, wait returns when the job stops as well: its status then says so.
  tmux_type "stty $tostop; \"$GRINV101\" & wait; echo done \$? > .status; jobs -l > .jobs"
  tmux_keys Enter
  wait_until -t 10 test -s "$board/.jobs"
  check "background door ($tostop): not stopped" not_stopped
  check "background door ($tostop): finished with 0" test "$(cat "$board/.status" 2>/dev/null)" = "done 0"
  check "background door ($tostop): the companion file is written" test -s "$board/LOGON.TXT"
  rm "$board/GRINV101.CFG" "$board/.status"
  rm -f "$board/.jobs"
  tmux_type "\"$GRINV101\" & wait; echo done \$? > .status; jobs -l > .jobs"
  tmux_keys Enter
  wait_until -t 10 test -s "$board/.jobs"
  check "background door ($tostop) without settings: not stopped, exit 0" \
    eval 'not_stopped && test "$(cat "$board/.status" 2>/dev/null)" = "done 0"'
  check "background door ($tostop) without settings: error 1 shown as text" wait_for_text "GRINV101.CFG WAS NOT FOUND!" 2
  tmux_stop
done

# A settings file the user may not read (mode 0200) is no missing one: the editor says so
# at start-up, ends with 1 and writes nothing. As root, run as nobody.
board=$(new_board)
chmod 0777 "$board"
if e2e_as_user; then
  write_settings "$board" JOKES.DAT GRINSC01.RBO 10 LOGON.RBO
  [ ${#E2E_AS_USER[@]} -gt 0 ] && chown nobody "$board/GRINV101.CFG"
  chmod 0200 "$board/GRINV101.CFG"
  # What proves it unwritten without reading it (a plain user cannot): the same file, size,
  # time and mode.
  stat -c '%i %s %Y %a' "$board/GRINV101.CFG" >"$E2E_ROOT/cfg.0200"
  tmux_start "$board" 80 25 "${E2E_AS_USER[*]} $GRINCONF"
  status=$(wait_exit "$board" 5)
  check "unreadable settings file: exit 1" test "$status" = 1
  check "unreadable settings file: the start-up message" wait_for_text "GRINV101.CFG is incomplete or unreadable: access denied" 2
  check "unreadable settings file: nothing written" \
    sh -c 'stat -c "%i %s %Y %a" "$1/GRINV101.CFG" | cmp -s - "$2" && [ -z "$(ls -A "$1" | grep -v -E "^(GRINV101\.CFG|JOKES\.DAT|GRINSC0[12]\.RBO)$")" ]' - "$board" "$E2E_ROOT/cfg.0200"
  tmux_stop
else
  echo "skipped: the unreadable settings file: root that cannot become nobody (a user namespace)"
fi

# 200 headless doors at once, 100 of them ended by SIGTERM or SIGHUP at a random moment of
# their work (copying a 4 MB template, reading, writing): every status is 0, no temporary
# file is left, the output screen and companion file are whole.
board=$(new_board)
head -c 4000000 /dev/urandom >"$board/GRINSC01.RBO"
# Waits (with shell builtins only, so it keeps up) until the door has begun: it handles the
# signal, or has the settings file or the template open. From then on the moment of the
# signal is random.
begun() {
  local comm key value fd
  while read -r comm <"/proc/$1/comm"; do
    if [ "$comm" = GRINV101 ]; then
      # Under an emulator the emulator catches every signal itself; only the open files tell.
      if [ -z "${E2E_EMULATED:-}" ]; then
        while read -r key value; do [ "$key" = SigCgt: ] && break; done <"/proc/$1/status"
        (((16#$value >> ($2 - 1)) & 1)) && return 0
      fi
      for fd in "/proc/$1/fd/"*; do
        [ "$fd" -ef "$board/GRINV101.CFG" ] || [ "$fd" -ef "$board/GRINSC01.RBO" ] && return 0
      done
    fi
  done 2>/dev/null
  return 0
}
signalled_door() {
  local number=$1 pid
  (cd "$board" && exec "$GRINV101" </dev/null >"$E2E_ROOT/sig.out.$2" 2>&1) &
  pid=$!
  if [ "$number" -ne 0 ]; then
    begun "$pid" "$number"
    sleep "0.00$((RANDOM % 5))"
    kill -"$number" "$pid" 2>/dev/null
  fi
  wait "$pid"
  echo $? >"$E2E_ROOT/sig.status.$2"
}
for i in $(seq 1 200); do
  case $((i % 4)) in 0) number=15 ;; 2) number=1 ;; *) number=0 ;; esac
  signalled_door "$number" "$i" &
done
wait
statuses=$(cat "$E2E_ROOT"/sig.status.* | sort | uniq -c | tr -s ' ')
check "200 doors, 100 signalled: every status 0 ($statuses)" test "$(cat "$E2E_ROOT"/sig.status.* | sort -u)" = 0
check "200 doors, 100 signalled: no temporary file left" test -z "$(temp_files_in "$board")"
check "200 doors, 100 signalled: output screen is the template" cmp -s "$board/LOGON.RBO" "$board/GRINSC01.RBO"
check "200 doors, 100 signalled: companion file whole" test "$(wc -l <"$board/LOGON.TXT")" -eq 8

e2e_end
