#!/usr/bin/env bash
# Keys as a sysop's terminal sends them and the terminal's own encoding: Alt+X and the
# modified function keys change nothing and save nothing; a key whose bytes a slow link
# pulls apart; frames and typed text in the encoding the terminal answers with, in tmux
# and in a terminal of our own that answers as we tell it (or never).
source "$(dirname "$0")/lib.sh"
e2e_begin

FAKE_TERMINAL="$(cd "$(dirname "$0")" && pwd)/fake_terminal.py"
TITLE="GrInBoX ver.1.01 Config."

start_editor() {
  tmux_start "$1" 80 25 "env TERM=xterm-256color $GRINCONF"
  wait_for_text "Move highlighter." 5
}

# A copy of the board's settings file, to prove later that nothing was written.
keep_settings() { cp "$1/GRINV101.CFG" "$E2E_ROOT/kept.cfg"; }
settings_unchanged() { cmp -s "$1/GRINV101.CFG" "$E2E_ROOT/kept.cfg"; }
# The key just sent did nothing: a Down typed after it, which the editor reads only once it
# has taken that key, moves the highlighter from item 1 to item 2 of the main screen, and
# Up puts it back. A key that quit, opened the help or moved the highlighter fails this.
main_screen_stays() {
  tmux_keys Down
  wait_for_text "HELP: Standard ASCII file holding" 2 && not_shown "saved!" &&
    tmux_keys Up && wait_for_text "HELP: Define your BBS name" 2
}

# Alt+X on the main screen, as tmux sends it (ESC x) and as raw bytes, upper and lower case.
board=$(new_board)
keep_settings "$board"
start_editor "$board"
tmux_keys M-x
check "Alt+X on the main screen: still on the main screen" main_screen_stays
tmux_type $'\eX'
check "Alt+Shift+X on the main screen: still on the main screen" main_screen_stays
tmux_keys Down
check "after Alt+X the menu still answers" wait_for_text "HELP: Standard ASCII file holding" 2
tmux_keys F10
check "Alt+X: F10 then ends without saving" wait_for_text "Configuration * NOT * saved!" 3
check "Alt+X on the main screen: settings file unchanged" settings_unchanged "$board"
tmux_stop

# Alt+X in a text field: the field stays open, nothing typed, nothing saved.
board=$(new_board)
keep_settings "$board"
start_editor "$board"
tmux_keys Enter
wait_until -t 3 cursor_visible  # the field is open
tmux_type "AB"
tmux_keys M-x
tmux_type "C"
tmux_keys Enter
check "Alt+X in a text field: the field kept typing and took Enter" \
  wait_for_text "[1] BBS NAME:ABC" 3
check "Alt+X in a text field: nothing of it typed" not_shown "ABxC"
tmux_keys F10
check "Alt+X in a text field: F10 ends without saving" \
  wait_for_text "Configuration * NOT * saved!" 3
check "Alt+X in a text field: settings file unchanged" settings_unchanged "$board"
tmux_stop

# Modified function and cursor keys are other keys: none of them quits, helps or moves.
# The key as tmux names it, and what it sends.
MODIFIED_KEYS=(S-F10 C-F10 M-F10 S-F1 C-F1 M-F1 C-Up M-Down C-PageDown)
board=$(new_board)
keep_settings "$board"
start_editor "$board"
for key in "${MODIFIED_KEYS[@]}"; do
  tmux_keys "$key"
  check "$key: does not quit, open the help or move the highlighter" \
    eval 'main_screen_stays && not_shown "Help Index" && wait_for_text "HELP: Define your BBS name" 1'
done
tmux_type $'\e[233;2z'
check "Shift+F10 in Sun function-key form: does not quit" main_screen_stays
tmux_keys F10
check "after the modified keys plain F10 still quits" \
  wait_for_text "Configuration * NOT * saved!" 3
check "modified keys: settings file unchanged" settings_unchanged "$board"
tmux_stop

# A UTF-8 terminal with no locale at all: tmux answers the probe, the frames are right.
for program in GRINCONF GRINV101; do
  board=$(new_board)
  path=$GRINCONF
  shows="╒[$TITLE"
  if [ "$program" = GRINV101 ]; then path=$GRINV101; shows="Picked Joke no."; fi
  tmux_start "$board" 80 25 "env -u LANG -u LC_ALL -u LC_CTYPE TERM=xterm-256color $path"
  check "$program in UTF-8 tmux with LANG unset: frames drawn right" wait_for_text "$shows" 5
  check "$program in UTF-8 tmux with LANG unset: no replacement marks" not_shown "�"
  check "$program in UTF-8 tmux: nothing of the probe left on the screen" not_shown "â"
  check "$program in UTF-8 tmux with LANG unset: box glyphs shown" \
    eval 'tmux_screen | grep -q "[═─│║╔╗╚╝┌┐└┘╒╕╘╛]"'
  tmux_keys F10
  tmux_stop
