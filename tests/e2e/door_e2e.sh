#!/usr/bin/env bash
# The built door on a real terminal (tmux) and without one: the status screen with its
# glyphs and colours, a key ending the final wait, the screen left behind, the files written.
source "$(dirname "$0")/lib.sh"
e2e_begin

# Prints line N of a file without its CR LF.
file_line() { sed -n "${2}p" "$1" | tr -d '\r'; }
# True when the file holds no ESC byte.
no_escapes() { ! grep -q $'\x1b' "$1"; }
# True when every row of the pane is blank.
pane_blank() { [ -z "$(tmux_screen | tr -d ' \n')" ]; }

# --- The status screen during the final wait, ended by a key.
board=$(new_board)
tmux_start "$board" 80 25 "$GRINV101" TERM=xterm-256color
check "status screen shows" wait_for_text "Picked Joke no."
screen=$(tmux_screen)
row() { sed -n "${1}p" <<<"$screen"; }
check "title window with its frame and title" \
  test "$(row 4)" = "   ╒[GrInBoX ver.1.01 by Quillfeather]════════════╕"
check "BBS name line" grep -qF "│ BBS NAME:The Giggle Box BBS" <<<"$(row 6)"
check "sysop line" grep -qF "│ SYSOP'S NAME:Sam Sysop" <<<"$(row 8)"
check "database line and progress" \
  grep -qF "│ JOKES DATABASE:JOKES.DAT                     │ Scanning joke database..." <<<"$(row 10)"
check "second progress line" grep -qF "│ Picking Question & Answer." <<<"$(row 11)"
check "output line" grep -qF "│ RBO OUTPUT FILE:LOGON.RBO" <<<"$(row 12)"
check "total over the lower frame line" grep -qF " ░░╘═TOTAL JOKES: 121 ═══" <<<"$(row 14)"
check "shade shadow under the title window" test "$(row 15)" = " $(printf '░%.0s' {1..48})"
check "question window" grep -qF "   ╒[Question...]═══" <<<"$(row 17)"
check "answer window" grep -qF "   ╒[Answer.....]═══" <<<"$(row 21)"
picked=$(row 13 | sed -n 's/.*Picked Joke no\. *\(-\?[0-9]*\) *$/\1/p')
check "picked number between 1 and 121" test "${picked:-0}" -ge 1 -a "${picked:-0}" -le 121
question=$(row 18 | sed 's/^ ░░│//; s/ *│ *$//')
check "question shown is joke $picked of the database" \
  test "$question" = "$(file_line "$board/JOKES.DAT" $((2 * ${picked:-1} - 1)))"
colours=$(tmux_screen_colours)
title_row=$(sed -n 4p <<<"$colours")
# The title text in light green on blue, the frame in bright white on blue.
check "title in light green on blue" grep -qE $'\x1b\\[(92|38;5;10);44m[^\x1b]*GrInBoX|\x1b\\[44;(92|38;5;10)m[^\x1b]*GrInBoX|\x1b\\[(92|38;5;10)m[^\x1b]*GrInBoX' <<<"$title_row"
check "frame in bright white on blue" grep -qE $'(97|38;5;15)[;m][^G]*╒' <<<"$title_row"
check "total in light red" grep -qE $'(91|38;5;9)[;m][^\x1b]* 121 ' <<<"$(sed -n 14p <<<"$colours")"
check "shadow in light blue" grep -qE $'(94|38;5;12)[;m][^\x1b]*░░' <<<"$(sed -n 5p <<<"$colours")"
tmux_type x
check "door exits 0 after the key" test "$(wait_exit "$board")" = 0
check "screen left cleared" pane_blank
check "no colour left behind" test -z "$(tmux_screen_colours | grep -E $'\x1b\\[[0-9;]*(4[1-7]|9[0-7]|3[1-7])m')"
check "output screen is the template" cmp -s "$board/GRINSC01.RBO" "$board/LOGON.RBO"
check "output screen keeps the template's time" \
  test "$(stat -c %Y "$board/GRINSC01.RBO")" = "$(stat -c %Y "$board/LOGON.RBO")"
