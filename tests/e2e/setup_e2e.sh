#!/usr/bin/env bash
# A sysop's setup mistakes: the door's general error with its reason line where the journal
# or cron's mail sees it, settings files saved by Windows Notepad on the door and on GRINJOKE
# check, boards broken in other ways, and imports of collections in other languages.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
: "${GRINJOKE:?path of the built GRINJOKE}"
FIXTURES="$HERE/../fixtures"
e2e_begin

GENERAL=$'Uknown Error!\nAn unknow errror has occuried. Check your setup and make\nsure all .RBO\'s, joke database etc. all exist.'

# settings DIR BBS DATABASE SYSOP TEMPLATE TOTAL OUTPUT: writes GRINV101.CFG with CR LF ends.
settings() {
  local dir=$1; shift
  printf '%s\r\n' "$@" >"$dir/GRINV101.CFG"
}
# A board of the demo files whose settings are right (the stored total matches the count).
good_board() {
  local dir total
  dir=$(new_board)
  total=$(($(wc -l <"$dir/JOKES.DAT") / 2))
  settings "$dir" "E2E BBS" JOKES.DAT "Pat Sysop" GRINSC01.RBO " $total " LOGON.RBO
  echo "$dir"
}
# door DIR: runs the door headless in DIR; sets OUT, ERR (its lines without the time and the
# board folder, which each must name) and STATUS.
door() {
  local folder
  folder=$(cd "$1" && pwd -P)
  OUT=$(cd "$1" && "$GRINV101" </dev/null 2>"$E2E_ROOT/stderr") && STATUS=0 || STATUS=$?
  ERR=$(sed -E "s#^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [+-][0-9]{4} GRINV101: $folder: #GRINV101: #" "$E2E_ROOT/stderr")
}
# The board's file names, one a line.
names() { (cd "$1" && ls -A); }

echo "-- the general error's reason line"
while IFS='|' read -r what database template output reason; do
  board=$(good_board)
  settings "$board" "E2E BBS" "$database" "Pat Sysop" "$template" " 121 " "$output"
  door "$board"
  check "$what: the screen is the general error" test "$OUT" = "$GENERAL"
  check "$what: the reason on standard error" test "$ERR" = "$reason"
  status_is "$what: the door still exits 0" 0
done <<'EOF'
missing template|JOKES.DAT|GRINSC1.RBO|LOGON.RBO|GRINV101: template GRINSC1.RBO: file not found
missing database|JOKE.DAT|GRINSC01.RBO|LOGON.RBO|GRINV101: joke database JOKE.DAT: file not found
missing output folder|JOKES.DAT|GRINSC01.RBO|NOFOLDER/LOGON.RBO|GRINV101: output screen NOFOLDER/LOGON.RBO: path not found
EOF
board=$(good_board)
door "$board"
check "a normal run says nothing on either stream" test -z "$OUT$ERR"
settings "$board" "E2E BBS" JOKES.DAT "Pat Sysop" "$(printf 'BAD\033[2J.RBO')" " 121 " LOGON.RBO
door "$board"
check "a name's control bytes never reach the reason line" test "$ERR" = "GRINV101: template BAD?[2J.RBO: file not found"

# On the local terminal the reason stands below the screen's message once the terminal is
# given back, never inside the screen while it is drawn; standard error sent to a file gets
# it as well, as a log line.
settings "$board" "E2E BBS" JOKES.DAT "Pat Sysop" GRINSC1.RBO " 121 " LOGON.RBO
tmux_start "$board" 80 25 "$GRINV101 2>reason.txt" TERM=xterm-256color
check "terminal, standard error to a file: the general error is shown" wait_for_text "Uknown Error!"
check "terminal, standard error to a file: the door exits 0" test "$(wait_exit "$board")" = 0
check "terminal, standard error to a file: the reason is in the file" \
  grep -qF "GRINV101: $(cd "$board" && pwd -P): template GRINSC1.RBO: file not found" "$board/reason.txt"
tmux_stop
tmux_start "$board" 80 25 "$GRINV101" TERM=xterm-256color
check "terminal, standard error on it: the general error is shown" wait_for_text "Uknown Error!"
check "terminal, standard error on it: the door exits 0" test "$(wait_exit "$board")" = 0
check "terminal, standard error on it: the message, then the reason and where to look" \
  test "$(tmux_screen | sed '/^ *$/d')" = "$GENERAL"$'\nGRINV101: template GRINSC1.RBO: file not found\nGRINV101: GRINJOKE check in this folder says what to mend'
tmux_stop

