#!/usr/bin/env bash
# The editor in a real xterm (under Xvfb, keys pressed with xdotool): Alt+X and Shift+F10
# change nothing, text typed with no locale is read in the terminal's UTF-8, and xterm's
# Sun function keys reach the help and the quit. Skipped where xterm, Xvfb or xdotool is
# missing. What the screen shows cannot be read back here; the settings file and the
# program's exit say what the keys did.
source "$(dirname "$0")/lib.sh"
e2e_begin

# The emulated Pi targets run in a user namespace of their own, where xterm cannot take
# ownership of its pseudo-terminal.
if [ -n "${E2E_EMULATED:-}" ]; then
  echo "skipped: xterm cannot own its terminal in the emulated targets' namespace"
  e2e_end
  exit 0
fi
for tool in xterm Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    e2e_end
    exit 0
  fi
done

# Xvfb picks a free display itself and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$E2E_ROOT/display" >/dev/null 2>&1 &
XVFB_PID=$!
trap 'xterm_stop; kill "$XVFB_PID" 2>/dev/null; e2e_cleanup' EXIT
for ((i = 0; i < 50; i++)); do
  [ -s "$E2E_ROOT/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -1 "$E2E_ROOT/display")"

XTERM_PID=""
XTERM_WINDOW=""
PROGRAM=$GRINCONF
# xterm_start BOARD [XTERM OPTION...]: the editor (or $PROGRAM) in a new xterm, with no
# locale at all, the window focused for the keys; its exit status goes to the exit file.
xterm_start() {
  local board=$1; shift
  local status_file window="" i
  status_file=$(exit_file "$board")
  rm -f "$status_file"
  LANG=${XTERM_LANG:-C.UTF-8} xterm -geometry 80x25 "$@" -e sh -c "cd '$board' && \
    env -u LANG -u LC_ALL -u LC_CTYPE ${XTERM_LOCALE:-} TERM=xterm ${XTERM_WRAP:-} $PROGRAM; echo \$? > '$status_file'" &
  XTERM_PID=$!
  for ((i = 0; i < 50; i++)); do
    sleep 0.1
    window=$(xdotool search --pid "$XTERM_PID" 2>/dev/null | head -1)
    [ -z "$window" ] || break
  done
  XTERM_WINDOW=$window
  # Focused once it is mapped: keys go to the focused window (xterm ignores sent events).
  for ((i = 0; i < 50; i++)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
    sleep 0.1
  done
  sleep "${XTERM_SETTLE:-1}"  # the editor's first frame
}
xterm_stop() { kill "$XTERM_PID" 2>/dev/null; wait "$XTERM_PID" 2>/dev/null; }
# press KEY...: xdotool key names (alt+x, shift+F10, Return, eacute), to the focused xterm.
press() {
  xdotool key --delay 60 "$@" 2>/dev/null
  sleep 0.4
}
still_running() { [ ! -e "$(exit_file "$1")" ]; }
ended_with() { test "$(wait_exit "$1" 3)" = "$2"; }
keep_settings() { cp "$1/GRINV101.CFG" "$E2E_ROOT/kept.cfg"; }
settings_unchanged() { cmp -s "$1/GRINV101.CFG" "$E2E_ROOT/kept.cfg"; }
first_line() { sed -n 1p "$1/GRINV101.CFG" | tr -d '\r'; }
not_in_output() { ! LC_ALL=C grep -aqF -- "$1" "$E2E_ROOT/latin1.out"; }

# Alt+X and the modified function keys with Alt sending ESC, as most terminals do.
board=$(new_board)
keep_settings "$board"
xterm_start "$board" -xrm 'XTerm*metaSendsEscape: true'
for key in alt+x shift+F10 ctrl+F10 alt+F10; do
  press "$key"
  check "xterm: $key leaves the editor running" still_running "$board"
done
press F10
check "xterm: F10 then ends" ended_with "$board" 0
check "xterm: nothing saved" settings_unchanged "$board"
xterm_stop

# A text field: Alt+X types nothing; é typed in the UTF-8 xterm, with no locale set, is
# read as UTF-8 because the terminal said so, and stored as CP437 byte 130.
board=$(new_board)
xterm_start "$board" -xrm 'XTerm*metaSendsEscape: true'
press Return
press A B alt+x eacute C Return
press Escape
check "xterm: ESC saves after the field" ended_with "$board" 0
check "xterm: the field holds A B é C, no Alt+X" test "$(first_line "$board")" = $'AB\x82C'
xterm_stop

# Sun function keys: F1 opens the help (ESC then leaves it, the editor still runs) and
# F10 quits.
board=$(new_board)
keep_settings "$board"
xterm_start "$board" -sf
press F1
press Escape
check "xterm -sf: F1 opened the help, ESC left it" still_running "$board"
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
  import -window "$XTERM_WINDOW" "$E2E_ROOT/shot.png" 2>/dev/null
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
if command -v import >/dev/null && command -v convert >/dev/null; then
  XTERM_LOCALE=LC_ALL=C.UTF-8
  wraps=("" tmux)
  command -v screen >/dev/null && wraps+=(screen "screen without STY")
  for wrap in "${wraps[@]}"; do
    where="light xterm${wrap:+ through $wrap}"
    case $wrap in
      tmux) XTERM_WRAP="tmux -L xterm-e2e-$$ -f /dev/null new-session" ;;
      screen) XTERM_WRAP="screen -q -S xterm-e2e-$$" ;;  # its windows' TERM is screen: no bce
      # As after sudo or su -: only screen's terminfo entry (no bce) says what it is.
      "screen without STY") XTERM_WRAP="screen -q -S xterm-e2e-$$ env -u STY -u WINDOW" ;;
      *) XTERM_WRAP="" ;;
    esac
    board=$(new_board)
    XTERM_SETTLE=2 xterm_start "$board" "${LIGHT_XTERM[@]}"
    check "$where: main screen, no cell in the default background" no_light_cells
    press F1
    sleep 0.5
    check "$where: help page, no cell in the default background" no_light_cells
    press Escape F10
    xterm_stop
    tmux -L "xterm-e2e-$$" kill-server 2>/dev/null
    screen -S "xterm-e2e-$$" -X quit >/dev/null 2>&1
    board=$(new_board)
    PROGRAM=$GRINV101 XTERM_SETTLE=1.2 xterm_start "$board" "${LIGHT_XTERM[@]}"
    check "$where: door status screen, no cell in the default background" no_light_cells
    xterm_stop
    tmux -L "xterm-e2e-$$" kill-server 2>/dev/null
    screen -S "xterm-e2e-$$" -X quit >/dev/null 2>&1
  done
