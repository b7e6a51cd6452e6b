#!/usr/bin/env bash
# The writers' lock per add: the locked append against the same append without the lock, in
# one process, paired round by round (lockbench), and the lock's share of a whole
# `GRINJOKE add` process (which also converts the text, recounts and saves the total).
# ROUNDS sets the rounds of lockbench (default 20000), RUNS the whole adds (default 200).
# Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
lockbench=$(realpath "$build/bench/lockbench")
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
rounds=${ROUNDS:-20000}
runs=${RUNS:-200}

dir=$(mktemp -d "${TMPDIR:-/tmp}/lock-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

"$lockbench" "$dir" "$rounds" >"$dir/rounds"
locked=$(column_median "$dir/rounds" A 2)
unlocked=$(column_median "$dir/rounds" B 2)
awk -v f="the locked append / the same append without the lock (paired)" \
  -v o="$locked" -v a="$unlocked" -v r="$(paired_ratio "$dir/rounds" A B)" 'BEGIN {
  printf "| %s | %.3g us / %.3g us, paired %.3f | - | - |\n", f, o * 1e6, a * 1e6, r }'

# Whole adds on a board of 1,000 jokes whose settings name the database: each recounts and
# saves the total, as a node's event would.
for i in $(seq 1 1000); do printf 'Q%d\r\nA%d\r\n' "$i" "$i"; done >"$dir/JOKES.DAT"
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nNOTHING\r\n 1000 \r\nOUTPUT\r\n' >"$dir/GRINV101.CFG"
start=$(date +%s.%N)
for i in $(seq 1 "$runs"); do (cd "$dir" && "$grinjoke" add "Question $i?" "Answer $i." >/dev/null); done
end=$(date +%s.%N)
awk -v f="the lock's cost / one whole GRINJOKE add (recount and save included)" \
  -v cost="$(awk -v a="$locked" -v b="$unlocked" 'BEGIN { print a - b }')" \
  -v add="$(awk -v s="$start" -v e="$end" -v n="$runs" 'BEGIN { print (e - s) / n }')" 'BEGIN {
  printf "| %s | %.3g us / %.3g us = %.4f | <= 0.05 | %.2f |\n", f, cost * 1e6, add * 1e6, cost / add, cost / add / 0.05 }'
