#!/usr/bin/env bash
# The Windows programs under wine: the door run headless on the demo board (as a board's
# event scheduler starts it, its output redirected), each run beside the Linux door on the
# same inputs with the same pick (one joke counted), every file and the output compared
# byte for byte; Windows names; 20 runs in a row; and the editor on wine's console in tmux.
# GRINJOKE's commands beside the Linux GRINJOKE's when GRINJOKE and LINUX_GRINJOKE are set.
# Needs GRINV101 and GRINCONF (the .exe files), LINUX_GRINV101, DEMO_DIR and a WINEPREFIX.
source "$(dirname "$0")/../e2e/lib.sh"
: "${LINUX_GRINV101:?path of the Linux door, whose output is the reference}"
WINE=${WINE:-wine}
e2e_begin

# The demo board's settings with the given total, template and output screen.
settings() {
  local total=${1:- 1 } template=${2:-GRINSC01.RBO} output=${3:-LOGON.RBO}
  local database=${4:-JOKES.DAT} bbs=${5:-The Giggle Box BBS}
  printf '%s\r\n' "$bbs" "$database" "Sam Sysop" "$template" "$total" "$output"
}

# A board folder for one door; SETUP (a shell function name) changes it from the demo.
board_for() {
  local dir setup=$1
  dir=$(new_board)
  (cd "$dir" && "$setup")
  echo "$dir"
}

# Runs the Windows door in DIR, output to DIR.out; prints its exit status.
run_windows() {
  (cd "$1" && "$WINE" "$GRINV101" </dev/null >"$1.out" 2>/dev/null; echo $?)
}
run_linux() {
  (cd "$1" && "$LINUX_GRINV101" </dev/null >"$1.out" 2>/dev/null; echo $?)
}

# True when both folders hold the same names with the same bytes.
same_folders() {
  diff -r "$1" "$2" >/dev/null
}

# True when the Windows output is the Linux output with CR LF line ends.
same_output() {
  cmp -s <(sed 's/$/\r/' "$2") "$1"
}

# True when no temporary file of the replacement is left.
no_temporary() { ! ls -A "$1" | grep -q '^\.grinbox-'; }

# compare NAME SETUP: the two doors on two copies of one board.
compare() {
  local name=$1 setup=$2 win linux
  win=$(board_for "$setup")
  linux=$(board_for "$setup")
  check "$name: exit status 0" [ "$(run_windows "$win")" = 0 ]
  check "$name: Linux exit status 0" [ "$(run_linux "$linux")" = 0 ]
  check "$name: files as on Linux" same_folders "$win" "$linux"
  check "$name: output as on Linux, in CR LF" same_output "$win.out" "$linux.out"
  check "$name: no temporary file" no_temporary "$win"
}

normal() { settings " 1 " >GRINV101.CFG; }
error1() { rm GRINV101.CFG; }
error2() { settings " 1 " GRINSC01.RBO LOGON.RBO JOKES.DAT "$(printf '\xb0%.0s' {1..33})" >GRINV101.CFG; }
error3() { settings " 0 " >GRINV101.CFG; }
no_template() { settings " 1 " NOTHING >GRINV101.CFG; }
no_database() { settings " 1 " GRINSC01.RBO LOGON.RBO MISSING.DAT >GRINV101.CFG; }
beyond_the_file() { settings " 100000 " >GRINV101.CFG; }
default_output() { settings " 1 " GRINSC02.RBO OUTPUT >GRINV101.CFG; }
# A template with the bytes a text mode would change: CR, LF, CR LF, 0x1A and NUL.
raw_template() {
  printf 'A\x1aB\rC\nD\r\nE\x00F\x1a' >RAW.RBO
  settings " 1 " RAW.RBO LOGON.RBO >GRINV101.CFG
}

compare "normal run" normal
compare "error 1" error1
compare "error 2" error2
compare "error 3" error3
compare "general error, no template" no_template
compare "general error, no database" no_database
compare "general error, a pick beyond the file" beyond_the_file
compare "default output name" default_output
compare "template with CR, LF and 0x1A" raw_template

# --- 20 runs in a row on one board: each one replaces the files of the run before.
win=$(board_for normal)
reference=$(board_for normal)
run_linux "$reference" >/dev/null
ok=0
for run in $(seq 1 20); do
  status=$(run_windows "$win")
  if [ "$status" = 0 ] && same_folders "$win" "$reference" && no_temporary "$win"; then
    ok=$((ok + 1))
  fi
done
check "20 runs in a row, each exit 0 with the files as on Linux" [ "$ok" = 20 ]

# --- Windows names: backslashes, forward slashes, another case, a folder up, a drive.
names=$(mktemp -d "$E2E_ROOT/names.XXXXXX")
mkdir -p "$names/DOOR" "$names/SCREENS" "$names/DATA"
cp "$DEMO_DIR/GRINSC01.RBO" "$names/SCREENS/"
cp "$DEMO_DIR/JOKES.DAT" "$names/DATA/"
drive_c="${WINEPREFIX:-$HOME/.wine}/drive_c"
mkdir -p "$drive_c/GRINBOX-TEST"
cp "$DEMO_DIR/JOKES.DAT" "$drive_c/GRINBOX-TEST/JOKES.DAT"
settings " 1 " "../screens/grinsc01.rbo" '..\SCREENS\LOGON.RBO' '..\data\Jokes.Dat' \
  >"$names/DOOR/GRINV101.CFG"
