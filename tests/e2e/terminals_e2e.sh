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
inside() {  # inside WHERE COMMAND: the command as that terminal runs it
  case $1 in
    screen) echo "screen -q -S colours-e2e-$$ sh -c 'env TERM=screen $2; sleep 600'" ;;
  esac
}
WHERES=()
if [ -z "${E2E_EMULATED:-}" ]; then
  WHERES+=(screen)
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
