#!/usr/bin/env bash
# The joke index of a large database, as a board meets it: GRINJOKE count --save writes it
# beside the database, the door reads its jokes through it, and a database edited by hand
# (the same size, a line end moved, its modification time set back) is read from the start
# and still gives the right joke, while GRINJOKE check says the index no longer fits.
source "$(dirname "$0")/lib.sh"
: "${GRINJOKE:?path of the built joke tool}"
e2e_begin

board=$(new_board)
# About 1.5 MiB of jokes "Q k" / "A k", every text its own.
python3 - "$board/JOKES.DAT" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    out.write(b"".join(b"Q %d of the large board\r\nA %d\r\n" % (k, k) for k in range(1, 52001)))
PY
(cd "$board" && "$GRINJOKE" count --save >/dev/null)
check "count --save writes the index beside the database" test -s "$board/JOKES.IDX"
check "check finds nothing wrong" sh -c "cd '$board' && '$GRINJOKE' check -d JOKES.DAT >/dev/null"

# True when the door's last joke (lines 5 and 6 of its companion file) is a question and its
# answer: lines 2n-1 and 2n of the database.
right_joke() {
  python3 - "$board/JOKES.DAT" "$board/LOGON.TXT" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\n")
lines = [l[:-1] if l.endswith(b"\r") else l for l in lines]
shown = open(sys.argv[2], "rb").read().split(b"\r\n")
question, answer = shown[4], shown[5]
at = [i for i, l in enumerate(lines) if l == question]
sys.exit(0 if len(at) == 1 and at[0] % 2 == 0 and lines[at[0] + 1] == answer else 1)
PY
}
# Runs the door headless that many times; true when every run showed a right joke.
doors_right() {
  local run
  for run in $(seq 1 "$1"); do
    (cd "$board" && "$GRINV101" </dev/null >/dev/null 2>&1) || return 1
    right_joke || return 1
  done
}
check "the door shows right jokes through the index" doors_right 12

# The edit: joke 10's line end becomes two blanks, so the size stays and every later line
# moves up by one (a question is now an answer); the modification time is set back.
touch -r "$board/JOKES.DAT" "$E2E_ROOT/stamp"
python3 - "$board/JOKES.DAT" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
end = data.index(b"\r\n", data.index(b"Q 10 of"))
data[end:end + 2] = b"  "
with open(path, "r+b") as out:
    out.write(data)
PY
touch -r "$E2E_ROOT/stamp" "$board/JOKES.DAT"
(cd "$board" && "$GRINJOKE" check -d JOKES.DAT >"$E2E_ROOT/check.out" 2>&1)
check "check of the edited database fails" test $? -eq 1
check "check says the index no longer fits" grep -q "^JOKES.IDX: index that no longer fits JOKES.DAT" "$E2E_ROOT/check.out"
check "the door shows right jokes of the edited database" doors_right 12
(cd "$board" && "$GRINJOKE" count --save >/dev/null)
check "count --save makes the index fit again" sh -c "cd '$board' && ! '$GRINJOKE' check -d JOKES.DAT | grep -q IDX"
(cd "$board" && "$GRINJOKE" add "Added question" "Added answer" >"$E2E_ROOT/add.out")
check "add stores the total (the edit took a line)" grep -q "^GRINV101.CFG: total 52000$" "$E2E_ROOT/add.out"
check "add keeps the index fitting" sh -c "cd '$board' && ! '$GRINJOKE' check -d JOKES.DAT | grep -q IDX"
check "the door shows right jokes after the add" doors_right 6

e2e_end
