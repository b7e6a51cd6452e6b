#!/usr/bin/env bash
# Pictures of what a sysop sees, from the programs' real output: the editor's main screen, a
# help page and the door's status screen, each run on the demo board in an 80x25 tmux pane,
# captured with its colours, turned back into the text screen (tools/pane_to_bin.py) and
# rendered with ansilove's PC font into docs/*.png.
# Usage: tools/screenshots.sh [BUILD_DIR [OUT_DIR]]   (`make screenshots` builds first;
# OUT_DIR is docs/ unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
out=${2:-docs}
mkdir -p "$out"
for tool in tmux ansilove python3; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
socket="grinbox-shots-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# start DIR COMMAND: the command (shell text) in a new 80x25 session in DIR, in a UTF-8
# locale; the commands below act on the newest session.
shot=0
start() {
  shot=$((shot + 1))
  tmux -L "$socket" -f /dev/null new-session -d -s "shot$shot" -x 80 -y 25 \
    -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e TERM=xterm-256color -c "$1" "$2; sleep 600"
}
keys() { tmux -L "$socket" send-keys -t "shot$shot" "$@"; }
screen() { tmux -L "$socket" capture-pane -t "shot$shot" -p; }

# wait_for TEXT: until the pane shows the text and has stopped changing (windows explode).
wait_for() {
  local i before after
  for ((i = 0; i < 200; i++)); do
    screen | grep -qF -- "$1" && break
    sleep 0.05
  done
  screen | grep -qF -- "$1" || { echo "screenshots: \"$1\" never showed" >&2; screen >&2; exit 1; }
  before=$(tmux -L "$socket" capture-pane -t "shot$shot" -p -e)
  for ((i = 0; i < 50; i++)); do
    sleep 0.2
    after=$(tmux -L "$socket" capture-pane -t "shot$shot" -p -e)
    [ "$after" = "$before" ] && return 0
    before=$after
  done
}

# shoot NAME: the pane as docs/NAME.png.
shoot() {
  tmux -L "$socket" capture-pane -t "shot$shot" -p -e -N | python3 tools/pane_to_bin.py >"$work/$1.bin"
  ansilove -q -t bin -c 80 -o "$out/$1.png" "$work/$1.bin" >/dev/null
  echo "$out/$1.png"
}

board="$work/board"
mkdir "$board"
cp demo/* "$board/"

# The editor on the demo board: its main screen, then the help index's first page.
start "$board" "$(printf %q "$build/GRINCONF")"
wait_for "Move highlighter."
shoot editor-main
keys F1
wait_for "TOTAL JOKES       -  Information of the total jokes."
keys Enter
wait_for "[COMMAND KEYS - PAGE 1 OF 1]"
shoot editor-help
keys Escape

# The door's status screen (shown for two seconds). The pick is random; with a stored total
# of one joke it is always joke 1, so the picture changes only when the code does.
sed -i '5s/.*/ 1 \r/' "$board/GRINV101.CFG"
start "$board" "$(printf %q "$build/GRINV101")"
wait_for "Picked Joke no."
shoot door-status
