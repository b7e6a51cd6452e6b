#!/usr/bin/env bash
# The figures of the other groups that must not grow from one build to the next, each run
# A B A B by the C driver against the same programs of an earlier build (BASE_BUILD, its
# build folder, holding GRINJOKE and GRINV101), on the same files: GRINJOKE check and
# GRINJOKE count of 1 GiB of distinct jokes (warm cache) with every processor and pinned to
# one, the headless door picking a joke behind all of 1 GiB (a first question that takes all
# but the last 1,000 jokes' bytes, as in scan_bench.sh: read from the start in either
# build), and the door at 3,000 jokes headless and in a pty with a key at its status screen.
# The earlier build never saw a joke index: the database here is one no writer indexed, as
# the check and the count read it whole in either build. RUNS sets the pairs (default 21 for
# the 1 GiB figures, five times that for the door's). Without BASE_BUILD it prints nothing.
# Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
[ -n "${BASE_BUILD:-}" ] || exit 0
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
door=$(realpath "${GRINV101:-$build/GRINV101}")
base_grinjoke=$(realpath "$BASE_BUILD/GRINJOKE")
base_door=$(realpath "$BASE_BUILD/GRINV101")
runs=${RUNS:-21}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}

dir=$(mktemp -d "${TMPDIR:-/tmp}/base-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/small" "$dir/behind"
cp demo/GRINSC01.RBO "$dir/small/"
cp demo/GRINSC01.RBO "$dir/behind/"

python3 - "$dir" <<'PY'
import sys
folder = sys.argv[1]
def pair(i):
    return ((b"Why did sysop %d cross the road? To reach node 2" % i)[:48] + b"\r\n" +
            (b"Because modem %d on the other side kept ringing." % i)[:48] + b"\r\n")
with open(folder + "/JOKES.DAT", "wb") as out:
    for start in range(0, (1 << 30) // 100, 100000):
        out.write(b"".join(pair(i) for i in range(start, min((1 << 30) // 100, start + 100000))))
with open(folder + "/small/JOKES.DAT", "wb") as out:
    out.write(b"".join(pair(i) for i in range(3000)))
with open(folder + "/behind/JOKES.DAT", "wb") as out:
    out.write(b"Q" * ((1 << 30) // 100 * 100 - 100 * 1000 - 52) + b"\r\n" + b"A" * 48 + b"\r\n")
    out.write(b"".join(pair(i) for i in range(2, 1002)))
PY
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 3000 \r\nOUTPUT.RBO\r\n' \
  >"$dir/small/GRINV101.CFG"
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 1001 \r\nOUTPUT.RBO\r\n' \
  >"$dir/behind/GRINV101.CFG"
# Written back before any run, so no run waits behind the writing of the files just made.
sync -f "$dir"
cat "$dir/JOKES.DAT" "$dir/behind/JOKES.DAT" >/dev/null # warm the cache

for on in all "$cpu"; do
  pin=() how="all processors"
  [ "$on" = all ] || pin=(-a "$on") how="one processor"
  for command in check count; do
    "$drive" -r "$runs" -- -p -C "$dir" "${pin[@]}" "$grinjoke" "$command" -d JOKES.DAT \
      -- -p -C "$dir" "${pin[@]}" "$base_grinjoke" "$command" -d JOKES.DAT >"$dir/runs"
    pair_row "GRINJOKE $command, 1 GiB, $how / the earlier build's" "$dir/runs" A B 1.05 "$on"
  done
  "$drive" -r "$runs" -- -p -C "$dir/behind" "${pin[@]}" "$door" \
    -- -p -C "$dir/behind" "${pin[@]}" "$base_door" >"$dir/runs"
  pair_row "headless door picking a joke behind all of 1 GiB, $how / the earlier build's" \
    "$dir/runs" A B 1.05 "$on"
done

"$drive" -r "$((runs * 5))" -- -p -C "$dir/small" "$door" -- -p -C "$dir/small" "$base_door" \
  >"$dir/runs"
pair_row "headless door at 3,000 jokes / the earlier build's" "$dir/runs" A B 1.05
mark="Picked Joke no."
"$drive" -r "$((runs * 5))" -- -C "$dir/small" -u -R -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" \
  -k x "$door" -- -C "$dir/small" -u -R -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" -k x \
  "$base_door" >"$dir/runs"
pair_row "door in a pty at 3,000 jokes, key at the status screen / the earlier build's" \
  "$dir/runs" A B 1.05
