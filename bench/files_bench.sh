#!/usr/bin/env bash
# The file routines at scale, on a 1 GiB joke database of 50-byte lines (warm cache): the
# line count against `wc -l` (each timed as a whole process), picking the last joke against `sed -n Np`, and CopyFile
# against `cp --preserve=timestamps` (CopyFile also fsyncs, so cp followed by a sync of the
# copy is shown too). Medians of RUNS runs (default 5) and the peak memory of each routine.
# Prints table rows; the file is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
filebench=$(realpath "${FILEBENCH:-$build/bench/filebench}")
runs=${RUNS:-5}

dir=$(mktemp -d "${TMPDIR:-/tmp}/files-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

lines=21474836 # 48 characters and CR LF each: 1 GiB less 24 bytes
python3 - "$dir/JOKES.DAT" "$lines" <<'EOF'
import sys
path, lines = sys.argv[1], int(sys.argv[2])
question = b"Why did the sysop cross the road? To reach node 2" [:48] + b"\r\n"
answer = b"Because the modem on the other side kept ringing." [:48] + b"\r\n"
block = (question + answer) * 50000
with open(path, "wb") as out:
    for _ in range(lines // 100000):
        out.write(block)
    rest = lines % 100000
    out.write(((question + answer) * (rest // 2 + 1))[: rest * 50])
EOF
cat "$dir/JOKES.DAT" >/dev/null # warm the cache
last_joke=$((lines / 2))

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Seconds and peak KiB of a command, as "seconds kib".
timed() { /usr/bin/time -f '%e %M' -o "$dir/time" "$@" >/dev/null && cat "$dir/time"; }
# Seconds of a command with nanosecond resolution.
seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}
# Our routine as a whole process, timed from outside like the anchors: "seconds kib".
ours_timed() {
  local start end kib
  start=$(date +%s.%N)
  read -r _ kib _ < <("$filebench" "$@")
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v k="$kib" 'BEGIN { printf "%.6f %d\n", e - s, k }'
}
cp_and_sync() { cp --preserve=timestamps "$1" "$2" && sync "$2"; }

declare -A ours theirs peak anchor_peak
for figure in count pick copy copysync doorcopy; do
  ours[$figure]="" theirs[$figure]="" peak[$figure]=0 anchor_peak[$figure]=0
done
# Records one run: figure, our seconds, our KiB, the anchor's seconds, the anchor's KiB.
record() {
  ours[$1]+="$2 " theirs[$1]+="$4 "
  ((${peak[$1]} > $3)) || peak[$1]=$3
  ((${anchor_peak[$1]} > $5)) || anchor_peak[$1]=$5
}

for ((i = 0; i < runs; i++)); do
  read -r s k < <(ours_timed count "$dir/JOKES.DAT")
  read -r ws wk < <(timed wc -l "$dir/JOKES.DAT")
  ws=$(seconds_of wc -l "$dir/JOKES.DAT")
  record count "$s" "$k" "$ws" "$wk"

  read -r s k < <(ours_timed pick "$dir/JOKES.DAT" "$last_joke")
  read -r ss sk < <(timed sed -n "${lines}p" "$dir/JOKES.DAT")
  ss=$(seconds_of sed -n "${lines}p" "$dir/JOKES.DAT")
  record pick "$s" "$k" "$ss" "$sk"

  rm -f "$dir/COPY.DAT"
  read -r s k < <(ours_timed copy "$dir/JOKES.DAT" "$dir/COPY.DAT")
  rm -f "$dir/COPY.DAT"
  read -r cs ck < <(timed cp --preserve=timestamps "$dir/JOKES.DAT" "$dir/COPY.DAT")
  rm -f "$dir/COPY.DAT"
  cs=$(seconds_of cp --preserve=timestamps "$dir/JOKES.DAT" "$dir/COPY.DAT")
  rm -f "$dir/COPY.DAT"
  css=$(seconds_of cp_and_sync "$dir/JOKES.DAT" "$dir/COPY.DAT")
  rm -f "$dir/COPY.DAT"
  record copy "$s" "$k" "$cs" "$ck"
  record copysync "$s" "$k" "$css" "$ck"
  read -r s k < <(ours_timed doorcopy "$dir/JOKES.DAT" "$dir/COPY.DAT")
  rm -f "$dir/COPY.DAT"
  record doorcopy "$s" "$k" "$cs" "$ck"
done

echo "| figure (1 GiB, $lines lines, medians of $runs) | ours | anchor | ratio | peak memory ours / anchor |"
row() {
  local ours_median theirs_median
  ours_median=$(printf '%s\n' ${ours[$1]} | median)
  theirs_median=$(printf '%s\n' ${theirs[$1]} | median)
  awk -v name="$2" -v o="$ours_median" -v t="$theirs_median" -v p="${peak[$1]}" -v a="${anchor_peak[$1]}" 'BEGIN {
    printf "| %s | %.3f s | %.3f s | %.2f x | %.2f MiB / %.2f MiB |\n", name, o, t, o / t, p / 1024, a / 1024 }'
}
row count "count vs wc -l"
row pick "pick last joke vs sed -n Np"
row copy "copy vs cp --preserve=timestamps"
row copysync "copy vs cp --preserve=timestamps + sync"
row doorcopy "the door's copy (renamed into place, not synced) vs cp --preserve=timestamps"
