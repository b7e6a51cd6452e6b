#!/usr/bin/env bash
# The editor in a real xterm (under Xvfb, keys pressed with xdotool): Alt+X and Shift+F10
# change nothing, text typed with no locale is read in the terminal's UTF-8, and xterm's
# Sun function keys reach the help and the quit. What the program wrote comes from xterm's
# log; the settings file and the program's exit say what the keys did.
source "$(dirname "$0")/lib.sh"
e2e_begin

# The emulated Pi targets run in a user namespace of their own, where xterm cannot take
# ownership of its pseudo-terminal.
if [ -n "${E2E_EMULATED:-}" ]; then
  echo "skipped: xterm cannot own its terminal in the emulated targets' namespace"
  e2e_end
  exit 0
fi

# Xvfb picks a free display itself and says which. It stays as it is when its last client
# leaves (by default it starts afresh then, and refuses the next xterm meanwhile).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$E2E_ROOT/display" \
  >/dev/null 2>&1 &
XVFB_PID=$!
e2e_at_end() { xterm_stop; kill "$XVFB_PID" 2>/dev/null; }
# Ready once it has named the display and takes a client there; on a busy machine that can
# take a while.
display_ready() {
  [ -s "$E2E_ROOT/display" ] || return 1
  DISPLAY=":$(head -1 "$E2E_ROOT/display")"
  DISPLAY=$DISPLAY xdotool getdisplaygeometry >/dev/null 2>&1
}
if ! wait_until -t 60 display_ready; then
  fail "Xvfb's display never took a client"
  e2e_end
  exit 1
fi
export DISPLAY

XTERM_PID=""
XTERM_WINDOW=""
# Everything the program in the xterm wrote, as xterm logs it.
XTERM_LOG=$E2E_ROOT/xterm.log
PROGRAM=$GRINCONF
# xterm_start BOARD [XTERM OPTION...]: the editor (or $PROGRAM) in a new xterm, with no
# locale at all, the window focused for the keys; returns once the program's first screen
# is drawn. Its exit status goes to the exit file.
xterm_start() {
  local board=$1; shift
  local status_file first=highlighter.
  [ "$PROGRAM" != "$GRINV101" ] || first=Picked
  status_file=$(exit_file "$board")
  rm -f "$status_file" "$XTERM_LOG"
  LANG=${XTERM_LANG:-C.UTF-8} xterm -geometry 80x25 -l -lf "$XTERM_LOG" "$@" -e sh -c "cd '$board' && \
    env -u LANG -u LC_ALL -u LC_CTYPE $E2E_HANGUP_ENV ${XTERM_LOCALE:-} TERM=xterm ${XTERM_WRAP:-} $PROGRAM; echo \$? > '$status_file'" &
  XTERM_PID=$!
  XTERM_SENT=0
  XTERM_WINDOW=""
  wait_until -t 10 xterm_mapped || { echo "     xterm showed no window"; return 1; }
  # Focused once it is mapped: keys go to the focused window (xterm ignores sent events).
  wait_until -t 5 xterm_focused
  wait_until -t 10 xterm_drawn "$first"
}
xterm_mapped() {
  XTERM_WINDOW=$(xdotool search --pid "$XTERM_PID" 2>/dev/null | head -1)
  [ -n "$XTERM_WINDOW" ]
}
xterm_focused() {
  timeout 5 xdotool windowfocus --sync "$XTERM_WINDOW" 2>/dev/null  # --sync waits for good
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$XTERM_WINDOW" ]
}
xterm_stop() { kill "$XTERM_PID" 2>/dev/null; wait "$XTERM_PID" 2>/dev/null; }
# What the program wrote since the last key was pressed.
xterm_since_keys() { tail -c +"$((XTERM_SENT + 1))" "$XTERM_LOG" 2>/dev/null; }
# xterm_drawn TEXT: the program has written TEXT since the last key, and nothing more for
# 0.3 s (so its frame is whole on the screen).
xterm_drawn() {
  local size
  xterm_since_keys | LC_ALL=C grep -aqF -- "$1" || return 1
  size=$(stat -c %s "$XTERM_LOG")
  sleep 0.3
  [ "$(stat -c %s "$XTERM_LOG")" = "$size" ]
}
# press KEY...: xdotool key names (alt+x, shift+F10, Return, eacute), to the focused xterm.
press() {
  XTERM_SENT=$(stat -c %s "$XTERM_LOG" 2>/dev/null || echo 0)
  xdotool key --delay 60 "$@" 2>/dev/null
}
# press_then KEY... -- TEXT: presses the keys and waits until the program has drawn TEXT.
press_then() {
  local keys=()
  while [ "$1" != -- ]; do keys+=("$1"); shift; done
  press "${keys[@]}"
  wait_until -t 5 xterm_drawn "$2"
}
# The keys pressed so far did nothing: a Down pressed after them, which the editor reads
# only once it has taken them, moves the highlighter to item 2, and Up back to item 1.
main_screen_answers() {
  still_running "$1" && press_then Down -- "Standard ASCII file holding" &&
    press_then Up -- "Define your BBS name" && still_running "$1"
}
still_running() { [ ! -e "$(exit_file "$1")" ]; }
ended_with() { test "$(wait_exit "$1" 3)" = "$2"; }
keep_settings() { cp "$1/GRINV101.CFG" "$E2E_ROOT/kept.cfg"; }
settings_unchanged() { cmp -s "$1/GRINV101.CFG" "$E2E_ROOT/kept.cfg"; }
first_line() { sed -n 1p "$1/GRINV101.CFG" | tr -d '\r'; }
not_in_output() { [ -s "$XTERM_LOG" ] && ! LC_ALL=C grep -aqF -- "$1" "$XTERM_LOG"; }

