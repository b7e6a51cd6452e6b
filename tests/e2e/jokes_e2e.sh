#!/usr/bin/env bash
# Items 5 and 6 of GRINCONF in a real terminal: a joke typed in is appended to the demo
# database, the recount finds it, and ESC saves the new total; a missing database is created
# by item 5 and reported by item 6.
source "$(dirname "$0")/lib.sh"
e2e_begin

ESC=$'\e'

# The joke total as row 20 shows it: the digits after "TOTAL JOKES:".
shown_total() { tmux_row 20 | sed -n 's/.*TOTAL JOKES: *\([0-9][0-9]*\).*/\1/p'; }

# wait_for_total N: waits until row 20 shows that total.
wait_for_total() { wait_until -t 10 total_is "$1"; }
total_is() { [ "$(shown_total)" = "$1" ]; }

# wait_for_menu ITEM_HELP: the main loop waits on the item whose status line starts so, no
# window of a command is left on the screen, and the screen has settled (a key sent while
# the main screen is still being drawn would be discarded by its flush).
wait_for_menu() { wait_until -t 20 menu_waits_on "$1"; }
menu_waits_on() {
  wait_for_settled 5 && tmux_row 24 | grep -qF -- "$1" && ! tmux_screen | grep -qE 'Question|Answer\.'
}

line5() { sed -n 5p "$1/GRINV101.CFG"; }

# --- A joke added, counted and saved.
board=$(new_board)
cp "$board/JOKES.DAT" "$E2E_ROOT/jokes.before"
tmux_start "$board" 80 25 "$GRINCONF" TERM=xterm-256color
check "main screen shows the saved total 121" wait_for_total 121
check "menu waits on item 1" wait_for_menu "HELP: Define your BBS"
tmux_keys Up Up
check "item 5 chosen" wait_for_menu "HELP: Add your own jokes"
tmux_keys Enter
check "question window opens" wait_for_text "Question...?"
tmux_keys F1
tmux_type "Why did the sysop bring a ladder?"
check "the question is typed on row 10" wait_for_text "Why did the sysop bring a ladder?"
tmux_keys Enter
check "answer window opens" wait_for_text "Answer....?"
check "the answer window covers the question" test -z "$(tmux_screen | grep -F 'ladder')"
check "F1 opened no help" test -z "$(tmux_screen | grep -F 'COMMAND KEYS')"
tmux_type "To reach the high-speed modems."
tmux_keys Enter
check "back on the main screen with item 5" wait_for_menu "HELP: Add your own jokes"
check "adding leaves the total at 121" test "$(shown_total)" = 121
printf 'Why did the sysop bring a ladder?\r\nTo reach the high-speed modems.\r\n' |
  cat "$E2E_ROOT/jokes.before" - >"$E2E_ROOT/jokes.expected"
check "the joke is appended as two CR LF lines" cmp -s "$board/JOKES.DAT" "$E2E_ROOT/jokes.expected"
tmux_keys Down
check "item 6 chosen" wait_for_menu "HELP: Select this after"
tmux_keys Enter
check "the recount shows 122 jokes" wait_for_total 122
tmux_keys Escape
check "ESC ends the editor with status 0" test "$(wait_exit "$board")" = 0
check "the pane says the configuration was saved" wait_for_text "Configuration saved!"
check "line 5 of GRINV101.CFG holds the new total" test "$(line5 "$board")" = " 122 $(printf '\r')"
check "the database was only read by the count" cmp -s "$board/JOKES.DAT" "$E2E_ROOT/jokes.expected"
tmux_stop

# --- A missing database: item 5 creates it empty, item 6 finds no lines, F10 saves nothing.
board=$(new_board)
rm "$board/JOKES.DAT"
cp "$board/GRINV101.CFG" "$E2E_ROOT/settings.before"
tmux_start "$board" 80 25 "$GRINCONF" TERM=xterm-256color
check "menu waits" wait_for_menu "HELP: Define your BBS"
tmux_keys Up Up
check "item 5 chosen" wait_for_menu "HELP: Add your own jokes"
tmux_keys Enter
check "the creation notice shows" wait_for_text "Creating new database!"
notice=$(tmux_screen_colours | grep -F "Creating new database!")
check "the notice blinks" grep -qE "${ESC}\[([0-9;]*;)?5(;[0-9;]*)?m" <<<"$notice"
check "the question follows the notice" wait_for_text "Question...?" 5
check "the database now exists, empty" test -f "$board/JOKES.DAT" -a ! -s "$board/JOKES.DAT"
tmux_keys Escape
check "ESC at the question returns to the menu" wait_for_menu "HELP: Add your own jokes"
rm "$board/JOKES.DAT"
tmux_keys Down Enter
check "the count reports the missing database" wait_for_text "Joke Database not found!"
check "the total becomes 0" wait_for_total 0
tmux_keys F10
check "F10 ends the editor" test "$(wait_exit "$board")" = 0
check "the pane says nothing was saved" wait_for_text "Configuration * NOT * saved!"
check "GRINV101.CFG is untouched" cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/settings.before"
tmux_stop

e2e_end
