# Shared helpers of the end-to-end tests: a private tmux server per test script, a
# temporary board folder, and checks that count passes and failures.
# Each script: source this file, call e2e_begin, run cases, finish with e2e_end. Whatever a
# script starts is ended when it exits, and a script that runs past E2E_TIMEOUT seconds
# (default 280) is ended with everything it started.
set -u

: "${GRINV101:?path of the built door}"
: "${GRINCONF:?path of the built editor}"
: "${DEMO_DIR:?path of the demo board}"
DEMO_DIR=$(cd "$DEMO_DIR" && pwd)  # the scripts use it from the board folders too
# One locale for every script, whatever the machine's (a fresh login may set none): UTF-8.
# A case that needs another names it on its command.
export LANG=C.UTF-8
for e2e_variable in $(compgen -e | grep -E '^(LC_|LANGUAGE$)'); do unset "$e2e_variable"; done

E2E_PASSED=0
E2E_FAILED=0
E2E_FAILURES=()
E2E_SOCKET="grinbox-e2e-$$"

# Every tool of tests/tools.txt must be here: a missing one would make checks of absence
# pass (a screen that cannot be read shows no error), so it fails the script at once.
e2e_missing_tools() {
  local what package rest
  while read -r what package rest; do
    case $what in
      '' | '#'*) ;;
      /*) [ -e "$what" ] || echo "$what (Debian package $package)" ;;
      *) command -v "$what" >/dev/null || echo "$what (Debian package $package)" ;;
    esac
  done <"$(dirname "${BASH_SOURCE[0]}")/../tools.txt"
}
E2E_MISSING=$(e2e_missing_tools)
if [ -n "$E2E_MISSING" ]; then
  echo "FAIL $(basename "$0"): the end-to-end tests need what this machine lacks:"
  echo "$E2E_MISSING"
  exit 1
fi

E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/grinbox-e2e.XXXXXX")
# The mark of everything this script starts: each process inherits it in its environment,
# so the end finds them all, whatever session or process group they made for themselves.
export GRINBOX_E2E_RUN=$E2E_ROOT
# The sockets of tmux and GNU screen in the script's folder, which the end removes.
export TMUX_TMPDIR=$E2E_ROOT
export SCREENDIR=$E2E_ROOT/screen
mkdir -m 0700 "$SCREENDIR"

# The programs run from copies in the script's folder: a path with no blank in it (the
# command lines given to tmux and screen are shell text) that another user can reach (a
# checkout under /root is closed to nobody). A cross build's emulator is put in front of
# each: E2E_EMULATOR is its command line.
mkdir -m 0755 "$E2E_ROOT/bin"
e2e_program_copy() {
  local name=$1 copy
  [ -n "${!name:-}" ] || return 0
  copy=$E2E_ROOT/bin/$(basename "${!name}")  # GRINV101, or GRINV101.exe for wine
  if [ -n "${E2E_EMULATOR:-}" ]; then
    cp "${!name}" "$copy.target"
    printf '#!/bin/sh\nexec %s %q "$@"\n' "$E2E_EMULATOR" "$copy.target" >"$copy"
    chmod 0755 "$copy"
  else
    cp "${!name}" "$copy"
  fi
  printf -v "$name" %s "$copy"
}
for e2e_program in GRINV101 GRINCONF GRINJOKE GRINV101_DYNAMIC GRINJOKE_DYNAMIC; do
  e2e_program_copy "$e2e_program"
done

# The processes this script started that still run (the script and this listing aside),
# one id a line; with -p, only those running one of the programs.
e2e_started() {
  local file id command
  # grep itself runs without the mark, so it does not find itself.
  for file in $(env -u GRINBOX_E2E_RUN grep -lzxF "GRINBOX_E2E_RUN=$GRINBOX_E2E_RUN" \
    /proc/[0-9]*/environ 2>/dev/null); do
    id=${file#/proc/}
    id=${id%/environ}
    [ "$id" != "$$" ] && [ "$id" != "$BASHPID" ] || continue
    if [ "${1:-}" = -p ]; then
      command=$(tr '\0' ' ' 2>/dev/null <"/proc/$id/cmdline")
      [[ $command == *"$E2E_ROOT/bin/"* ]] || continue
    fi
    echo "$id"
  done
}
e2e_programs_gone() { [ -z "$(e2e_started -p)" ]; }