check "companion has eight CR LF lines" test "$(grep -c $'\r$' "$board/LOGON.TXT")" = 8
check "companion holds the question shown" test "$(file_line "$board/LOGON.TXT" 5)" = "$question"
check "companion names the board" test "$(file_line "$board/LOGON.TXT" 7)" = "The Giggle Box BBS"
tmux_stop

# --- Error 1 on a terminal stays visible after the door has ended.
board=$(new_board)
rm "$board/GRINV101.CFG"
tmux_start "$board" 80 25 "$GRINV101" TERM=xterm-256color
check "error 1 run exits 0" test "$(wait_exit "$board")" = 0
check "error 1 line 1 stays" test "$(tmux_row 1)" = "Error code #1:"
check "error 1 line 2 stays" \
  test "$(tmux_row 2)" = "GRINV101.CFG WAS NOT FOUND!  Run GRINCONF.EXE to create this"
check "error 1 line 3 stays" test "$(tmux_row 3)" = "important configuration file."
check "error 1 wrote nothing" test "$(ls "$board" | sort | tr '\n' ' ')" = "GRINSC01.RBO GRINSC02.RBO JOKES.DAT "
tmux_stop

# --- Headless: standard output to a file.
board=$(new_board)
(cd "$board" && "$GRINV101" >out.txt 2>err.txt </dev/null)
check "headless run exits 0" test $? = 0
check "headless normal run prints nothing" test ! -s "$board/out.txt"
check "headless run writes the output screen" cmp -s "$board/GRINSC01.RBO" "$board/LOGON.RBO"
check "headless run writes the companion" test "$(grep -c '' "$board/LOGON.TXT")" = 8

rm "$board/GRINV101.CFG"
(cd "$board" && "$GRINV101" ignored arguments >out.txt </dev/null)
check "headless error run exits 0" test $? = 0
check "headless error prints exactly its three lines" \
  test "$(cat "$board/out.txt")" = "$(printf 'Error code #1:\nGRINV101.CFG WAS NOT FOUND!  Run GRINCONF.EXE to create this\nimportant configuration file.')"
check "headless error output has no escapes" no_escapes "$board/out.txt"
check "headless error output is three lines" test "$(wc -l <"$board/out.txt")" = 3

cp "$DEMO_DIR/GRINV101.CFG" "$board/"
sed -i 's/^GRINSC01.RBO/NOTHING/' "$board/GRINV101.CFG"
(cd "$board" && "$GRINV101" >out.txt </dev/null)
check "headless general error prints its three lines" \
  test "$(cat "$board/out.txt")" = "$(printf "Uknown Error!\nAn unknow errror has occuried. Check your setup and make\nsure all .RBO's, joke database etc. all exist.")"
check "headless general error output has no escapes" no_escapes "$board/out.txt"

# --- Terminals a board starts doors on: TERM unset, TERM=ansi; TERM=dumb is no terminal.
for term in unset ansi; do
  board=$(new_board)
  if [ "$term" = unset ]; then cmd="env -u TERM $GRINV101"; else cmd="env TERM=ansi $GRINV101"; fi
  tmux_start "$board" 80 25 "$cmd"
  check "TERM $term: status screen shows" wait_for_text "╒[GrInBoX ver.1.01 by Quillfeather]"
  check "TERM $term: exits 0" test "$(wait_exit "$board")" = 0
  check "TERM $term: companion written" test -s "$board/LOGON.TXT"
  tmux_stop
done

board=$(new_board)
rm "$board/GRINV101.CFG"
tmux_start "$board" 80 25 "env TERM=dumb $GRINV101"
check "TERM dumb: exits 0" test "$(wait_exit "$board")" = 0
check "TERM dumb: error printed as plain lines" test "$(tmux_row 1)" = "Error code #1:"
check "TERM dumb: third line" test "$(tmux_row 3)" = "important configuration file."
tmux_stop

e2e_end
