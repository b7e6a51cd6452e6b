#!/usr/bin/env bash
# Item 4 in a real terminal: from Enter on the item through both lists and a typed output
# name to the saved GRINV101.CFG and the door's copy; F1 ignored and F10 quitting in a list.
source "$(dirname "$0")/lib.sh"
e2e_begin

# Starts the editor in a board folder and waits for the main screen.
start_editor() {
  tmux_start "$1" 80 25 "env TERM=xterm-256color $GRINCONF"
  wait_for_text "Move highlighter." 5
}

# From Enter on item 4 to the saved file.
board=$(new_board)
if start_editor "$board"; then
  tmux_keys Down Down Down
  check "item 4 highlighted" wait_for_text "HELP: Select a desired GrInBoX .RBO" 3
  tmux_keys Enter
  check "template list opens" wait_for_text "[GrInBoX RBO's]" 3
  check "template list shows the other entry" wait_for_text " - OTHER - " 1
  check "status help line blanked" not_shown "HELP:"
  tmux_keys Down Enter
  check "output list drawn over it" wait_for_text "[Dest. RBO]" 3
  check "output list shows VIP.RBO" wait_for_text "VIP.RBO" 1
  tmux_keys Up Enter
  check "output prompt opens" wait_for_text "[Specify other .RBO output]" 3
  tmux_type "promo"
  check "typed name shown" wait_for_text "promo" 2
  tmux_keys Enter
  check "main screen shows the template" wait_for_text "[4] .RBO OUTPUT FILE: GRINSC02.RBO TO" 3
  check "main screen shows the output name" wait_for_text "promo.RBO" 1
  tmux_keys Escape
  check "saved" wait_for_text "Configuration saved!" 3
  check "exit status 0" test "$(wait_exit "$board" 3)" = 0
  check "template stored on line 4" test "$(file_line "$board/GRINV101.CFG" 4)" = GRINSC02.RBO
  check "output name stored on line 6" test "$(file_line "$board/GRINV101.CFG" 6)" = promo.RBO
  check "other settings kept" test "$(file_line "$board/GRINV101.CFG" 1)" = "The Giggle Box BBS"
  tmux_stop
  # The door copies the chosen template to the chosen name.
  (cd "$board" && "$GRINV101" </dev/null >/dev/null 2>&1)
  check "door copies GRINSC02.RBO to promo.RBO" cmp -s "$board/GRINSC02.RBO" "$board/promo.RBO"
else
  fail "main screen shown"
  tmux_stop
fi

# F1 does nothing in the lists; F10 ends without saving.
board=$(new_board)
cp "$board/GRINV101.CFG" "$E2E_ROOT/before.cfg"
if start_editor "$board"; then
  tmux_keys Down Down Down Enter
  wait_for_text "[GrInBoX RBO's]" 3
  tmux_keys F1
  wait_for_settled 3
  check "F1 opens no help in the template list" not_shown "Help Index"
  tmux_keys Enter
  check "output list still reachable" wait_for_text "[Dest. RBO]" 3
  tmux_keys F10
  check "F10 in the output list ends without saving" wait_for_text "Configuration * NOT * saved!" 3
  check "exit status 0 after F10" test "$(wait_exit "$board" 3)" = 0
  check "GRINV101.CFG unchanged" cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/before.cfg"
else
  fail "main screen shown"
fi
tmux_stop

e2e_end
