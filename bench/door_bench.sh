#!/usr/bin/env bash
# The door: headless (the board's scheduler) against bench/doorfloor.c, a static C program
# doing the same file work (3 reads, 1 or 2 replacements), on tmpfs; in a pseudo-terminal with a
# key at the status screen against `fortune` picking from the same 3,000 jokes (when
# fortune and strfile are installed), the pseudo-terminal answering the door's probe of its
# character set as a UTF-8 terminal does, and once more left silent as a terminal that never
# answers, whose probe the door waits out; and the bytes the terminal receives for the
# status screen and for the exit clear. Every pair runs A B A B under the C driver. RUNS sets the
# runs (default 101: each is a few milliseconds). Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
door=$(realpath "${GRINV101:-$build/GRINV101}")
floor=$(realpath "$build/bench/doorfloor")
runs=${RUNS:-101}
fortune=$(command -v fortune || echo /usr/games/fortune)

tmpfs=/dev/shm
[ -d "$tmpfs" ] && [ -w "$tmpfs" ] || tmpfs=${TMPDIR:-/tmp}
dir=$(mktemp -d "$tmpfs/door-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp demo/GRINSC01.RBO "$dir/"
# 3,000 jokes: the demo jokes over and over, numbered so that no two are the same.
python3 - demo/JOKES.DAT "$dir" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")[:-1]
pairs = [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
with open(sys.argv[2] + "/JOKES.DAT", "wb") as db, open(sys.argv[2] + "/jokes", "wb") as fo:
    for k in range(3000):
        q, a = pairs[k % len(pairs)]
        q = q + b" (%d)" % (k + 1)
        db.write(q + b"\r\n" + a + b"\r\n")
        fo.write(q + b"\n" + a + b"\n%\n")
PY
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 3000 \r\nLOGON.RBO\r\n' >"$dir/GRINV101.CFG"

"$drive" -r "$runs" -- -p -C "$dir" "$door" -- -p -C "$dir" "$floor" >"$dir/headless"
pair_row "headless door / the C floor doing its file work (tmpfs)" "$dir/headless" A B 1.05

mark="Picked Joke no."
if [ -x "$fortune" ] && command -v strfile >/dev/null; then
  strfile -s "$dir/jokes" >/dev/null
  "$drive" -r "$runs" -- -C "$dir" -u -R -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" -k x \
    "$door" -- -C "$dir" "$fortune" "$dir/jokes" >"$dir/pty"
  pair_row "door in a pty, key at the status screen / fortune in a pty" "$dir/pty" A B 0.5
  # A silent terminal costs the probe's whole wait; a few runs show it.
  "$drive" -r 21 -- -C "$dir" -u -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" -k x "$door" \
    -- -C "$dir" "$fortune" "$dir/jokes" >"$dir/silent"
  pair_row "the same, the terminal never answering the probe / fortune (21 runs)" "$dir/silent" A B -
else
  echo "| door in a pty / fortune | fortune and strfile not installed (fortune-mod) | <= 0.5 | - |"
fi

# The bytes: the status screen until the door waits (output quiet), then after the key.
"$drive" -r 1 -- -C "$dir" -u -R -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" -q 300 -k x "$door" >"$dir/bytes"
read -r _ _ total after _ < <(head -1 "$dir/bytes")
echo "| bytes for the door's status screen (UTF-8, until it waits) | $((total - after)) bytes | - | - |"
awk -v b="$after" 'BEGIN { printf "| bytes for the door'"'"'s exit clear (after the key, terminal reset included) | %d bytes | <= 60 | %.2f |\n", b, b / 60 }'
