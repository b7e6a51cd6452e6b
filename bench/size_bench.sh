#!/usr/bin/env bash
# Figures that must not grow with the database, on 1 GiB of distinct jokes (warm cache), each
# pair run A B A B by the C driver in one run with `wc -l` of the database and with
# `fortune` picking from the same jokes through its strfile index (fortune-mod): the
# headless door's pick and the door's in a pty against fortune's; `GRINJOKE add` of one joke
# against a count of the database; an import of 10,000 new jokes against a check of it, with
# both peak memories; then the check of a 1 GB database holding 12 million repeats, and its
# peak memory for each joke. The database's joke index is written first (count --save), as
# a board's writers keep it. RUNS sets the runs per figure (default 21; a quarter of that,
# at least 3, for the repeats). BASE_GRINV101 names an earlier door to pair the new one with
# at 3,000 jokes. Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
door=$(realpath "${GRINV101:-$build/GRINV101}")
runs=${RUNS:-21}
fortune=$(command -v fortune || echo /usr/games/fortune)

dir=$(mktemp -d "${TMPDIR:-/tmp}/size-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp demo/GRINSC01.RBO "$dir/"

# 1 GiB of numbered jokes of 48-character lines: the database (CR LF) and the same jokes as
# a fortune file (LF, % lines); 21 files of 10,000 new jokes to import, one for each run.
python3 - "$dir" "$runs" <<'PY'
import sys
folder, runs = sys.argv[1], int(sys.argv[2])
pairs = 1073741800 // 100
with open(folder + "/JOKES.DAT", "wb") as db, open(folder + "/jokes", "wb") as fo:
    for start in range(1, pairs + 1, 100000):
        block = [((b"Why did sysop %d cross the road? To reach node 2" % i)[:48],
                  (b"Because modem %d on the other side kept ringing." % i)[:48])
                 for i in range(start, min(pairs + 1, start + 100000))]
        db.write(b"".join(q + b"\r\n" + a + b"\r\n" for q, a in block))
        fo.write(b"".join(q + b"\n" + a + b"\n%\n" for q, a in block))
for run in range(runs):
    with open(folder + "/import.%d" % run, "w") as out:
        for k in range(10000):
            out.write("Q:\tWhat did caller %d ask in round %d?\nA:\tFor file %d.\n%%\n" % (k, run, k))
PY
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 0 \r\nOUTPUT.RBO\r\n' >"$dir/GRINV101.CFG"
(cd "$dir" && "$grinjoke" count --save >/dev/null)
if [ -x "$fortune" ] && command -v strfile >/dev/null; then
  strfile -s "$dir/jokes" >/dev/null
  have_fortune=1
else
  have_fortune=0
  echo "| the door against fortune | fortune and strfile not installed (fortune-mod) | <= 0.5 | - | - |"
fi
cat "$dir/JOKES.DAT" "$dir/jokes" >/dev/null # warm the cache
wc=(-- -p wc -l "$dir/JOKES.DAT")
fortune_plain=(-- -p -C "$dir" "$fortune" "$dir/jokes")

# A row of the first two groups, then the same ours against wc -l and fortune as "(x wc -l,
# x fortune)" where they ran.
with_anchors() {
  local figure=$1 file=$2 goal=$3 extra=""
  extra=" ($(paired_ratio "$file" A C | awk '{printf "%.3f", $1}') x wc -l"
  if grep -q '^D ' "$file"; then extra+=", $(paired_ratio "$file" A D | awk '{printf "%.3f", $1}') x fortune"; fi
  pair_row "$figure$extra)" "$file" A B "$goal"
}

if [ "$have_fortune" = 1 ]; then
  "$drive" -r "$runs" -- -p -C "$dir" "$door" "${fortune_plain[@]}" "${wc[@]}" >"$dir/runs"
  pair_row "headless door's pick at 1 GiB (its index) / fortune's indexed pick of the same jokes" \
    "$dir/runs" A B 0.5
  mark="Picked Joke no."
  "$drive" -r "$runs" -- -C "$dir" -u -R -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" -k x "$door" \
    -- -C "$dir" "$fortune" "$dir/jokes" "${wc[@]}" >"$dir/runs"
  pair_row "door in a pty at 1 GiB, key at the status screen / fortune in a pty" "$dir/runs" A B 0.5
fi

# Each add appends one joke, keeping the index; the count reads the whole file.
"$drive" -r "$runs" -- -p -C "$dir" "$grinjoke" add "A benchmark's question?" "Its answer." \
  -- -p -C "$dir" "$grinjoke" count -d JOKES.DAT "${wc[@]}" "${fortune_plain[@]}" >"$dir/runs"
with_anchors "GRINJOKE add of one joke to 1 GiB / GRINJOKE count of it" "$dir/runs" 0.10
# What an add costs at any size: the same add to a board of 3,000 jokes.
mkdir "$dir/small"
cp demo/GRINSC01.RBO "$dir/small/"
head -c 300000 "$dir/JOKES.DAT" >"$dir/small/JOKES.DAT"
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 3000 \r\nOUTPUT.RBO\r\n' >"$dir/small/GRINV101.CFG"
"$drive" -r "$runs" -- -p -C "$dir" "$grinjoke" add "A benchmark's question?" "Its answer." \
  -- -p -C "$dir/small" "$grinjoke" add "A benchmark's question?" "Its answer." "${wc[@]}" >"$dir/runs"
with_anchors "GRINJOKE add of one joke to 1 GiB / the same add to 3,000 jokes" "$dir/runs" -

# Each import takes a file of its own, so every run adds its 10,000 jokes.
echo 0 >"$dir/round"
cat >"$dir/next-import" <<'SH'
round=$(cat round); echo $((round + 1)) >round
exec "$1" import -d JOKES.DAT "import.$round"
SH
"$drive" -r "$runs" -- -p -C "$dir" sh next-import "$grinjoke" \
  -- -p -C "$dir" "$grinjoke" check -d JOKES.DAT "${wc[@]}" "${fortune_plain[@]}" >"$dir/runs"
with_anchors "GRINJOKE import of 10,000 jokes into 1 GiB / GRINJOKE check of it" "$dir/runs" 1.0
awk -v i="$(column_max "$dir/runs" A 5)" -v c="$(column_max "$dir/runs" B 5)" -v m="$(machine_note)" 'BEGIN {
  printf "| import peak memory / check peak memory, 1 GiB | %.1f MiB / %.1f MiB = %.3f | <= 1.0 | %.2f | %s |\n", i / 1024, c / 1024, i / c, i / c, m }'