# Alt+X and the modified function keys with Alt sending ESC, as most terminals do.
board=$(new_board)
keep_settings "$board"
xterm_start "$board" -xrm 'XTerm*metaSendsEscape: true'
for key in alt+x shift+F10 ctrl+F10 alt+F10; do
  press "$key"
  check "xterm: $key changes nothing" main_screen_answers "$board"
done
press F10
check "xterm: F10 then ends" ended_with "$board" 0
check "xterm: nothing saved" settings_unchanged "$board"
xterm_stop

# A text field: Alt+X types nothing; é typed in the UTF-8 xterm, with no locale set, is
# read as UTF-8 because the terminal said so, and stored as CP437 byte 130.
board=$(new_board)
xterm_start "$board" -xrm 'XTerm*metaSendsEscape: true'
press_then Return -- $'\e[?25h'  # the field is open: its cursor shows
press_then A B alt+x eacute C Return -- $'\e[?25l'
press Escape
check "xterm: ESC saves after the field" ended_with "$board" 0
check "xterm: the field holds A B é C, no Alt+X" test "$(first_line "$board")" = $'AB\x82C'
xterm_stop

# Sun function keys: F1 opens the help (ESC then leaves it, the editor still runs) and
# F10 quits.
board=$(new_board)
keep_settings "$board"
xterm_start "$board" -sf
check "xterm -sf: F1 opens the help" press_then F1 -- "Index"
check "xterm -sf: ESC leaves it" press_then Escape -- "highlighter."
check "xterm -sf: the editor still runs" still_running "$board"
press F10
check "xterm -sf: F10 ends" ended_with "$board" 0
check "xterm -sf: nothing saved" settings_unchanged "$board"
xterm_stop

