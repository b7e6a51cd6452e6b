#!/usr/bin/env bash
# Symbolic links in a board folder, as a writer that may be root meets them: a mode file
# that leads to someone else's file or to nowhere outside the board, and lock files that are
# links, are never written or created through; node folders that share one mode file by a
# link still do.
source "$(dirname "$0")/lib.sh"
: "${GRINJOKE:?path of the built joke tool}"
e2e_begin

outside="$E2E_ROOT/outside"
mkdir "$outside"
printf 'root:x:0:0:someone else:/root:/bin/sh\n' >"$outside/victim"
cp "$outside/victim" "$E2E_ROOT/victim.before"

# The names in the outside folder, on one line.
outside_names() { ls -A "$outside" | tr '\n' ' '; }

# run_in DIR COMMAND...: the command in DIR, its standard error kept in $E2E_ROOT/err; its
# exit status.
run_in() {
  local dir=$1; shift
  (cd "$dir" && "$@" </dev/null >"$E2E_ROOT/out" 2>"$E2E_ROOT/err")
}

# Whoever runs this (root in CI), the same rule: a mode file that is a link to a file that
# is no pick mode file is refused, and the file it leads to stays as it was.
board=$(new_board)
ln -s "$outside/victim" "$board/GRINPICK.DAT"
run_in "$board" "$GRINJOKE" pick cycle
check "link to another file: pick cycle fails" test $? -ne 0
check "link to another file: the message says why" \
  grep -q "GRINPICK.DAT: mode not saved: a link to .*victim, which is not a pick mode file" "$E2E_ROOT/err"
check "link to another file: that file is untouched" cmp -s "$outside/victim" "$E2E_ROOT/victim.before"
run_in "$board" "$GRINV101"
check "link to another file: the door still runs, at random" test -s "$board/LOGON.TXT"
check "link to another file: the door says it on standard error" \
  grep -q "GRINPICK.DAT: a link to .*victim, which is not a pick mode file; the joke was picked at random" "$E2E_ROOT/err"
run_in "$board" "$GRINJOKE" pick
check "link to another file: pick says how to mend it" grep -q "remove the link" "$E2E_ROOT/err"
check "link to another file: the door left it untouched" cmp -s "$outside/victim" "$E2E_ROOT/victim.before"

# A dangling mode file link that leads out of the board: nothing is created there.
board=$(new_board)
ln -s "$outside/created" "$board/GRINPICK.DAT"
run_in "$board" "$GRINJOKE" pick daily
check "dangling link outside: pick daily fails" test $? -ne 0
check "dangling link outside: the message says why" \
  grep -q "a link to .*created, which leads to no file in the board folder" "$E2E_ROOT/err"
run_in "$board" "$GRINV101"
check "dangling link outside: the door runs quietly, at random" test ! -s "$E2E_ROOT/err"
check "dangling link outside: nothing created" test "$(outside_names)" = "victim "

# Dangling and other lock file links: count --save, add and the editor's save refuse them
# and create nothing.
board=$(new_board)
ln -s "$outside/lock" "$board/GRINV101.LCK"
cp "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
run_in "$board" "$GRINJOKE" count --save
check "dangling lock file link: count --save fails" test $? -ne 0
check "dangling lock file link: the total is not saved" grep -q "total not saved" "$E2E_ROOT/err"
run_in "$board" "$GRINJOKE" add "Why did the link dangle?" "Nobody made its file."
check "dangling lock file link: add stores no total" grep -q "total not saved" "$E2E_ROOT/err"
check "dangling lock file link: the settings are as they were" cmp -s "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
check "dangling lock file link: nothing created" test "$(outside_names)" = "victim "
rm "$board/GRINV101.LCK"
ln -s "$outside/victim" "$board/GRINV101.LCK"
run_in "$board" "$GRINJOKE" count --save
check "lock file link to another file: count --save fails" test $? -ne 0
check "lock file link to another file: that file is untouched" cmp -s "$outside/victim" "$E2E_ROOT/victim.before"
rm "$board/GRINV101.LCK"
ln -s "$outside/lock" "$board/GRINV101.LCK"
tmux_start "$board" 80 25 "$GRINCONF"
wait_for_text "HELP: Define your BBS name" 10
for ((i = 0; i < 10; i++)); do
  tmux_keys Escape
  wait_exit "$board" 1 >/dev/null && break
done
check "dangling lock file link: the editor says the settings could not be written" \
  wait_for_text "GRINV101.CFG could not be written"
check "dangling lock file link: the editor created nothing" test "$(outside_names)" = "victim "
tmux_stop
rm "$board/GRINV101.LCK"
run_in "$board" "$GRINJOKE" count --save
check "once the link is gone, count --save makes the lock file" test -f "$board/GRINV101.LCK" -a ! -L "$board/GRINV101.LCK"

# Node folders sharing one mode file through links still work: the door steps it, pick
# chooses through it, and the links stay links.
board=$(new_board)
(cd "$board" && "$GRINJOKE" pick cycle >/dev/null)
for node in node1 node2; do
  mkdir "$board/$node"
  cp "$board/GRINV101.CFG" "$board/GRINSC01.RBO" "$board/$node/"
  sed -i 's|^JOKES.DAT|../JOKES.DAT|' "$board/$node/GRINV101.CFG"
  ln -s ../GRINPICK.DAT "$board/$node/GRINPICK.DAT"
done
position() { printf '%d' "0x$(awk '{print $5}' "$board/GRINPICK.DAT")"; }
run_in "$board/node1" "$GRINV101"
run_in "$board/node2" "$GRINV101"
check "shared mode file: two nodes took two steps" test "$(position)" -eq 2
run_in "$board/node1" "$GRINJOKE" pick daily
check "shared mode file: pick daily in a node folder works" test $? -eq 0
check "shared mode file: the board's file is daily now" test "$(cd "$board" && "$GRINJOKE" pick)" = daily
check "shared mode file: the node's mode file is still a link" test -L "$board/node1/GRINPICK.DAT"

# A link to no file inside the board folder: the mode file is made there.
board=$(new_board)
mkdir "$board/shared"
ln -s shared/GRINPICK.DAT "$board/GRINPICK.DAT"
run_in "$board" "$GRINJOKE" pick cycle
check "dangling link inside the board: pick cycle makes the file" test -f "$board/shared/GRINPICK.DAT"
check "dangling link inside the board: the link stays" test -L "$board/GRINPICK.DAT"

e2e_end
