#!/usr/bin/env bash
# The built door on a real terminal (tmux) and without one: the status screen with its
# glyphs and colours, a key ending the final wait, the screen left behind, the files written.
source "$(dirname "$0")/lib.sh"
e2e_begin

# True when the file holds no ESC byte.
no_escapes() { ! grep -q $'\x1b' "$1"; }
# colour_at ROW TEXT: "fg/bg" (SGR numbers) in force where TEXT first starts on ROW of the
# pane. capture-pane -e only writes changes, so the state is followed from the top.
colour_at() {
  local row=$1 text=$2 colours prefix fg=39 bg=49 seq p
  colours=${status_colours:-$(tmux_screen_colours)}
  prefix=$(sed -n "1,$((row - 1))p" <<<"$colours"
    sed -n "${row}p" <<<"$colours" | awk -v t="$text" '{ i = index($0, t); if (i) print substr($0, 1, i - 1) }')
  while read -r seq; do
    seq=${seq#$'\x1b['}
    IFS=';' read -ra params <<<"${seq%m}"
    for p in "${params[@]}" ; do
      case $p in
        0 | '') fg=39 bg=49 ;;
        3[0-9] | 9[0-7]) fg=$p ;;
        4[0-9] | 10[0-7]) bg=$p ;;
      esac
    done
  done < <(grep -oE $'\x1b\\[[0-9;]*m' <<<"$prefix")
  echo "$fg/$bg"
}
# True when the pane holds no colour but grey on black.
only_grey() {
  ! tmux_screen_colours | grep -oE $'\x1b\\[[0-9;]*m' | grep -vqE $'^\x1b\\[(0|37|40|39|49|37;40)?m$'
}
# True when every row of the pane is blank.
pane_blank() { [ -z "$(tmux_screen | tr -d ' \n')" ]; }

# --- The status screen during the final wait, ended by a key.
board=$(new_board)
tmux_start "$board" 80 25 "$GRINV101" TERM=xterm-256color
check "status screen shows" wait_for_text "Picked Joke no."
screen=$(tmux_screen)
# The colours as they are now: the status screen lasts two seconds, which the checks below
# may outlast on a busy machine.
status_colours=$(tmux_screen_colours)
# The key goes in at once, while the door still waits: typed after the checks, on a busy
# machine it could come after the door had ended by itself and echo at the shell.
tmux_type x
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
check "title text in light green on blue" test "$(colour_at 4 GrInBoX)" = 92/44
check "title frame in bright white on blue" test "$(colour_at 4 ╒)" = 97/44
check "labels in bright white on blue" test "$(colour_at 6 'BBS NAME:')" = 97/44
check "total in light red on blue" test "$(colour_at 14 ' 121 ')" = 91/44
check "shade shadow in light blue on black" test "$(colour_at 5 ░░)" = 94/40
check "progress in bright white on black" test "$(colour_at 10 Scanning)" = 97/40
check "picked number in bright white on black" test "$(colour_at 13 Picked)" = 97/40
check "question in bright white on blue" test "$(colour_at 18 "$question")" = 97/44
status_colours=
check "door exits 0 after the key" test "$(wait_exit "$board")" = 0
# The door has ended; tmux may still be drawing its last bytes on a busy machine.
check "screen left cleared" wait_until -t 5 pane_blank
check "screen left in grey on black" only_grey
check "output screen is the template" cmp -s "$board/GRINSC01.RBO" "$board/LOGON.RBO"
check "output screen keeps the template's time" \
  test "$(stat -c %Y "$board/GRINSC01.RBO")" = "$(stat -c %Y "$board/LOGON.RBO")"
check "companion has eight CR LF lines" test "$(grep -c $'\r$' "$board/LOGON.TXT")" = 8
check "companion holds the question shown" test "$(file_line "$board/LOGON.TXT" 5)" = "$question"
check "companion names the board" test "$(file_line "$board/LOGON.TXT" 7)" = "The Giggle Box BBS"
tmux_stop