# Ends the private tmux server, then everything else the script started. A program still
# running a while after its terminal hung up fails the script: it should have ended.
# A script's own ending steps go in a function e2e_at_end, which runs first.
e2e_cleanup() {
  local status=$? leftover id
  trap - EXIT TERM
  if declare -F e2e_at_end >/dev/null; then e2e_at_end; fi
  [ -z "${E2E_WATCHDOG:-}" ] || kill "$E2E_WATCHDOG" 2>/dev/null
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  if ! wait_until -t 10 e2e_programs_gone; then
    for id in $(e2e_started -p); do
      leftover=$(tr '\0' ' ' 2>/dev/null <"/proc/$id/cmdline")
      [ -z "$leftover" ] || echo "FAIL still running at the end, killed: $id $leftover"
    done
    status=1
  fi
  for id in $(e2e_started); do kill -KILL "$id" 2>/dev/null; done
  rm -rf "$E2E_ROOT"
  exit "$status"
}
trap e2e_cleanup EXIT
# Out of time: the script's checks so far are summed up, and everything it started ends.
e2e_timeout() {
  fail "$(basename "$0") ran past its ${E2E_TIMEOUT:-280} s"
  e2e_end
  exit 1
}
trap e2e_timeout TERM
# The watchdog ends the script's own children first, so the script is not left waiting for
# a command that hangs, then the script (whose TERM trap sums up). It is no child of the
# script, so a script's `wait` for its own jobs does not wait for it.
e2e_watchdog() {
  trap - EXIT TERM
  sleep "${E2E_TIMEOUT:-280}"
  for id in $(e2e_started); do [ "$id" = "$BASHPID" ] || kill -KILL "$id" 2>/dev/null; done
  kill -TERM $$
}
E2E_WATCHDOG=$(e2e_watchdog >/dev/null 2>&1 & echo $!)

e2e_begin() { echo "== $(basename "$0")"; }

# Prints the closing count, after the failed checks again (so the last lines of a long
# output name them); the script's status is 1 when any check failed.
e2e_end() {
  local failure
  for failure in ${E2E_FAILURES[@]+"${E2E_FAILURES[@]}"}; do echo "failed: $failure"; done
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ]
}

pass() { E2E_PASSED=$((E2E_PASSED + 1)); echo "ok   $*"; }
fail() { E2E_FAILED=$((E2E_FAILED + 1)); E2E_FAILURES+=("$*"); echo "FAIL $*"; }

# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# joke DIR ARGS...: runs GRINJOKE in DIR (as the user JOKE_AS names, if any); sets OUT, ERR
# and STATUS for the checks of its outcome below.
JOKE_AS=()
joke() {
  local dir=$1; shift
  OUT=$(cd "$dir" && ${JOKE_AS[@]+"${JOKE_AS[@]}"} "$GRINJOKE" "$@" 2>"$E2E_ROOT/stderr") && STATUS=0 || STATUS=$?
  ERR=$(cat "$E2E_ROOT/stderr")
}
# status_is WHAT N: the last joke run ended with status N; has_out, no_out and has_err WHAT
# TEXT: its standard output holds TEXT, or does not, or its standard error does.
status_is() { check "$1 (status $STATUS, want $2)" test "$STATUS" -eq "$2"; }
has_out() { check "$1" grep -qF -- "$2" <<<"$OUT"; }
no_out() { check "$1" bash -c '! grep -qF -- "$1" <<<"$2"' _ "$2" "$OUT"; }
has_err() { check "$1" grep -qF -- "$2" <<<"$ERR"; }

# e2e_as_user: sets E2E_AS_USER to the words that run a command as a user without
# privileges, for the cases a permission must stop: none for a plain user; for root, nobody
# through setpriv, who can then reach the script's folder and the programs' copies (a board
# folder it must write needs mode 0777). False when root cannot become nobody (in a user
# namespace that maps root alone).
e2e_as_user() {
  E2E_AS_USER=()
  [ "$(id -u)" -eq 0 ] || return 0
  setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null || return 1
  E2E_AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 0711 "$E2E_ROOT"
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

# What a program on a terminal that a test hangs up gets in its environment: no leak check
# by a sanitizer build. The leak checker stops every thread at exit with a tracer process;
# after a hang-up that tracer was seen stuck in its wait, and the program spinning beside
# it for good. The unit tests check the same code for leaks, and the programs run without
# a terminal keep the check.
E2E_HANGUP_ENV="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# tmux_start DIR COLS ROWS COMMAND [ENV=VALUE...]: runs the command in a new tmux session in
# DIR; when it ends, its exit status is written to the exit file and the pane stays open.
tmux_start() {
  local dir=$1 cols=$2 rows=$3 cmd=$4; shift 4
  local envs=(-e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e "$E2E_HANGUP_ENV")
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
# True when the pane does not show the text; false also when the pane cannot be read, so
# a check of absence never passes on a terminal that is not there.
not_shown() {
  local screen
  screen=$(tmux_screen) || return 1
  ! grep -qF -- "$1" <<<"$screen"
}

# file_line FILE N: line N of a file without its CR LF.
file_line() { sed -n "${2}p" "$1" | tr -d '\r'; }

# wait_until [-t SECONDS] COMMAND...: runs the command every 50 ms until it succeeds, for
# at most SECONDS (default 10); false when it never did. A wait for a screen state, a file
# or a process goes through here; a check that something does not happen waits for a later
# sign that does (a key typed after the one that must do nothing, whose effect shows).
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