jokes=$("$grinjoke" count -d "$dir/JOKES.DAT")
awk -v k="$(column_max "$dir/runs" B 5)" -v n="$jokes" -v m="$(machine_note)" 'BEGIN {
  printf "| GRINJOKE check peak memory, 1 GiB, all processors | %.0f MiB, %.2f bytes a joke | <= 14 | %.2f | %s |\n", k / 1024, k * 1024 / n, k * 1024 / n / 14, m }'

if [ -n "${BASE_GRINV101:-}" ]; then
  head -c 300000 "$dir/JOKES.DAT" >"$dir/small/JOKES.DAT"
  printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 3000 \r\nOUTPUT.RBO\r\n' >"$dir/small/GRINV101.CFG"
  "$drive" -r "$((runs * 5))" -- -p -C "$dir/small" "$door" -- -p -C "$dir/small" "$(realpath "$BASE_GRINV101")" \
    -- -p wc -l "$dir/small/JOKES.DAT" >"$dir/runs"
  pair_row "headless door at 3,000 jokes / the earlier door" "$dir/runs" A B 1.05
fi

# 12,500,000 jokes of 80 bytes (1 GB), of which 12,000,000 repeat one of the first 500,000,
# spread over the whole file.
rm -f "$dir/JOKES.DAT" "$dir/jokes" "$dir"/import.*
python3 - "$dir/REPEATS.DAT" <<'PY'
import sys
distinct, total = 500000, 12500000
with open(sys.argv[1], "wb") as out:
    for start in range(0, total, 200000):
        out.write(b"".join(
            b"Why did sysop %07d cross the road? To reach node\r\nBecause modem %07d rang.\r\n"
            % ((i * 7919) % distinct, (i * 7919) % distinct)
            for i in range(start, min(total, start + 200000))))
PY
cat "$dir/REPEATS.DAT" >/dev/null
"$drive" -r "$(((runs + 3) / 4 > 3 ? (runs + 3) / 4 : 3))" -- -p -C "$dir" "$grinjoke" check -d REPEATS.DAT \
  -- -p wc -l "$dir/REPEATS.DAT" >"$dir/runs"
awk -v t="$(column_median "$dir/runs" A 2)" -v w="$(paired_ratio "$dir/runs" A B)" -v m="$(machine_note)" 'BEGIN {
  printf "| GRINJOKE check, 1 GB holding 12,000,000 repeats (paired %.1f x wc -l) | %.2f s | <= 6 s | %.2f | %s |\n", w, t, t / 6, m }'
awk -v k="$(column_max "$dir/runs" A 5)" -v m="$(machine_note)" 'BEGIN {
  printf "| its peak memory | %.0f MiB, %.2f bytes a joke | <= 14 | %.2f | %s |\n", k / 1024, k * 1024 / 12500000, k * 1024 / 12500000 / 14, m }'
