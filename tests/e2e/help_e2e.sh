#!/usr/bin/env bash
# The help in a real terminal: F1, a page with its arrow glyphs, ESC back to the index, ESC
# to the main screen, F1 from a text field, F10 on a page.
source "$(dirname "$0")/lib.sh"
e2e_begin

# Starts the editor in a board folder and waits for the main screen.
start_editor() {
  tmux_start "$1" 80 25 "env TERM=xterm-256color $GRINCONF"
  wait_for_text "Move highlighter." 5
}

# Waits until the index is drawn in full: its key line is printed only after the window has
# opened, and no page title is left. (A title alone can show while a window still opens.)
wait_for_index() { wait_until -t 3 index_drawn; }
index_drawn() { shown "[ENTER] - Selects." && not_shown "PAGE 1 OF 1"; }

# Waits until the main screen shows the text with no help window left on the screen.
wait_for_main() { wait_until -t 3 main_drawn "$1"; }
main_drawn() { shown "$1" && not_shown "Help Index"; }

board=$(new_board)
cp "$board/GRINV101.CFG" "$E2E_ROOT/before.cfg"
if start_editor "$board"; then
  tmux_keys F1
  check "F1 opens the index" wait_for_index
  check "index lists the last topic" wait_for_text "TOTAL JOKES       -  Information of the total jokes." 1
  check "key line with its arrows" wait_for_text "ESC - Return to configuration. ↑ ↓ - Move highlighter." 1
  tmux_keys Enter
  check "Enter opens the first page" wait_for_text "[COMMAND KEYS - PAGE 1 OF 1]" 3
  check "page shows the up arrow line" wait_for_text "↑      -   Move highlighter up." 1
  check "page shows the down arrow line" wait_for_text "↓      -   Move highlighter down." 1
  tmux_keys Escape
  check "ESC on a page returns to the index" wait_for_index
  wait_for_settled 3
  check "still in the help after that ESC" not_shown "PRESS - F1 for help index."
  tmux_keys Up Enter
  check "Up wraps to the last page" wait_for_text "[TOTAL JOKES - PAGE 1 OF 1]" 3
  check "last page's last line" wait_for_text "database. I have tried a database of over 3000+, worked fine." 3
  tmux_keys x
  check "a key ends the page" wait_for_index
  tmux_keys Escape
  check "ESC in the index shows the main screen" wait_for_main "PRESS - F1 for help index."
  check "main screen's title drawn again" wait_for_text "GrInBoX ver.1.01 Config. by Quillfeather" 1
  check "help window gone" not_shown "Help Index"
  # F1 from inside a text field: the typed text stays, the editing ends.
  tmux_keys Down Enter
  tmux_type "ABC"
  wait_for_text "ABC" 2
  tmux_keys F1
  check "F1 while editing opens the index" wait_for_index
  tmux_keys Escape
  check "field keeps what was typed" wait_for_main "[2] JOKE DATABASE:ABC"
  # F10 on a page.
  tmux_keys F1
  wait_for_index
  tmux_keys Down Enter
  check "second page" wait_for_text "[BBSNAME - PAGE 1 OF 1]" 3
  tmux_keys F10
  check "F10 on a page ends without saving" wait_for_text "Configuration * NOT * saved!" 3
  check "exit status 0" test "$(wait_exit "$board" 3)" = 0
  check "GRINV101.CFG unchanged" cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/before.cfg"
else
  fail "main screen shown"
fi
tmux_stop

e2e_end
