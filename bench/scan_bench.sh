#!/usr/bin/env bash
# The line scan against `wc -l` on the same file, run A B A B by the C driver (each a whole
# process): the count and the pick of the last joke at sizes from 10 KB to 100 MB, and at
# 1 GiB with every thread and on one processor (both programs pinned to it). Files of
# 50-byte CR LF lines in TMPDIR (warm cache), removed afterwards. RUNS sets the runs per
# figure (default 21 below 1 GiB, a third of that at 1 GiB). Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
filebench=$(realpath "$build/bench/filebench")
nothing=$(realpath "$build/bench/nothing")
runs=${RUNS:-21}
big_runs=$(((runs + 2) / 3))
cpu=${BENCH_CPU:-$(($(nproc) - 1))} # the processor for the single-threaded figures

dir=$(mktemp -d "${TMPDIR:-/tmp}/scan-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# A database of that many bytes (rounded down to whole lines): questions and answers of 48
# characters and CR LF.
make_database() {
  python3 - "$1" "$2" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
pair = (b"Why did the sysop cross the road? To reach node 2"[:48] + b"\r\n" +
        b"Because the modem on the other side kept ringing."[:48] + b"\r\n")
lines = size // 50
block = pair * 50000
with open(path, "wb") as out:
    for _ in range(lines // 100000):
        out.write(block)
    out.write((pair * (lines % 100000 // 2 + 1))[: lines % 100000 * 50])
PY
  cat "$1" >/dev/null # warm the cache
}

# Runs ours and wc -l side by side; prints the row. Arguments: figure, goal, runs, file,
# the driver's group options for both, then our routine's arguments.
scan_row() {
  local figure=$1 goal=$2 n=$3 file=$4 options=$5
  shift 5
  # shellcheck disable=SC2086 # the options are words
  "$drive" -r "$n" -- -p $options "$filebench" "$@" -- -p $options wc -l "$file" >"$dir/runs"
  pair_row "$figure" "$dir/runs" A B "$goal"
}

for size in 10000 100000 1000000 10000000 100000000; do
  make_database "$dir/JOKES.DAT" "$size"
  lines=$((size / 50))
  label=$(numfmt --to=si "$size")B
  scan_row "count, $label" 0.70 "$runs" "$dir/JOKES.DAT" "" count "$dir/JOKES.DAT"
  if ((size == 10000)); then # what any process costs: the limit at the small sizes
    "$drive" -r "$runs" -- -p "$nothing" -- -p wc -l "$dir/JOKES.DAT" >"$dir/runs"
    pair_row "the floor: a static C program that does nothing / wc -l, $label" "$dir/runs" A B 0.70
  fi
  scan_row "pick the last joke, $label" 0.70 "$runs" "$dir/JOKES.DAT" "" pick "$dir/JOKES.DAT" \
    $((lines / 2))
done
size=1073741800
make_database "$dir/JOKES.DAT" "$size"
lines=$((size / 50))
scan_row "count, 1 GiB, all threads" 0.30 "$big_runs" "$dir/JOKES.DAT" "" count "$dir/JOKES.DAT"
scan_row "pick the last joke, 1 GiB, all threads" 0.30 "$big_runs" "$dir/JOKES.DAT" "" \
  pick "$dir/JOKES.DAT" $((lines / 2))
scan_row "count, 1 GiB, one processor" 0.60 "$big_runs" "$dir/JOKES.DAT" "-a $cpu" \
  count "$dir/JOKES.DAT"
scan_row "pick the last joke, 1 GiB, one processor" 0.60 "$big_runs" "$dir/JOKES.DAT" "-a $cpu" \
  pick "$dir/JOKES.DAT" $((lines / 2))