done

# The same inside GNU screen (in a tmux pane): screen answers the probe itself. The
# editor's keys pass through screen too.
# Not for the emulated Pi targets: there the scripts run in a user namespace of their own,
# where screen cannot set up its sockets.
if [ -z "${E2E_EMULATED:-}" ]; then
  board=$(new_board)
  keep_settings "$board"
  tmux_start "$board" 80 25 \
    "screen -q -S keys-e2e-$$ sh -c 'env -u LANG -u LC_ALL -u LC_CTYPE TERM=screen $GRINCONF; sleep 600'"
  check "GRINCONF in GNU screen with LANG unset: frames drawn right" \
    wait_for_text "╒[$TITLE" 5
  check "GRINCONF in GNU screen with LANG unset: no replacement marks" not_shown "�"
  wait_for_text "Move highlighter." 5  # the menu is drawn and reads keys
  tmux_keys M-x
  check "GRINCONF in GNU screen: Alt+X changes nothing" main_screen_stays
  tmux_keys S-F10
  check "GRINCONF in GNU screen: Shift+F10 does not quit" main_screen_stays
  tmux_keys F10
  check "GRINCONF in GNU screen: F10 quits" wait_for_text "Configuration * NOT * saved!" 3
  check "GRINCONF in GNU screen: settings file unchanged" settings_unchanged "$board"
  screen -S "keys-e2e-$$" -X quit >/dev/null 2>&1
  tmux_stop
else
  echo "skipped: GNU screen is left to the native run (no sockets in the emulated targets' namespace)"
fi

# fake_run BOARD ANSWER LOCALE NAME [--step ...] [--env ...]: the editor (or door, with
# NAME GRINV101) in our own terminal, answering as ANSWER; output in $E2E_ROOT/NAME.out.
fake_run() {
  local board=$1 answer=$2 locale=$3 name=$4; shift 4
  local program=$GRINCONF
  [ "${name%%-*}" = door ] && program=$GRINV101
  (cd "$board" && python3 "$FAKE_TERMINAL" --answer "$answer" --out "$E2E_ROOT/$name.out" \
    --env "LC_ALL=$locale" --env TERM=xterm-256color --unset SSH_CONNECTION --unset SSH_TTY \
    "$@" -- "$program") >"$E2E_ROOT/$name.log" 2>&1
}
# flat_shows NAME TEXT: the output of a run, as text, holds TEXT (bytes as given).
flat_shows() { LC_ALL=C grep -aqF -- "$2" "$E2E_ROOT/$1.out.flat"; }
out_lacks() { [ -s "$E2E_ROOT/$1.out" ] && ! LC_ALL=C grep -aqF -- "$2" "$E2E_ROOT/$1.out"; }
first_line() { sed -n 1p "$1/GRINV101.CFG" | tr -d '\r'; }

# The terminal's answer decides the encoding of the frames and of typed text, whatever
# the locale says: é typed in that encoding is stored as CP437 byte 130.
ENCODINGS=(
  "single|C.UTF-8|"$'\xd5'"[$TITLE|\\x82|raw CP437 in a UTF-8 locale"
  "utf8|C|╒[$TITLE|\\xc3\\xa9|UTF-8 in the C locale"
  "none|C|"$'\xd5'"[$TITLE|\\x82|no answer: the C locale's raw CP437"
  "none|C.UTF-8|╒[$TITLE|\\xc3\\xa9|no answer: the UTF-8 locale's UTF-8"
)
for entry in "${ENCODINGS[@]}"; do
  IFS='|' read -r answer locale frame typed what <<<"$entry"
  board=$(new_board)
  fake_run "$board" "$answer" "$locale" "enc-$answer" --step "wait:Move highlighter." \
    --step 'send:\r' --step 'next:\x1b[?25h' --step "send:$typed" --step 'send:\r' \
    --step 'next:\x1b[?25l' --step 'send:\x1b'
  check "$what: frame drawn in it" flat_shows "enc-$answer" "$frame"
  check "$what: ESC saved" flat_shows "enc-$answer" "Configuration saved!"
  check "$what: typed é stored as CP437 130" test "$(first_line "$board")" = $'\x82'
  if [ "$answer" = single ] || [ "$frame" != "╒[$TITLE" ]; then
    check "$what: no UTF-8 box glyphs sent" out_lacks "enc-$answer" "═"
  fi
done

# A terminal that never answers: the programs start all the same once the probe's wait
# is over; the door ends by itself with exit 0.
board=$(new_board)
fake_run "$board" none C.UTF-8 door-silent
check "silent terminal: the door's status screen shows" flat_shows door-silent "Picked Joke no."
check "silent terminal: the door ends with exit 0" grep -qx "exit 0" "$E2E_ROOT/door-silent.log"
check "silent terminal: the first frame came (no hang on the probe)" \
  grep -q "^first-frame-ms" "$E2E_ROOT/door-silent.log"
