#!/usr/bin/env bash
# GRINCONF in a real terminal: start, move, edit a name and save; leave with F10; end by
# SIGTERM and SIGHUP with the terminal given back; refuse to run without a terminal or
# with a settings file that ends too soon.
source "$(dirname "$0")/lib.sh"
e2e_begin

MAIN_SCREEN="Extended Funtions..."

# The pid of the program running in the pane (the pane's shell starts it as its child).
program_pid() {
  local shell
  shell=$(tmux -L "$E2E_SOCKET" list-panes -t main -F '#{pane_pid}')
  pgrep -P "$shell" | head -1
}

# start_editor DIR: GRINCONF in an 80x25 pane, the terminal settings saved before and after.
start_editor() {
  tmux_start "$1" 80 25 "stty -g > .stty.before; $GRINCONF 2> .stderr; s=\$?; stty -g > .stty.after; (exit \$s)"
  wait_for_text "HELP: Define your BBS name" 10
}

# press_to_exit DIR KEY: presses the key until the program has ended (a key that arrives
# while the screen is still being drawn is discarded by design).
press_to_exit() {
  local i
  for ((i = 0; i < 10; i++)); do
    tmux_keys "$2"
    wait_exit "$1" 1 >/dev/null && break
  done
  wait_exit "$1"
}

terminal_given_back() { cmp -s "$1/.stty.before" "$1/.stty.after" && cursor_visible; }

# Start, move to item 3, type a name, Enter, ESC: the file holds it, the message stays.
board=$(new_board)
start_editor "$board"
check "main screen drawn" wait_for_text "$MAIN_SCREEN"
tmux_keys Down Down
check "status line follows the highlighter" wait_for_text "HELP: Name of Sysop running the BBS"
tmux_keys Enter
wait_until cursor_visible  # the field is open for typing
tmux_type "Quill Feather"
check "typed name shown in place" wait_for_text "[3] SYSOP'S NAME:Quill Feather"
tmux_keys Enter
status=$(press_to_exit "$board" Escape)
check "ESC exits 0" test "$status" = 0
check "saved file holds the new name, byte for byte" cmp -s "$board/GRINV101.CFG" \
  <(printf 'The Giggle Box BBS\r\nJOKES.DAT\r\nQuill Feather\r\nGRINSC01.RBO\r\n 121 \r\nLOGON.RBO\r\n')
check "\"Configuration saved!\" stays on the terminal" test "$(tmux_row 1)" = "Configuration saved!"
check "terminal given back after ESC" terminal_given_back "$board"
# GRINV101.LCK is the savers' lock file, kept beside the settings for the next save.
check "no temporary file left" test "$(ls "$board" | sort | tr '\n' ' ')" = "GRINSC01.RBO GRINSC02.RBO GRINV101.CFG GRINV101.LCK JOKES.DAT "
tmux_stop

# Without a settings file: ESC writes the defaults (shade runs as CP437 176).
board=$(new_board)
rm "$board/GRINV101.CFG"
start_editor "$board"
check "placeholders shown as light shade" wait_for_text "[1] BBS NAME:░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░"
check "no settings file before saving" test ! -e "$board/GRINV101.CFG"
press_to_exit "$board" Escape >/dev/null
defaults=$( (head -c 33 /dev/zero | tr '\0' '\260'; printf '\r\n'
  head -c 28 /dev/zero | tr '\0' '\260'; printf '\r\n'
  head -c 29 /dev/zero | tr '\0' '\260'; printf '\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n') | od -An -tx1)
check "defaults written as six lines" test "$(od -An -tx1 "$board/GRINV101.CFG")" = "$defaults"
tmux_stop

# F10 after a change: nothing written, the message stays.
board=$(new_board)
cp "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
start_editor "$board"
tmux_keys Enter
wait_until cursor_visible  # the field is open for typing
tmux_type "Changed"
tmux_keys Enter
status=$(press_to_exit "$board" F10)
check "F10 exits 0" test "$status" = 0
check "F10 leaves the file byte for byte" cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
check "\"Configuration * NOT * saved!\" stays" test "$(tmux_row 1)" = "Configuration * NOT * saved!"
check "terminal given back after F10" terminal_given_back "$board"
tmux_stop

# SIGTERM and SIGHUP in the middle of an edit: nothing written, terminal given back.
for sig in TERM HUP; do
  board=$(new_board)
  cp "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
  start_editor "$board"
  tmux_keys Enter
  wait_until cursor_visible
  tmux_type "Half"
  wait_for_text "[1] BBS NAME:Half" >/dev/null
  pid=$(program_pid)
  check "SIG$sig: program found" test -n "$pid"
  [ -n "$pid" ] && kill -"$sig" "$pid"
  status=$(wait_exit "$board")
  num=$(kill -l "$sig")
  check "SIG$sig: exit status 128 + $num" test "$status" = $((128 + num))
  check "SIG$sig: file unchanged" cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
  check "SIG$sig: no temporary file" test "$(ls "$board" | wc -l)" = 4
  check "SIG$sig: terminal given back" terminal_given_back "$board"
  check "SIG$sig: \"Configuration * NOT * saved!\" stays" test "$(tmux_row 1)" = "Configuration * NOT * saved!"
  tmux_stop
done

# No terminal: the message, exit 1, nothing touched.
board=$(new_board)
rm "$board/GRINV101.CFG"
err=$( (cd "$board" && "$GRINCONF" </dev/null 2>&1 >/dev/null)); status=$?
check "no terminal: exit 1" test "$status" = 1
check "no terminal: says why" test "$err" = "GRINCONF needs an interactive terminal."
check "no terminal: no file written" test ! -e "$board/GRINV101.CFG"

# TERM=dumb: the same refusal, even on a terminal.
board=$(new_board)
tmux_start "$board" 80 25 "TERM=dumb $GRINCONF 2> .stderr"
status=$(wait_exit "$board")
check "TERM=dumb: exit 1" test "$status" = 1
check "TERM=dumb: says why" test "$(cat "$board/.stderr")" = "GRINCONF needs an interactive terminal."
tmux_stop

# A settings file that ends before line 6: refused before anything is drawn.
board=$(new_board)
printf 'A\r\nB\r\nC\r\n' >"$board/GRINV101.CFG"
tmux_start "$board" 80 25 "$GRINCONF 2> .stderr"
status=$(wait_exit "$board")
check "short settings file: exit 1" test "$status" = 1
check "short settings file: says why" grep -q "^GRINV101.CFG is incomplete or unreadable: " "$board/.stderr"
check "short settings file: left as it was" test "$(cat "$board/GRINV101.CFG")" = "$(printf 'A\r\nB\r\nC\r\n')"
check "short settings file: nothing drawn" test -z "$(tmux_screen | grep -F "$MAIN_SCREEN")"
tmux_stop

e2e_end
