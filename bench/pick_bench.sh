#!/usr/bin/env bash
# The pick modes' cost: the headless door in cycle mode (a locked read and a replacement of
# GRINPICK.DAT on top of the usual run) and in daily mode (the day's joke already taken: one
# read) against the same door in random mode (no mode file), on tmpfs, 3,000 jokes. Runs
# A B A B under the C driver; RUNS sets the runs (default 101). Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
door=$(realpath "${GRINV101:-$build/GRINV101}")
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
runs=${RUNS:-101}

tmpfs=/dev/shm
[ -d "$tmpfs" ] && [ -w "$tmpfs" ] || tmpfs=${TMPDIR:-/tmp}
dir=$(mktemp -d "$tmpfs/pick-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
for mode in random cycle daily; do
  mkdir "$dir/$mode"
  cp demo/GRINSC01.RBO "$dir/$mode/"
  for k in $(seq 1 3000); do printf 'Question %d\r\nAnswer %d\r\n' "$k" "$k"; done >"$dir/$mode/JOKES.DAT"
  printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 3000 \r\nLOGON.RBO\r\n' \
    >"$dir/$mode/GRINV101.CFG"
done
(cd "$dir/cycle" && "$grinjoke" pick cycle >/dev/null)
(cd "$dir/daily" && "$grinjoke" pick daily >/dev/null && "$door" </dev/null >/dev/null)

"$drive" -r "$runs" -- -p -C "$dir/cycle" "$door" -- -p -C "$dir/random" "$door" >"$dir/cycle.times"
pair_row "headless door, cycle mode / random mode (tmpfs)" "$dir/cycle.times" A B 1.2
"$drive" -r "$runs" -- -p -C "$dir/daily" "$door" -- -p -C "$dir/random" "$door" >"$dir/daily.times"
pair_row "headless door, daily mode (day taken) / random mode (tmpfs)" "$dir/daily.times" A B 1.1
