#!/usr/bin/env bash
# The encoding probe's round trip in the terminals a sysop meets: tmux, GNU screen and
# xterm (under Xvfb), each against the probe's 200 ms wait. A terminal that is not
# installed is skipped.
set -euo pipefail
probe="$(cd "${BUILD_DIR:-build}" && pwd)/bench/probe_roundtrip"
work=$(mktemp -d)
socket="probe-bench-$$"
xvfb_pid=""
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# waits (up to 20 s) for a result file
await() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# row TERMINAL RESULTFILE: one table row, the median as a share of the probe's wait
row() {
  local name=$1 file=$2
  if ! await "$file"; then
    echo "| probe round trip, $name | no result |"
    return
  fi
  read -r encoding answers _ min _ median _ max <"$file"
  if [ -z "${median:-}" ]; then
    echo "| probe round trip, $name | $encoding, $answers answered |"
    return
  fi
  awk -v n="$name" -v e="$encoding" -v a="$answers" -v lo="$min" -v me="$median" -v hi="$max" \
    'BEGIN { printf "| probe round trip, %s | %s, %s answered, median %.3f ms (min %.3f, max %.3f) = %.4f of the 200 ms wait |\n", n, e, a, me / 1000, lo / 1000, hi / 1000, me / 200000 }'
}

if command -v tmux >/dev/null; then
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 "$probe $work/tmux 50"
  row tmux "$work/tmux"
  tmux -L "$socket" kill-server 2>/dev/null || true
fi
if command -v screen >/dev/null; then
  # screen in a tmux pane: the program's terminal is screen, which answers by itself
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "screen -q -S probe-bench-$$ $probe $work/screen 50"
  row "GNU screen" "$work/screen"
  tmux -L "$socket" kill-server 2>/dev/null || true
fi
if command -v xterm >/dev/null && command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  await "$work/display"
  display=":$(head -1 "$work/display")"
  DISPLAY=$display xterm -geometry 80x25 -e "$probe" "$work/xterm" 50 >/dev/null 2>&1 &
  row "xterm (Xvfb)" "$work/xterm"
  DISPLAY=$display LANG=C xterm -geometry 80x25 -e "$probe" "$work/xterm-c" 50 >/dev/null 2>&1 &
  row "xterm (Xvfb), C locale" "$work/xterm-c"
fi

# The door's first frame in a terminal that answers at once and in one that never
# answers (the fake terminal of the e2e tests), against the probe's wait (200 ms, 500 ms
# on a remote session).
door="$(cd "${BUILD_DIR:-build}" && pwd)/GRINV101"
fake="$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/fake_terminal.py"
if command -v python3 >/dev/null && [ -x "$door" ]; then
  for entry in "utf8|local|200" "none|local|200" "none|ssh|500"; do
    IFS='|' read -r answer session wait <<<"$entry"
    mkdir -p "$work/board-$answer-$session"
    cp "$(dirname "$0")/../demo/"* "$work/board-$answer-$session/"
    envs=(--unset SSH_CONNECTION --unset SSH_TTY)
    [ "$session" = ssh ] && envs+=(--env SSH_TTY=/dev/pts/9)
    ms=$(cd "$work/board-$answer-$session" && python3 "$fake" --answer "$answer" \
      --out "$work/door.out" --env TERM=xterm-256color "${envs[@]}" -- "$door" |
      sed -n 's/^first-frame-ms //p')
    awk -v a="$answer" -v s="$session" -v w="$wait" -v ms="${ms:-0}" \
      'BEGIN { printf "| door first frame, %s session, terminal answers: %s | %d ms = %.2f of the %d ms wait |\n", s, a, ms, ms / w, w }'
  done
fi