echo "-- settings saved by Notepad, on the door and on GRINJOKE check"
# what|the settings file's bytes (printf format)|the finding's line and words
while IFS='|' read -r what format finding; do
  board=$(good_board)
  total=$(($(wc -l <"$board/JOKES.DAT") / 2))
  # shellcheck disable=SC2059
  printf "$format" "$total" >"$board/GRINV101.CFG"
  door "$board"
  status_is "$what: the door exits 0" 0
  check "$what: the door runs to its end" test -z "$OUT$ERR"
  check "$what: the output screen is LOGON.RBO" cmp -s "$board/GRINSC01.RBO" "$board/LOGON.RBO"
  check "$what: the companion is LOGON.TXT, the BBS name without a mark" \
    test "$(file_line "$board/LOGON.TXT" 7)" = "E2E BBS"
  check "$what: no file with a blank in its name" test -z "$(names "$board" | grep ' ')"
  joke "$board" check
  status_is "$what: check finds a problem" 1
  has_out "$what: check names it at its line" "$finding"
  has_out "$what: the database is checked too" "JOKES.DAT: $total jokes, "
done <<'EOF'
blank after the output screen|E2E BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO\r\n %d \r\nLOGON.RBO \r\n|GRINV101.CFG:6: blank after the output screen 'LOGON.RBO ': the door, GRINCONF and GRINJOKE leave it out and use 'LOGON.RBO'
blank after the database|E2E BBS\r\nJOKES.DAT  \r\nPat Sysop\r\nGRINSC01.RBO\r\n %d \r\nLOGON.RBO\r\n|GRINV101.CFG:2: blank after the joke database 'JOKES.DAT  '
blank after the template|E2E BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO \r\n %d \r\nLOGON.RBO\r\n|GRINV101.CFG:4: blank after the template 'GRINSC01.RBO '
byte-order mark|\357\273\277E2E BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO\r\n %d \r\nLOGON.RBO\r\n|GRINV101.CFG:1: the file begins with a UTF-8 byte-order mark
EOF
board=$(good_board)
total=$(($(wc -l <"$board/JOKES.DAT") / 2))
printf '\r\nE2E BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO\r\n %d \r\nLOGON.RBO\r\n' "$total" >"$board/GRINV101.CFG"
door "$board"
check "blank first line: the door stops with error 3" test "$(head -1 <<<"$OUT")" = "Error code #3:"
joke "$board" check
status_is "blank first line: check finds it" 1
has_out "blank first line: check says what moved and what the door does" \
  "GRINV101.CFG:1: a blank first line moves every setting down one line: the door takes the BBS name as empty, the joke database from 'E2E BBS' and the total from 'GRINSC01.RBO', and stops with error 3; delete the blank first line"

echo "-- broken boards"
# what|the six settings, parted by ;|status|a finding (FILE:LINE: words)
while IFS='|' read -r what lines want finding; do
  board=$(good_board)
  IFS=';' read -ra values <<<"$lines"
  settings "$board" "${values[@]}"
  joke "$board" check
  status_is "$what: check's status" "$want"
  has_out "$what: $finding" "$finding"
done <<'EOF'
template mistyped|E2E BBS;JOKES.DAT;Pat Sysop;GRINSC1.RBO; 121 ;LOGON.RBO|1|GRINV101.CFG:4: template 'GRINSC1.RBO': file not found: the door ends at its general error
no template chosen|E2E BBS;JOKES.DAT;Pat Sysop;NOTHING; 121 ;OUTPUT|1|GRINV101.CFG:4: no template chosen (NOTHING)
output without extension|E2E BBS;JOKES.DAT;Pat Sysop;GRINSC01.RBO; 121 ;OUTPUT|1|GRINV101.CFG:6: output screen 'OUTPUT' has no three-letter extension, so its companion file 'OU.TXT'
output in a missing folder|E2E BBS;JOKES.DAT;Pat Sysop;GRINSC01.RBO; 121 ;NOFOLDER/LOGON.RBO|1|GRINV101.CFG:6: output screen 'NOFOLDER/LOGON.RBO': its folder does not exist
output over the database|E2E BBS;JOKES.DAT;Pat Sysop;GRINSC01.RBO; 121 ;JOKES.DAT|1|GRINV101.CFG:6: output screen 'JOKES.DAT' is the joke database
BBS name too long for the editor|A Board Whose Name Is Far Too Long;JOKES.DAT;Pat Sysop;GRINSC01.RBO; 121 ;LOGON.RBO|1|GRINV101.CFG:1: the BBS name has 34 characters, more than the 32 GRINCONF's item [1] holds
stale total|E2E BBS;JOKES.DAT;Pat Sysop;GRINSC01.RBO; 3 ;LOGON.RBO|1|GRINV101.CFG:5: stored total 3 differs
database missing|E2E BBS;JOKE.DAT;Pat Sysop;GRINSC01.RBO; 121 ;LOGON.RBO|2|GRINV101.CFG:2: joke database 'JOKE.DAT': file not found
EOF
# A placeholder left: the CP437 shade bytes GRINCONF writes.
board=$(good_board)
settings "$board" "$(printf '\260%.0s' {1..33})" JOKES.DAT "Pat Sysop" GRINSC01.RBO " 121 " LOGON.RBO
joke "$board" check
has_out "the placeholder in CP437 bytes is found" "GRINV101.CFG:1: the BBS name is still unset"
board=$(good_board)
joke "$board" check
status_is "a good board checks clean" 0
check "a good board: one summary line, each file's count" \
  test "$OUT" = "JOKES.DAT: 121 jokes, 0 problems; GRINV101.CFG: 0 problems"
