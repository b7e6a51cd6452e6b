#!/usr/bin/env bash
# The joke count at scale as the sysop sees it: item 6 of the built GRINCONF, driven in a
# pseudo-terminal by the C driver until row 20 shows the total, on a 1 GiB database of
# 50-byte lines (warm cache), A B A B with `wc -l` on the same file; the editor's peak memory
# while counting and the door's picking from the same database; and how soon F10 during the
# count ends the editor. RUNS sets the runs (default 5). Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
grinconf=$(realpath "${GRINCONF:-$build/GRINCONF}")
door=$(realpath "${GRINV101:-$build/GRINV101}")
runs=${RUNS:-5}

dir=$(mktemp -d "${TMPDIR:-/tmp}/count-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

lines=21474836 # 48 characters and CR LF each: 1 GiB less 24 bytes
python3 - "$dir/JOKES.DAT" "$lines" <<'PY'
import sys
line = b"Why do sysops never sleep? The modem keeps ringing"[:48] + b"\r\n"
path, lines = sys.argv[1], int(sys.argv[2])
block = line * 100000
with open(path, "wb") as out:
    for _ in range(lines // 100000):
        out.write(block)
    out.write(line * (lines % 100000))
PY
cp demo/GRINSC01.RBO "$dir/"
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 0 \r\nOUTPUT.RBO\r\n' >"$dir/GRINV101.CFG"
cat "$dir/JOKES.DAT" >/dev/null # warm the cache

up='\e[A' f10='\e[21~'
menu=(-C "$dir" -w "24:1:HELP: Define" -k "$up" -w "24:1:HELP: Select this after")
"$drive" -r "$runs" \
  -- "${menu[@]}" -T -k '\r' -w "20:18: $lines " -E -H -k "$f10" "$grinconf" \
  -- -p wc -l "$dir/JOKES.DAT" \
  -- "${menu[@]}" -k '\r' -d 20:18 -v 20:18 -T -k "$f10" "$grinconf" >"$dir/runs"
# The door picking at random from all of the database, headless.
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n %d \r\nOUTPUT.RBO\r\n' \
  $((lines / 2)) >"$dir/GRINV101.CFG"
"$drive" -r "$runs" -- -p -C "$dir" "$door" >"$dir/door"

mid=$(awk -v n="$lines" '$1 == "C" && $6 > 0 && $6 < n' "$dir/runs" | wc -l)
pair_row "GRINCONF's live count, Enter to the total shown (the window's closing animation after it not timed) / wc -l" "$dir/runs" A B 0.30
awk -v k="$(column_max "$dir/runs" A 5)" 'BEGIN {
  printf "| GRINCONF peak memory while counting | %.2f MiB | < 4 MiB | %.2f |\n", k / 1024, k / 1024 / 4 }'
awk -v k="$(column_max "$dir/door" A 5)" 'BEGIN {
  printf "| GRINV101 peak memory picking from it (headless) | %.2f MiB | < 4 MiB | %.2f |\n", k / 1024, k / 1024 / 4 }'
awk -v m="$(column_median "$dir/runs" C 2)" -v x="$(column_max "$dir/runs" C 2)" -v d="$mid" 'BEGIN {
  printf "| F10 during the count until exit (median, max; %d of '"$runs"' mid-count) | %.3f s, %.3f s | <= 0.1 s | %.2f |\n", d, m, x, x / 0.1 }'
