#!/usr/bin/env bash
# What a writer's safety costs: `GRINJOKE add` of one joke against the same add by an earlier
# build (BASE_BUILD, its build folder, required), run A B A B by the C driver, on a board of
# 3,000 jokes and on one of 100 MB (its joke index written first, as a board's writers keep
# it). Each build adds to a board of its own, in the same folder (TMPDIR: a local disk, not
# tmpfs, for the syncs to cost what they cost on a board). RUNS sets the runs per figure
# (default 41). Not part of bench/run: it needs the earlier build. Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
base=$(realpath "${BASE_BUILD:?the earlier build folder, whose GRINJOKE the add is paired with}/GRINJOKE")
runs=${RUNS:-41}

dir=$(mktemp -d "${TMPDIR:-/var/tmp}/add-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# board FOLDER PROGRAM BYTES: numbered jokes of 48-character lines, about BYTES of them, and
# settings that name them, the index and the total written by PROGRAM.
board() {
  mkdir -p "$1"
  cp demo/GRINSC01.RBO "$1/"
  python3 - "$1/JOKES.DAT" "$3" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
joke = lambda i: ((b"Why did sysop %d cross the road? To reach node 2" % i)[:48] + b"\r\n" +
                  (b"Because modem %d on the other side kept ringing." % i)[:48] + b"\r\n")
with open(path, "wb") as out:
    for start in range(0, size // 100, 100000):
        out.write(b"".join(joke(i) for i in range(start, min(size // 100, start + 100000))))
PY
  printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 0 \r\nOUTPUT.RBO\r\n' >"$1/GRINV101.CFG"
  (cd "$1" && "$2" count --save >/dev/null)
}

for size in 300000 100000000; do
  board "$dir/new" "$grinjoke" "$size"
  board "$dir/base" "$base" "$size"
  cat "$dir/new/JOKES.DAT" "$dir/base/JOKES.DAT" >/dev/null # warm the cache
  "$drive" -r "$runs" -- -p -C "$dir/new" "$grinjoke" add "A benchmark's question?" "Its answer." \
    -- -p -C "$dir/base" "$base" add "A benchmark's question?" "Its answer." >"$dir/runs"
  pair_row "GRINJOKE add of one joke, $(numfmt --to=si --suffix=B "$size") / the earlier build's add" \
    "$dir/runs" A B -
  rm -rf "$dir/new" "$dir/base"
done
