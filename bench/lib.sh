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

# A row without a goal of this issue: figure, ours, anchor, unit.
plain_row() {
  awk -v f="$1" -v o="$2" -v a="$3" -v unit="$4" 'BEGIN {
    printf "| %s | %.4g%s / %.4g%s = %.3f | - | - |\n", f, o, unit, a, unit, o / a }'
}