check "relative Windows names: exit 0" [ "$(run_windows "$names/DOOR")" = 0 ]
check "relative Windows names: the screen copied" cmp -s "$names/SCREENS/LOGON.RBO" "$DEMO_DIR/GRINSC01.RBO"
check "relative Windows names: the companion as on Linux" cmp -s "$names/SCREENS/LOGON.TXT" "$reference/LOGON.TXT"
settings " 1 " GRINSC01.RBO 'C:\GRINBOX-TEST\LOGON.RBO' 'C:\GRINBOX-TEST\JOKES.DAT' \
  >"$names/GRINV101.CFG"
cp "$DEMO_DIR/GRINSC01.RBO" "$names/"
check "names on drive C: exit 0" [ "$(run_windows "$names")" = 0 ]
check "names on drive C: the companion as on Linux" cmp -s "$drive_c/GRINBOX-TEST/LOGON.TXT" "$reference/LOGON.TXT"
rm -rf "$drive_c/GRINBOX-TEST"

# --- GRINJOKE on the demo board: the same status, report and files as the Linux one.
# joke_compare NAME ARGS...: both programs with the arguments on two copies of the board.
joke_compare() {
  local name=$1 win linux win_status linux_status
  shift
  win=$(board_for normal)
  linux=$(board_for normal)
  win_status=$(cd "$win" && "$WINE" "$GRINJOKE" "$@" </dev/null >"$win.out" 2>/dev/null; echo $?)
  linux_status=$(cd "$linux" && "$LINUX_GRINJOKE" "$@" </dev/null >"$linux.out" 2>/dev/null; echo $?)
  check "GRINJOKE $name: exit status $linux_status as on Linux" [ "$win_status" = "$linux_status" ]
  check "GRINJOKE $name: report as on Linux, in CR LF" same_output "$win.out" "$linux.out"
  check "GRINJOKE $name: files as on Linux" same_folders "$win" "$linux"
  check "GRINJOKE $name: no temporary file" no_temporary "$win"
}
if [ -n "${GRINJOKE:-}" ] && [ -n "${LINUX_GRINJOKE:-}" ]; then
  joke_compare check check
  joke_compare "count --save" count --save
  joke_compare "show 2" show 2
  joke_compare add add "Why a door?" "To let the jokes in."
  joke_compare export export
  joke_compare "a missing database" count -d 'NOFOLDER\JOKES.DAT'
fi

# --- The door on wine's console: the status screen, the wait, the same files. Wine's
# console loses some texts of a screen drawn in pieces (where the picked number stands
# varies with the bytes of each frame), so the status window's first field is looked for.
board=$(board_for normal)
tmux_start "$board" 80 25 "$WINE '$GRINV101'" "WINEPREFIX=${WINEPREFIX:-}" WINEDEBUG=-all
check "door on the console: the status screen shows" wait_for_text "BBS NAME:The Giggle Box BBS" 30
check "door on the console: exit status 0" [ "$(wait_exit "$board" 20)" = 0 ]
check "door on the console: files as on Linux" same_folders "$board" "$reference"
tmux_stop

# --- The editor on wine's console: keys arrive through console input events. Wine's own
# console places VT output imperfectly (its rows wrap short) and holds a lone ESC back as
# the start of a sequence, so only texts, exit statuses and files are checked here, and of
# the texts the parts that stay whole (the end of a help line may be cut and moved).
start_editor() {
  tmux_start "$1" 80 25 "$WINE '$GRINCONF'" "WINEPREFIX=${WINEPREFIX:-}" WINEDEBUG=-all
  wait_for_text "highlighter" 30
}
board=$(new_board)
cp "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
check "editor: the main screen comes up" start_editor "$board"
tmux_keys Down Down
check "editor: the arrows move the highlighter" wait_for_text "Name of Sysop running" 10
tmux_keys Enter
wait_until -t 10 not_shown "Sam Sysop"  # the field is open: its old value is gone
tmux_type "Changed"
tmux_keys Enter
wait_for_text "NAME:Changed" 10
tmux_keys F10
check "editor: F10 ends it with status 0" [ "$(wait_exit "$board" 20)" = 0 ]
check "editor: F10 saved nothing" cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
tmux_stop

board=$(new_board)
start_editor "$board"
tmux_keys F1
# The title stays whole on wine's console, which shifts some of the help lines by a column.
check "editor: F1 opens the help index" wait_for_text "[Help Index]" 10
tmux_keys F10
check "editor: F10 from the help ends it with status 0" [ "$(wait_exit "$board" 20)" = 0 ]
tmux_stop

board=$(new_board)
start_editor "$board"
tmux_keys Enter
wait_until -t 10 not_shown "Giggle Box"  # the field is open: its old value is gone
tmux_type "Changed"
wait_for_text "Changed" 10
tmux_keys C-c
check "editor: Ctrl+C ends it as an interrupt (130)" [ "$(wait_exit "$board" 20)" = 130 ]
check "editor: Ctrl+C saved nothing" cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
tmux_stop

e2e_end