else
  echo "skipped: ImageMagick is not installed (light xterm)"
fi
XTERM_WRAP=""
XTERM_LOCALE=""

# A Latin-1 xterm in a Latin-1 locale: the probe finds a single-byte terminal, and the
# frames draw boxes with the terminal's line-drawing set instead of raw CP437 (which would
# show as Í ³ ° there); é typed there is stored as CP437 byte 130. The locale is made for
# the test alone.
mkdir -p "$E2E_ROOT/locales"
if command -v localedef >/dev/null && command -v script >/dev/null &&
  localedef -i en_US -f ISO-8859-1 "$E2E_ROOT/locales/en_US.ISO-8859-1" >/dev/null 2>&1; then
  export LOCPATH="$E2E_ROOT/locales"
  board=$(new_board)
  XTERM_LOCALE="LC_ALL=en_US.ISO-8859-1"
  XTERM_WRAP="script -q -f -O $E2E_ROOT/latin1.out -c"
  XTERM_LANG=en_US.ISO-8859-1 XTERM_SETTLE=2 xterm_start "$board" -en ISO-8859-1 -xrm 'XTerm*utf8: 0'
  press Return
  press A eacute Return
  press Escape
  check "Latin-1 xterm: ESC saves after the field" ended_with "$board" 0
  check "Latin-1 xterm: é typed there is stored as CP437 130" test "$(first_line "$board")" = $'A\x82'
  check "Latin-1 xterm: boxes drawn with the line-drawing set" \
    grep -aqF $'\e(0' "$E2E_ROOT/latin1.out"
  check "Latin-1 xterm: no raw CP437 box byte sent" not_in_output $'\xcd'
  check "Latin-1 xterm: no UTF-8 sent" not_in_output "═"
  check "Latin-1 xterm: no 8-bit control sent" not_in_output $'\x9b'
  xterm_stop
  XTERM_WRAP=""
  XTERM_LOCALE=""
  unset LOCPATH
else
  echo "skipped: no Latin-1 locale could be made (localedef) or no script(1)"
fi

e2e_end
