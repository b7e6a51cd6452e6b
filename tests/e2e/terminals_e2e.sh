#!/usr/bin/env bash
# Both programs on the terminals a sysop meets: TERM unset, ANSI-BBS, xterm, screen, the
# Linux console; a UTF-8 and a C locale; 80x25 and 80x24; a resize; the key encodings of
# the common terminals.
source "$(dirname "$0")/lib.sh"
e2e_begin

# Starts the editor with the given TERM (or none) and locale and waits for the menu.
start_editor() {
  local board=$1 term=$2 locale=$3 rows=$4
  local envs=("LANG=$locale" "LC_ALL=$locale")
  if [ "$term" = unset ]; then
    tmux_start "$board" 80 "$rows" "unset TERM; $GRINCONF" "${envs[@]}"
  else
    tmux_start "$board" 80 "$rows" "env TERM=$term $GRINCONF" "${envs[@]}"
  fi
  wait_for_text "Move highlighter." 5
}

for term in unset ansi xterm-256color screen linux; do
  for locale in C.UTF-8 C; do
    for rows in 25 24; do
      board=$(new_board)
      what="TERM=$term LANG=$locale 80x$rows"
      if ! start_editor "$board" "$term" "$locale" "$rows"; then
        fail "$what: main screen shown"; tmux_stop; continue
      fi
      check "$what: title on the frame" wait_for_text "Config. by Quillfeather" 1
      tmux_keys Down
      check "$what: Down moves to item 2" wait_for_text "HELP: Standard ASCII file holding" 2
      tmux_keys F1
      check "$what: F1 opens the help" wait_for_text "Help Index" 3
      tmux_keys Escape
      check "$what: ESC leaves the help" wait_for_text "Move highlighter." 3
      tmux_keys F10
      check "$what: F10 ends without saving" wait_for_text "Configuration * NOT * saved!" 3
      check "$what: exit status 0" test "$(wait_exit "$board" 3)" = 0
      tmux_stop
    done
  done
done

# Box characters: UTF-8 glyphs in a UTF-8 locale.
board=$(new_board)
start_editor "$board" xterm-256color C.UTF-8 25
check "UTF-8 locale: frame drawn with box glyphs" wait_for_text "╒[GrInBoX ver.1.01 Config." 2
tmux_stop

# Function and cursor keys as other terminals encode them, sent as raw bytes: the key,
# how it was encoded, the bytes, and what the editor shows once it has taken the key.
# (With Shift or Ctrl they are other keys; keys_e2e.sh proves they do nothing.)
KEY_FORMS=(
  "F1|xterm|"$'\eOP'"|Help Index"
  "F1|rxvt|"$'\e[11~'"|Help Index"
  "F1|linux console|"$'\e[[A'"|Help Index"
  "F1|xterm's Sun function keys|"$'\e[224z'"|Help Index"
  "F10|xterm|"$'\e[21~'"|Configuration * NOT * saved!"
  "F10|xterm's Sun function keys|"$'\e[233z'"|Configuration * NOT * saved!"
  "Down|CSI|"$'\e[B'"|HELP: Standard ASCII file holding"
  "Down|SS3|"$'\eOB'"|HELP: Standard ASCII file holding"
)
for entry in "${KEY_FORMS[@]}"; do
  IFS='|' read -r key form bytes shows <<<"$entry"
  board=$(new_board)
  start_editor "$board" xterm-256color C.UTF-8 25
  tmux_type "$bytes"
  check "$key as $form sends it" wait_for_text "$shows" 3
  tmux_stop
done

# A resize during the main screen repaints it whole.
board=$(new_board)
start_editor "$board" xterm-256color C.UTF-8 25
tmux -L "$E2E_SOCKET" resize-window -t main -x 60 -y 20
wait_for_settled 3  # the repaint of what fits in 60 x 20
tmux -L "$E2E_SOCKET" resize-window -t main -x 80 -y 25
tmux_keys Down
check "resize: main screen repainted" wait_for_text "Config. by Quillfeather" 2
check "resize: help line after the resize" wait_for_text "HELP: Standard ASCII file holding" 2
tmux_keys Escape
check "resize: ESC still saves" wait_for_text "Configuration saved!" 3
tmux_stop

# Black is black on a light theme: no cell of the main screen, a help page or the door's
# status screen shows the terminal's own default background in GNU screen without bce
# (which erases in the default colours, so every black cell must be written). tmux erases
# in the current colour, which its capture does not show: xterm_e2e.sh checks it on a
# light xterm.
DEFAULT_CELLS="$(cd "$(dirname "$0")" && pwd)/default_cells.py"
default_cells() {
  tmux -L "$E2E_SOCKET" capture-pane -e -p -t main >"$E2E_ROOT/capture"
  python3 "$DEFAULT_CELLS" capture "$E2E_ROOT/capture"
}
no_default_cells() {
  local count
  count=$(default_cells)
  echo "     ($count of 2000 cells in the default background)"
  test "$count" = 0
}
# inside WHERE COMMAND: the command as that terminal runs it. GNU screen without STY is
# screen after sudo or su -, or from a cleared environment: only its terminfo entry (no bce)
# says what it is; "env -u STY" alone leaves screen's WINDOW, and the outer tmux's TMUX,
# which a cleared environment has not either.
inside() {
  local env
  case $1 in
    screen) env="TERM=screen" ;;
    screen-without-STY) env="-u STY TERM=screen" ;;
    screen-cleared) env="-u STY -u WINDOW -u TMUX -u TMUX_PANE TERM=screen" ;;
  esac
  echo "screen -q -S colours-e2e-$$ sh -c 'env $env $2; sleep 600'"
}
WHERES=()
if [ -z "${E2E_EMULATED:-}" ]; then
  WHERES+=(screen screen-without-STY screen-cleared)