board=$(new_board)
fake_run "$board" none C.UTF-8 door-silent-ssh --env SSH_TTY=/dev/pts/9
check "silent terminal over ssh: the door's status screen shows" \
  flat_shows door-silent-ssh "Picked Joke no."
check "silent terminal over ssh: the door ends with exit 0" \
  grep -qx "exit 0" "$E2E_ROOT/door-silent-ssh.log"
board=$(new_board)
fake_run "$board" single C.UTF-8 door-single
check "single-byte terminal: the door draws raw CP437" out_lacks door-single "═"
check "single-byte terminal: the door's status screen shows" flat_shows door-single "Picked Joke no."

# A probe answer that comes after the probe's wait (late, twice, a byte every 40 ms) is no
# key: the door's status screen keeps its two seconds, as with no answer at all.
shown_ms() { sed -n 's/^shown-ms //p' "$E2E_ROOT/$1.log"; }
kept_two_seconds() { local ms; ms=$(shown_ms "$1"); [ -n "$ms" ] && [ "$ms" -ge 1900 ]; }
not_kept_two_seconds() { ! kept_two_seconds "$1"; }
PROBE_ANSWERS=(
  "late|--answer-delay 250"
  "twice|--answer-times 2"
  "late twice|--answer-delay 250 --answer-times 2"
  "torn|--answer-split 40"
  "torn and late|--answer-delay 250 --answer-split 40"
)
for entry in "${PROBE_ANSWERS[@]}"; do
  IFS='|' read -r what options <<<"$entry"
  name="door-probe-${what// /-}"
  for session in local ssh; do
    board=$(new_board)
    envs=()
    [ "$session" = ssh ] && envs=(--env SSH_TTY=/dev/pts/9)
    # shellcheck disable=SC2086  # the options are words
    fake_run "$board" utf8 C.UTF-8 "$name-$session" $options "${envs[@]}"
    check "probe answer $what ($session): the status screen shows" \
      flat_shows "$name-$session" "Picked Joke no."
    check "probe answer $what ($session): the status screen keeps its two seconds" \
      kept_two_seconds "$name-$session"
    check "probe answer $what ($session): exit 0" grep -qx "exit 0" "$E2E_ROOT/$name-$session.log"
  done
done
# A signal while the probe waits ends the door as anywhere else: exit 0, terminal given back.
for session in local ssh; do
  board=$(new_board)
  envs=()
  [ "$session" = ssh ] && envs=(--env SSH_TTY=/dev/pts/9)
  fake_run "$board" none C.UTF-8 "door-probe-signal-$session" --signal-at-probe 15 "${envs[@]}"
  check "signal during the probe ($session): exit 0" \
    grep -qx "exit 0" "$E2E_ROOT/door-probe-signal-$session.log"
  check "signal during the probe ($session): the terminal given back" \
    grep -aq $'\e\\[?25h' "$E2E_ROOT/door-probe-signal-$session.out"
  check "signal during the probe ($session): the status screen never waited out" \
    not_kept_two_seconds "door-probe-signal-$session"
done

# A key pulled apart by a slow link: ESC, then the rest of Down 60 ms later. On a local
# terminal the ESC acts alone (and saves); on an ssh session the two make Down.
board=$(new_board)
fake_run "$board" utf8 C.UTF-8 split-local --step "wait:Move highlighter." \
  --step 'send:\x1b' --step 'sleep:60' --step 'send:[B'
check "split Down, local session: the lone ESC saves" flat_shows split-local "Configuration saved!"
board=$(new_board)
keep_settings "$board"
fake_run "$board" utf8 C.UTF-8 split-remote --env "SSH_CONNECTION=10.0.0.1 5000 10.0.0.2 22" \
  --step "wait:Move highlighter." --step 'send:\x1b' --step 'sleep:60' --step 'send:[B' \
  --step 'wait:Standard ASCII file holding' --step 'send:\x1b' --step 'sleep:20' \
  --step 'send:x' --step 'send:\x1b[21~'
check "split Down, ssh session: Down moves the highlighter" \
  flat_shows split-remote "Standard ASCII file holding"
check "split Alt+X, ssh session: not saved" flat_shows split-remote "Configuration * NOT * saved!"
check "split keys, ssh session: settings file unchanged" settings_unchanged "$board"
board=$(new_board)
fake_run "$board" utf8 C.UTF-8 esc-remote --env "SSH_TTY=/dev/pts/9" \
  --step "wait:Move highlighter." --step 'send:\x1b' --step 'wait:Configuration saved!'
check "lone ESC, ssh session: still saves" flat_shows esc-remote "Configuration saved!"

e2e_end