joke "$E2E_ROOT" check -b "$board"
status_is "-b names the board's folder" 0
joke "$E2E_ROOT" check -b "$E2E_ROOT/NOWHERE"
status_is "-b of a missing folder" 2
empty=$(mktemp -d "$E2E_ROOT/empty.XXXXXX")
joke "$empty" check
status_is "no GRINV101.CFG" 2
has_err "no GRINV101.CFG: what the door does" "the door stops with error 1"

echo "-- the messages of a folder and of an unreadable settings file"
board=$(good_board)
mkdir "$board/FOLDER"
joke "$board" import FOLDER
status_is "a folder to import" 2
has_err "a folder to import is called one" "FOLDER: is a folder, not a file"
if e2e_as_user; then
  chmod 0777 "$board"
  chmod 000 "$board/GRINV101.CFG"
  JOKE_AS=(${E2E_AS_USER[@]+"${E2E_AS_USER[@]}"})
  joke "$board" count --save -d JOKES.DAT
  JOKE_AS=()
  status_is "count --save with an unreadable GRINV101.CFG" 1
  has_err "that names the settings file's own failure" "GRINV101.CFG: access denied: total not saved"
  chmod 644 "$board/GRINV101.CFG"
else
  echo "skipped: the unreadable settings file: root that cannot become nobody (a user namespace)"
fi

echo "-- imports in the sysop's language"
board=$(good_board)
joke "$board" import "$FIXTURES/fragen.u8" "$FIXTURES/adivinanzas.u8"
status_is "German F:/A: and Spanish P:/R:" 0
has_out "their jokes are added, the dialogue skipped" "JOKES.DAT: 4 jokes added, 1 skipped"
has_out "a dialogue is no joke" "fragen.u8:7: skipped: a question without an answer"
check "German text in CP437" grep -q "$(printf '^Was ist gr\201n und klopft an die T\201r?\r$')" "$board/JOKES.DAT"
check "Spanish text in CP437" grep -q "$(printf '^\250Qu\202 le dice una iguana a su hermana gemela?\r$')" "$board/JOKES.DAT"
joke "$board" import --encoding latin1 "$FIXTURES/devinettes.l1"
status_is "French Q:/R: in Latin-1" 0
has_out "its jokes are added" "JOKES.DAT: 2 jokes added, 0 skipped"
check "Latin-1 letters become their CP437 bytes" \
  grep -q "$(printf '^De ne pas \210tre au courant.\r$')" "$board/JOKES.DAT"
printf 'Frage: Wer klopft?\nAntwort: Niemand.\n%%\n' >"$board/eigene.txt"
joke "$board" import --question Frage: --answer Antwort: eigene.txt
has_out "prefixes named by options" "JOKES.DAT: 1 joke added, 0 skipped"
check "the named prefixes are left out" grep -q "^Wer klopft?"$'\r'"\$" "$board/JOKES.DAT"
joke "$board" import --encoding ebcdic eigene.txt
status_is "an unknown encoding" 2
joke "$board" import --help
has_out "the help lists the prefixes" "German F:/A:, French Q:/R:, Spanish P:/R:"
has_out "the help lists the encodings" "latin1 (iso-8859-1)"

# Debian's German collection (fortunes-de, in tests/tools.txt).
german=/usr/share/games/fortunes/de
board=$(good_board)
joke "$board" import --dry-run "$german/elefanten"
status_is "Debian's elefanten" 0
check "elefanten: jokes to add" grep -qE 'JOKES.DAT: [1-9][0-9]* jokes to add' <<<"$OUT"
no_out "elefanten: no F: question taken for a plain line" "an answer without a question"
for file in elefanten quiz unfug; do
  joke "$board" import --dry-run "$german/$file"
  check "$file: read whole" test "$STATUS" -eq 0
done

e2e_end