else
  echo "skipped: GNU screen is left to the native run (no sockets in the emulated targets' namespace)"
fi
for where in ${WHERES[@]+"${WHERES[@]}"}; do
  board=$(new_board)
  tmux_start "$board" 80 25 "$(inside "$where" "$GRINCONF")"
  wait_for_text "Move highlighter." 5
  wait_for_settled 3
  check "$where: main screen, no cell in the default background" no_default_cells
  tmux_keys F1
  wait_for_text "Help Index" 3
  wait_for_settled 3
  check "$where: help page, no cell in the default background" no_default_cells
  tmux_keys Escape F10
  wait_for_text "Configuration * NOT * saved!" 3
  screen -S "colours-e2e-$$" -X quit >/dev/null 2>&1
  tmux_stop
  board=$(new_board)
  tmux_start "$board" 80 25 "$(inside "$where" "$GRINV101")"
  wait_for_text "Picked Joke no." 3
  check "$where: door status screen, no cell in the default background" no_default_cells
  screen -S "colours-e2e-$$" -X quit >/dev/null 2>&1
  tmux_stop
done

# The exits' bytes: the last screen is drawn once, in the terminal's own colours, never as
# a frame in the PC's colours first (under GNU screen without bce that frame alone was 2,000
# blanks). Within a tenth of what the exits wrote before there was a second frame: 64 bytes
# for F10's "Configuration * NOT * saved!", 56 for ESC's "Configuration saved!".
FAKE_TERMINAL="$(cd "$(dirname "$0")" && pwd)/fake_terminal.py"
exit_bytes() {  # exit_bytes KEY-BYTES ENV...: the bytes written after the key
  local key=$1; shift
  local board envs=() kv
  board=$(new_board)
  for kv in "$@"; do envs+=(--env "$kv"); done
  (cd "$board" && python3 "$FAKE_TERMINAL" --answer utf8 --out "$E2E_ROOT/exit.out" \
    --env LC_ALL=C.UTF-8 --unset STY --unset WINDOW --unset TMUX "${envs[@]}" \
    --step "wait:Move highlighter." --step quiet:200 --step mark: --step "send:$key" \
    -- "$GRINCONF") | sed -n 's/^since-mark //p'
}
at_most() {  # at_most LIMIT VALUE
  echo "     ($2 bytes)"
  test -n "$2" && test "$2" -le "$1"
}
for terminal in "TERM=xterm-256color" "TERM=screen STY=1.e2e"; do
  check "$terminal: F10's exit within a tenth of 64 bytes" at_most 70 "$(exit_bytes '\x1b[21~' $terminal)"
  check "$terminal: ESC's exit within a tenth of 56 bytes" at_most 61 "$(exit_bytes '\x1b' $terminal)"
done

# A terminal smaller than the screens: they still run, and once the terminal is given back
# one line says what size they need (an 80x24 terminal loses only row 25, where nothing is
# drawn, and gets no such line).
clipped_line() { tmux -L "$E2E_SOCKET" capture-pane -J -p -t main | grep -qF "$1"; }
board=$(new_board)
tmux_start "$board" 60 20 "env TERM=xterm-256color $GRINCONF"
wait_for_text "Move highlighter" 5
tmux_keys F10
check "60x20: F10 still ends" test "$(wait_exit "$board" 3)" = 0
check "60x20: the line after the end" clipped_line \
  "GRINCONF: the screens need a terminal of 80x25; this one was 60x20, so part of them was not shown"
tmux_stop
board=$(new_board)
tmux_start "$board" 60 20 "env TERM=xterm-256color $GRINV101"
check "60x20: the door exits 0" test "$(wait_exit "$board" 5)" = 0
check "60x20: the door's line after the end" clipped_line "GRINV101: the screens need a terminal of 80x25; this one was 60x20"
tmux_stop
board=$(new_board)
tmux_start "$board" 80 24 "env TERM=xterm-256color $GRINV101"
check "80x24: the door exits 0" test "$(wait_exit "$board" 5)" = 0
check "80x24: no line, nothing was cut" not_shown "the screens need"
tmux_stop

# The door on the same terminals: its status screen shows and it exits 0.
for term in unset ansi linux; do
  board=$(new_board)
  if [ "$term" = unset ]; then
    tmux_start "$board" 80 25 "unset TERM; $GRINV101"
  else
    tmux_start "$board" 80 25 "env TERM=$term $GRINV101"
  fi
  check "door TERM=$term: status screen shows" wait_for_text "Picked Joke no." 3
  check "door TERM=$term: exit 0" test "$(wait_exit "$board" 5)" = 0
  tmux_stop
done

e2e_end
