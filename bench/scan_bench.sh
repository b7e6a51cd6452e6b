#!/usr/bin/env bash
# The shipped programs' line scan against `wc -l` on the same file, run A B A B by the C
# driver (each a whole process): `GRINJOKE count` and the headless door picking a joke
# behind the whole file, 10 KB to 100 MB and 1 GiB; the rows with every processor first,
# then the ones with both programs pinned to one processor. Files of 50-byte CR LF lines of
# numbered jokes in TMPDIR (warm cache), removed afterwards. RUNS sets the runs per figure
# (default 21 below 1 GiB, a third of that at 1 GiB). Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
door=$(realpath "${GRINV101:-$build/GRINV101}")
nothing=$(realpath "$build/bench/nothing")
floor=$(realpath "$build/bench/doorfloor")
countfloor=$(realpath "$build/bench/countfloor")
runs=${RUNS:-21}
big_runs=$(((runs + 2) / 3))
cpu=${BENCH_CPU:-$(($(nproc) - 1))} # the processor for the single-threaded figures

dir=$(mktemp -d "${TMPDIR:-/tmp}/scan-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp demo/GRINSC01.RBO "$dir/"

# A database of that many bytes (rounded down to whole lines) of numbered jokes: questions
# and answers of 48 characters and CR LF. With "behind", the first question takes all but
# the last 1,000 jokes' bytes, so every joke the door can pick but the first lies behind
# the whole file (the door picks at random; this makes each pick cost the last one's).
make_database() {
  python3 - "$1" "$2" "${3:-}" <<'PY'
import sys
path, size, behind = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "behind"
def pair(i):
    return ((b"Why did sysop %d cross the road? To reach node 2" % i)[:48] + b"\r\n" +
            (b"Because modem %d on the other side kept ringing." % i)[:48] + b"\r\n")
with open(path, "wb") as out:
    pairs = size // 100
    if behind:
        tail = min(1000, pairs - 1)
        head = size - 100 * tail - 52
        out.write(b"Q" * head + b"\r\n" + b"A" * 48 + b"\r\n")
        out.write(b"".join(pair(i) for i in range(2, tail + 2)))
    else:
        for start in range(1, pairs + 1, 100000):
            out.write(b"".join(pair(i) for i in range(start, min(pairs + 1, start + 100000))))
PY
  cat "$1" >/dev/null # warm the cache
}

# The door's board in the folder, naming its database with that many jokes as the total.
door_board() {
  printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n %d \r\nOUTPUT.RBO\r\n' "$1" \
    >"$dir/GRINV101.CFG"
}

# Runs ours and wc -l side by side; prints the row. Arguments: figure, goal, runs, file,
# the processor (or all), then our program and its arguments.
scan_row() {
  local figure=$1 goal=$2 n=$3 file=$4 on=$5 pin=()
  shift 5
  [ "$on" = all ] || pin=(-a "$on")
  "$drive" -r "$n" -- -p -C "$dir" "${pin[@]}" "$@" -- -p "${pin[@]}" wc -l "$file" >"$dir/runs"
  pair_row "$figure" "$dir/runs" A B "$goal" "$on"
}

for size in 10000 100000 1000000 10000000 100000000; do
  label=$(numfmt --to=si "$size")B
  goal=0.75
  ((size < 100000000)) || goal=0.50
  make_database "$dir/COUNT.DAT" "$size"
  scan_row "GRINJOKE count, $label" 0.75 "$runs" "$dir/COUNT.DAT" all "$grinjoke" count -d COUNT.DAT
  if ((size == 10000)); then # what any process costs: the limit at the small sizes
    "$drive" -r "$runs" -- -p "$nothing" -- -p wc -l "$dir/COUNT.DAT" >"$dir/runs"
    pair_row "the floor: a static C program that does nothing / wc -l, $label" "$dir/runs" A B 0.75
  fi
  make_database "$dir/JOKES.DAT" "$size" behind
  jokes=$((size / 100 - 1))
  door_board $((jokes < 1000 ? jokes + 1 : 1001))
  scan_row "headless door picking a joke behind all of $label" "$goal" "$runs" "$dir/JOKES.DAT" all "$door"
  if ((size == 10000)); then # the door's own floor: its file work alone, as a static C program
    scan_row "the door's floor: bench/doorfloor.c on the same board / wc -l, $label" "$goal" \
      "$runs" "$dir/JOKES.DAT" all "$floor"
  fi
done

size=1073741800
label="1 GiB"
make_database "$dir/COUNT.DAT" "$size"
make_database "$dir/JOKES.DAT" "$size" behind
door_board 1001
for on in all "$cpu"; do
  goal=0.25 how="all processors"
  [ "$on" = all ] || goal=0.60 how="one processor"
  scan_row "GRINJOKE count, $label, $how" "$goal" "$big_runs" "$dir/COUNT.DAT" "$on" \
    "$grinjoke" count -d COUNT.DAT
  scan_row "headless door picking a joke behind all of $label, $how" "$goal" "$big_runs" \
    "$dir/JOKES.DAT" "$on" "$door"
  if [ "$on" != all ]; then # what one processor can do: the kernel's copy and a vector count
    scan_row "the read floor: bench/countfloor.c (pread of 1 MiB blocks, AVX2 count) / wc -l, $label, $how" \
      "$goal" "$big_runs" "$dir/COUNT.DAT" "$on" "$countfloor" COUNT.DAT
  fi
done