# Black is black on a light theme: in an xterm whose default background is a light colour
# no PC colour uses, no cell of the main screen, a help page or the door's status screen
# shows it (the pixel near the top of each cell is sampled), straight, through tmux and
# through GNU screen without bce.
LIGHT=fffff0
DEFAULT_CELLS="$(cd "$(dirname "$0")" && pwd)/default_cells.py"
light_cells() {
  # Without a window import would wait for a click on one.
  [ -n "$XTERM_WINDOW" ] || { echo "no xterm window" && return 1; }
  timeout 30 import -window "$XTERM_WINDOW" "$E2E_ROOT/shot.png" 2>/dev/null
  python3 "$DEFAULT_CELLS" pixels "$E2E_ROOT/shot.png" "#$LIGHT"
}
no_light_cells() {
  local count
  count=$(light_cells)
  echo "     ($count of 2000 cells in the default background)"
  test "$count" = 0
}
LIGHT_XTERM=(-bg "#$LIGHT" -fg black -b 0 -xrm 'XTerm*cursorColor: black')
# A UTF-8 locale: without one GNU screen cannot show the glyphs (what it shows then is no
# matter of colour).
XTERM_LOCALE=LC_ALL=C.UTF-8
for wrap in "" tmux screen "screen without STY"; do
  where="light xterm${wrap:+ through $wrap}"
  case $wrap in
    tmux) XTERM_WRAP="tmux -L xterm-e2e-$$ -f /dev/null new-session" ;;
    screen) XTERM_WRAP="screen -q -S xterm-e2e-$$" ;;  # its windows' TERM is screen: no bce
    # As after sudo or su -: only screen's terminfo entry (no bce) says what it is.
    "screen without STY") XTERM_WRAP="screen -q -S xterm-e2e-$$ env -u STY -u WINDOW" ;;
    *) XTERM_WRAP="" ;;
  esac
  board=$(new_board)
  xterm_start "$board" "${LIGHT_XTERM[@]}"
  check "$where: main screen, no cell in the default background" no_light_cells
  press_then F1 -- Index
  check "$where: help page, no cell in the default background" no_light_cells
  press Escape F10
  xterm_stop
  tmux -L "xterm-e2e-$$" kill-server 2>/dev/null
  screen -S "xterm-e2e-$$" -X quit >/dev/null 2>&1
  board=$(new_board)
  # The status screen shows for two seconds, then the door and its xterm end.
  PROGRAM=$GRINV101 xterm_start "$board" "${LIGHT_XTERM[@]}"
  check "$where: door status screen, no cell in the default background" no_light_cells
  xterm_stop
  tmux -L "xterm-e2e-$$" kill-server 2>/dev/null
  screen -S "xterm-e2e-$$" -X quit >/dev/null 2>&1
done
XTERM_WRAP=""
XTERM_LOCALE=""

# A Latin-1 xterm in a Latin-1 locale: the probe finds a single-byte terminal, and the
# frames draw boxes with the terminal's line-drawing set instead of raw CP437 (which would
# show as Í ³ ° there); é typed there is stored as CP437 byte 130. The locale is made for
# the test alone.
mkdir -p "$E2E_ROOT/locales"
if localedef -i en_US -f ISO-8859-1 "$E2E_ROOT/locales/en_US.ISO-8859-1" >/dev/null 2>&1; then
  export LOCPATH="$E2E_ROOT/locales"
  board=$(new_board)
  XTERM_LOCALE="LC_ALL=en_US.ISO-8859-1"
  XTERM_LANG=en_US.ISO-8859-1 xterm_start "$board" -en ISO-8859-1 -xrm 'XTerm*utf8: 0'
  press_then Return -- $'\e[?25h'
  press_then A eacute Return -- $'\e[?25l'
  press Escape
  check "Latin-1 xterm: ESC saves after the field" ended_with "$board" 0
  check "Latin-1 xterm: é typed there is stored as CP437 130" test "$(first_line "$board")" = $'A\x82'
  check "Latin-1 xterm: boxes drawn with the line-drawing set" grep -aqF $'\e(0' "$XTERM_LOG"
  check "Latin-1 xterm: no raw CP437 box byte sent" not_in_output $'\xcd'
  check "Latin-1 xterm: no UTF-8 sent" not_in_output "═"
  check "Latin-1 xterm: no 8-bit control sent" not_in_output $'\x9b'
  xterm_stop
  XTERM_LOCALE=""
  unset LOCPATH
else
  fail "Latin-1 xterm: localedef could not make en_US.ISO-8859-1 (Debian package locales)"
fi

e2e_end
