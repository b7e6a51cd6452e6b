# Shared helpers of the end-to-end tests: a private tmux server per test script, a
# temporary board folder, and checks that count passes and failures.
# Each script: source this file, call e2e_begin, run cases, finish with e2e_end.
set -u

: "${GRINV101:?path of the built door}"
: "${GRINCONF:?path of the built editor}"
: "${DEMO_DIR:?path of the demo board}"

E2E_PASSED=0
E2E_FAILED=0
E2E_SOCKET="grinbox-e2e-$$"
E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/grinbox-e2e.XXXXXX")

e2e_cleanup() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  rm -rf "$E2E_ROOT"
}
trap e2e_cleanup EXIT

e2e_begin() { echo "== $(basename "$0")"; }

# Prints the closing count; the script's status is 1 when any check failed.
e2e_end() {
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ]
}

pass() { E2E_PASSED=$((E2E_PASSED + 1)); echo "ok   $*"; }
fail() { E2E_FAILED=$((E2E_FAILED + 1)); echo "FAIL $*"; }

# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# A fresh board folder holding a copy of the demo board; prints its path.
new_board() {
  local dir
  dir=$(mktemp -d "$E2E_ROOT/board.XXXXXX")
  cp "$DEMO_DIR"/* "$dir"/
  echo "$dir"
}

# Where the exit status of a command started in DIR is kept (outside DIR, which may be
# read-only or full).
exit_file() { echo "$E2E_ROOT/exit.$(basename "$1")"; }

# tmux_start DIR COLS ROWS COMMAND [ENV=VALUE...]: runs the command in a new tmux session in
# DIR; when it ends, its exit status is written to the exit file and the pane stays open.
tmux_start() {
  local dir=$1 cols=$2 rows=$3 cmd=$4; shift 4
  local envs=(-e LANG=C.UTF-8 -e LC_ALL=C.UTF-8)
  local kv
  for kv in "$@"; do envs+=(-e "$kv"); done
  local status_file
  status_file=$(exit_file "$dir")
  rm -f "$status_file"
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s main -x "$cols" -y "$rows" \
    "${envs[@]}" -c "$dir" "$cmd; echo \$? > '$status_file'; sleep 600"
  tmux -L "$E2E_SOCKET" set-option -t main remain-on-exit on >/dev/null
}

# Ends the private tmux server and waits until it is gone.
tmux_stop() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  wait_until -t 2 tmux_gone
}
tmux_gone() { ! tmux -L "$E2E_SOCKET" has-session 2>/dev/null; }

# tmux_keys KEY...: as tmux send-keys names them (Enter, Escape, Up, F1, F10, BSpace...).
tmux_keys() { tmux -L "$E2E_SOCKET" send-keys -t main "$@"; }
# tmux_type TEXT: the text typed literally.
tmux_type() { tmux -L "$E2E_SOCKET" send-keys -t main -l "$1"; }

# The pane's text, one line per row.
tmux_screen() { tmux -L "$E2E_SOCKET" capture-pane -t main -p; }
# The pane's text with colour escapes (capture-pane -e).
tmux_screen_colours() { tmux -L "$E2E_SOCKET" capture-pane -t main -p -e; }
# One row of the pane (1-based).
tmux_row() { tmux_screen | sed -n "${1}p"; }
# True when the pane does not show the text.
not_shown() { ! tmux_screen | grep -qF -- "$1"; }

# file_line FILE N: line N of a file without its CR LF.
file_line() { sed -n "${2}p" "$1" | tr -d '\r'; }

# wait_until [-t SECONDS] COMMAND...: runs the command every 50 ms until it succeeds, for
# at most SECONDS (default 10); false when it never did. Every wait for a screen state, a
# file or a process goes through here, so no check depends on a fixed sleep.
wait_until() {
  local limit=10 i
  if [ "${1:-}" = -t ]; then limit=$2; shift 2; fi
  for ((i = 0; i < limit * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# True when the pane shows the text (fixed string).
shown() { tmux_screen | grep -qF -- "$1"; }
# True when the terminal shows its cursor (the editor shows it only while text is typed).
cursor_visible() { test "$(tmux -L "$E2E_SOCKET" display-message -p -t main '#{cursor_flag}')" = 1; }
cursor_hidden() { ! cursor_visible; }
# True once no process of that id is left.
process_gone() { ! kill -0 "$1" 2>/dev/null; }

# wait_for_text TEXT [SECONDS]: waits until the pane shows the text (fixed string).
wait_for_text() { wait_until -t "${2:-10}" shown "$1"; }

# wait_exit DIR [SECONDS]: waits for the program to end; prints its exit status.
wait_exit() {
  local status_file
  status_file=$(exit_file "$1")
  if wait_until -t "${2:-10}" test -s "$status_file"; then cat "$status_file"; return 0; fi
  echo timeout
  return 1
}

# The process id of the pane's command (the shell running it, or the program under exec).
tmux_pane_pid() { tmux -L "$E2E_SOCKET" display-message -p -t main '#{pane_pid}'; }
# tmux_child_pid [NAME]: the program the pane's shell started (its one child). The name is
# not matched: under an emulator the kernel shows the emulator's.
tmux_child_pid() { pgrep -P "$(tmux_pane_pid)" | head -1; }
# with_pid_file COMMAND: a command line that writes its process id to the pid file and then
# becomes COMMAND (exec keeps the id), so a test finds the program whatever name the kernel
# shows for it: under an emulator the process is the emulator.
E2E_PID_FILE="$E2E_ROOT/program.pid"
with_pid_file() { echo "sh -c 'echo \$\$ > \"$E2E_PID_FILE\"; exec \"\$0\" \"\$@\"' $1"; }
# The process id written by with_pid_file's command (empty before it started).
recorded_pid() { cat "$E2E_PID_FILE" 2>/dev/null; }

# wait_for_settled [SECONDS]: waits until the pane has not changed for 0.2 s, so a check
# never reads a frame the terminal is still drawing.
wait_for_settled() {
  local limit=${1:-10} i before after
  before=$(tmux_screen_colours)
  for ((i = 0; i < limit * 5; i++)); do
    sleep 0.2
    after=$(tmux_screen_colours)
    [ "$after" = "$before" ] && return 0
    before=$after
  done
  return 1
}
