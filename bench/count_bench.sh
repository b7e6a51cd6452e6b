#!/usr/bin/env bash
# The joke count at scale: item 6 of the built GRINCONF, driven in a pseudo-terminal, on a
# 1 GiB database of 50-byte lines (warm cache), against `wc -l` on the same file in the
# same run; the editor's peak memory; and how soon F10 during the count ends the editor.
# Prints table rows. RUNS sets the runs per figure (default 5); the file is removed after.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
grinconf=$(realpath "${GRINCONF:-$build/GRINCONF}")
runs=${RUNS:-5}
drive="python3 bench/ptydrive.py"

dir=$(mktemp -d "${TMPDIR:-/tmp}/count-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

lines=21474836 # 48 characters and CR LF each: 1 GiB less 24 bytes
python3 - "$dir/JOKES.DAT" "$lines" <<'EOF'
import sys
line = b"Why do sysops never sleep? The modem keeps ringing" [:48] + b"\r\n"
path, lines = sys.argv[1], int(sys.argv[2])
block = line * 100000
with open(path, "wb") as out:
    for _ in range(lines // 100000):
        out.write(block)
    out.write(line * (lines % 100000))
EOF
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n' >"$dir/GRINV101.CFG"
cat "$dir/JOKES.DAT" >/dev/null # warm the cache

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wc_times=() count_times=() peaks=() f10_times=() mid=0
for ((i = 0; i < runs; i++)); do
  wc_times+=("$($drive wc "$dir/JOKES.DAT")")
  read -r seconds peak < <($drive count "$grinconf" "$dir" "$lines")
  count_times+=("$seconds")
  peaks+=("$peak")
  read -r seconds during < <($drive f10 "$grinconf" "$dir" "$lines")
  f10_times+=("$seconds")
  mid=$((mid + during))
done

wc_median=$(printf '%s\n' "${wc_times[@]}" | median)
count_median=$(printf '%s\n' "${count_times[@]}" | median)
peak_kib=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
f10_median=$(printf '%s\n' "${f10_times[@]}" | median)
f10_max=$(printf '%s\n' "${f10_times[@]}" | sort -g | tail -1)

echo "| figure | measured | anchor | target |"
awk -v c="$count_median" -v w="$wc_median" -v n="$lines" 'BEGIN {
  printf "| count of 1 GiB, %d lines: GRINCONF / wc -l (medians of %s) | %.3f s / %.3f s = %.2f | wc -l | <= 1.2 |\n", n, '"$runs"', c, w, c / w }'
awk -v k="$peak_kib" 'BEGIN { printf "| GRINCONF peak memory while counting | %.2f MiB | 6 MiB | < 6 MiB |\n", k / 1024 }'
awk -v m="$f10_median" -v x="$f10_max" -v d="$mid" 'BEGIN {
  printf "| F10 during the count until exit (median, max; %d of '"$runs"' mid-count) | %.3f s, %.3f s | 0.1 s | <= 0.1 s |\n", d, m, x }'