# --- An ending signal during the final wait (Ctrl+C at the keyboard, SIGTERM, SIGHUP): the
# door ends as its normal end does, status 0, the terminal back in cooked mode, the screen
# cleared in the terminal's own colours and the cursor at the top, where the shell's prompt
# follows (not inside the Answer window).
cursor_at_top() {
  test "$(tmux -L "$E2E_SOCKET" display-message -p -t main '#{cursor_y},#{cursor_x}')" = 0,0
}
for how in C-c TERM HUP; do
  board=$(new_board)
  tmux_start "$board" 80 25 "$(with_pid_file "$GRINV101"); echo \$? > .door; stty -a > .stty" \
    TERM=xterm-256color
  check "$how: status screen shows" wait_for_text "Picked Joke no."
  if [ "$how" = C-c ]; then tmux_keys C-c; else kill -"$how" "$(recorded_pid)"; fi
  wait_exit "$board" >/dev/null
  check "$how: door exits 0" test "$(cat "$board/.door" 2>/dev/null)" = 0
  check "$how: terminal back in cooked mode" grep -qE '(^| )icanon( |$)' "$board/.stty"
  check "$how: echo back on" grep -qE '(^| )echo( |$)' "$board/.stty"
  check "$how: screen left cleared" wait_until -t 5 pane_blank
  check "$how: screen left in grey on black" only_grey
  check "$how: cursor left at the top for the shell" cursor_at_top
  check "$how: files written" test "$(grep -c '' "$board/LOGON.TXT")" = 8
  tmux_stop
done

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

# --- The general error on a terminal (a missing template, a wrong database name, an output
# folder that cannot be written): the screen's three lines stay, and below them, once the
# terminal is given back, the reason and where to look next. Standard error sent to a log
# gets the reason too, naming the board folder and the time.
general_error_on_terminal() {
  local what=$1 reason=$2 board=$3
  tmux_start "$board" 80 25 "$GRINV101 2>.log" TERM=xterm-256color
  check "$what: exits 0" test "$(wait_exit "$board")" = 0
  check "$what: message on rows 1 to 3" test "$(tmux_row 1)" = "Uknown Error!"
  check "$what: third line" test "$(tmux_row 3)" = "sure all .RBO's, joke database etc. all exist."
  check "$what: the reason below it" test "$(tmux_row 4)" = "GRINV101: $reason"
  check "$what: the pointer to GRINJOKE check" \
    test "$(tmux_row 5)" = "GRINV101: GRINJOKE check in this folder says what to mend"
  check "$what: the log names the folder" grep -qF "GRINV101: $board: $reason" "$board/.log"
  check "$what: the log line starts with the time" \
    grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4} GRINV101: ' "$board/.log"
  tmux_stop
}
board=$(new_board)
sed -i 's/^GRINSC01.RBO/GRINSC1.RBO/' "$board/GRINV101.CFG"
general_error_on_terminal "missing template" "template GRINSC1.RBO: file not found" "$board"
board=$(new_board)
sed -i 's/^JOKES.DAT/JOKE.DAT/' "$board/GRINV101.CFG"
general_error_on_terminal "wrong database name" "joke database JOKE.DAT: file not found" "$board"
board=$(new_board)
sed -i 's|^LOGON.RBO|NOFOLDER/LOGON.RBO|' "$board/GRINV101.CFG"
general_error_on_terminal "output folder missing" "output screen NOFOLDER/LOGON.RBO: path not found" "$board"
# With standard error on the terminal too, the reason is said once, below the message.
board=$(new_board)
sed -i 's/^GRINSC01.RBO/GRINSC1.RBO/' "$board/GRINV101.CFG"
tmux_start "$board" 80 25 "$GRINV101" TERM=xterm-256color
wait_exit "$board" >/dev/null
check "reason said once on the terminal" \
  test "$(tmux_screen | grep -c 'template GRINSC1.RBO: file not found')" = 1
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
# Its reason on standard error names the folder, so a log two boards share tells them
# apart; the time in front, but not where the journal stamps each line itself.
(cd "$board" && "$GRINV101" >out.txt 2>err.txt </dev/null)
check "headless reason names the folder, the time in front" \
  grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [+-][0-9]{4} GRINV101: $board: template NOTHING: file not found\$" "$board/err.txt"
(cd "$board" && JOURNAL_STREAM=$(stat -c %d:%i "$board/err.txt") "$GRINV101" >out.txt 2>>err.txt </dev/null)
check "headless reason in the journal has no time of its own" \
  test "$(tail -1 "$board/err.txt")" = "GRINV101: $board: template NOTHING: file not found"
(cd "$board" && JOURNAL_STREAM=1:1 "$GRINV101" >out.txt 2>err.txt </dev/null)
check "a journal that is not standard error's: the time stays" grep -qE '^[0-9]{4}-' "$board/err.txt"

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
