# Shared by the bench/*_bench.sh scripts: the programs to measure and how figures are summed
# up. Sourced, not run.
build=${BUILD_DIR:-build}
drive=$(realpath "$build/bench/ptydrive")

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The median of one column (2 seconds, 3 bytes, 4 bytes after the last key, 5 peak KiB,
# 6 noted number) of one group's runs, from the driver's output in a file.
column_median() { awk -v g="$2" -v c="$3" '$1 == g { print $c }' "$1" | median; }
# The largest value of one column of one group.
column_max() { awk -v g="$2" -v c="$3" '$1 == g { print $c }' "$1" | sort -g | tail -1; }

# One table row: figure, ours, anchor, the goal as "<= X" and the ratio's unit ("" or " s").
# Prints "| figure | ours / anchor = ratio | goal | ratio / goal |".
ratio_row() {
  awk -v f="$1" -v o="$2" -v a="$3" -v goal="$4" -v unit="$5" 'BEGIN {
    r = o / a
    printf "| %s | %.4g%s / %.4g%s = %.3f | <= %s | %.2f |\n", f, o, unit, a, unit, r, goal, r / goal }'
}

# A row of a figure that has no goal: figure, ours, anchor, unit.
plain_row() {
  awk -v f="$1" -v o="$2" -v a="$3" -v unit="$4" 'BEGIN {
    printf "| %s | %.4g%s / %.4g%s = %.3f | - | - |\n", f, o, unit, a, unit, o / a }'
}

# The median of the ratios of paired runs (the i-th run of one group over the i-th of the
# other), which a machine's load, drifting from minute to minute, moves least.
paired_ratio() {
  awk -v a="$2" -v b="$3" -v c="${4:-2}" '
    $1 == a { x[++n] = $c } $1 == b { y[++m] = $c }
    END { for (i = 1; i <= n && i <= m; i++) print x[i] / y[i] }' "$1" | median
}

# What the machine was doing beside a figure: the load averages (1, 5 and 15 minutes) and
# the processors the pair ran on ("all" or one processor's number; default all).
machine_note() {
  local used=${1:-all}
  if [ "$used" = all ]; then used="all $(nproc)"; else used="1 (cpu $used) of $(nproc)"; fi
  echo "load $(cut -d' ' -f1-3 /proc/loadavg), processors $used"
}

# A row for two groups of the driver's output: figure, file, group, anchor group, goal (- for
# none), and
# the processor the pair was pinned to (none: all). Prints both medians, the median of the
# paired ratios, and the machine's load and processors beside it.
pair_row() {
  local figure=$1 file=$2 ours=$3 anchor=$4 goal=$5 cpu=${6:-all}
  awk -v f="$figure" -v o="$(column_median "$file" "$ours" 2)" -v a="$(column_median "$file" "$anchor" 2)" \
    -v r="$(paired_ratio "$file" "$ours" "$anchor")" -v goal="$goal" -v m="$(machine_note "$cpu")" 'BEGIN {
    if (goal == "-") printf "| %s | %.4g s / %.4g s, paired %.3f | - | - | %s |\n", f, o, a, r, m
    else printf "| %s | %.4g s / %.4g s, paired %.3f | <= %s | %.2f | %s |\n", f, o, a, r, goal, r / goal, m }'
}
