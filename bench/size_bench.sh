#!/usr/bin/env bash
# Figures that must not grow with the database, on 1 GiB of distinct jokes (warm cache), each
# pair run A B A B by the C driver in one run with `wc -l` of the database and with
# `fortune` picking from the same jokes through its strfile index (fortune-mod): the
# headless door's pick and the door's in a pty against fortune's, beside the same door at
# 3,000 jokes, the same door with its board folder on tmpfs, and the floors (the headless
# door's file work alone, bench/doorfloor.c, and a static program that does nothing);
# `GRINJOKE add` of one joke against a count of the database; an import of 10,000 new jokes
# against a check of it, with both peak memories; then the check of a 1 GB database holding
# 12 million repeats, and its peak memory for each joke. The database's joke index is
# written first (count --save), as a board's writers keep it, and the files are written
# back before any run, as a board's are (a fresh file's writeback would otherwise be in the
# add's sync of the database and in the door's replacement of its companion file). Beside
# the add, bench/addfloor.c makes the add's syncs and replacements alone, and
# bench/replacecost.c times the steps under both floors on their own. RUNS sets the runs
# per figure (default 21; a quarter of that, at least 3, for the repeats). Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
door=$(realpath "${GRINV101:-$build/GRINV101}")
runs=${RUNS:-21}
fortune=$(command -v fortune || echo /usr/games/fortune)
addfloor=$(realpath "$build/bench/addfloor")
doorfloor=$(realpath "$build/bench/doorfloor")
nothing=$(realpath "$build/bench/nothing")
replacecost=$(realpath "$build/bench/replacecost")

dir=$(mktemp -d "${TMPDIR:-/tmp}/size-bench.XXXXXX")
# The same board with its folder in memory (tmpfs), its database and index linked from the
# disk: what the replacement of the companion file costs on the disk shows beside it.
shm=""
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=$(mktemp -d /dev/shm/size-bench.XXXXXX)
trap 'rm -rf "$dir" ${shm:+"$shm"}' EXIT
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
sync -f "$dir"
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

if [ -n "$shm" ]; then
  cp "$dir/GRINSC01.RBO" "$dir/GRINV101.CFG" "$shm/"
  ln -s "$dir/JOKES.DAT" "$shm/JOKES.DAT"
  ln -s "$dir/JOKES.IDX" "$shm/JOKES.IDX"
else
  shm=$dir # no tmpfs: the rows below show the disk twice
fi
# A board of 3,000 jokes (no index: it is read from the start) on the same file system.
mkdir "$dir/small"
cp demo/GRINSC01.RBO "$dir/small/"
head -c 300000 "$dir/JOKES.DAT" >"$dir/small/JOKES.DAT"
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 3000 \r\nOUTPUT.RBO\r\n' >"$dir/small/GRINV101.CFG"
sync -f "$dir"

if [ "$have_fortune" = 1 ]; then
  # In the same rounds: the door at 3,000 jokes, read from the start (up to 300 KB; at 1 GiB
  # the door reads about 128 KiB at most, from its index entry on), bench/doorfloor.c there
  # (the same file work alone, as a static C program) and a program that does nothing.
  "$drive" -r "$runs" -- -p -C "$dir" "$door" "${fortune_plain[@]}" "${wc[@]}" \
    -- -p -C "$dir/small" "$door" -- -p -C "$dir/small" "$doorfloor" -- -p "$nothing" \
    -- -p -C "$shm" "$door" >"$dir/runs"
  pair_row "headless door's pick at 1 GiB (its index) / fortune's indexed pick of the same jokes" \
    "$dir/runs" A B 0.5
  pair_row "headless door at 1 GiB (its index) / the same door at 3,000 jokes" "$dir/runs" A D -
  pair_row "bench/doorfloor.c (the door's file work alone) at 3,000 jokes / fortune at 1 GiB" "$dir/runs" E B -
  pair_row "a process's floor: a static C program that does nothing / fortune at 1 GiB" "$dir/runs" F B -
  pair_row "headless door at 1 GiB, its board folder on tmpfs / fortune" "$dir/runs" G B -
  mark="Picked Joke no."
  "$drive" -r "$runs" -- -C "$dir" -u -R -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" -k x "$door" \
    -- -C "$dir" "$fortune" "$dir/jokes" "${wc[@]}" \
    -- -C "$dir/small" -u -R -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" -k x "$door" \
    -- -C "$dir" "$nothing" \
    -- -C "$shm" -u -R -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -m "$mark" -k x "$door" >"$dir/runs"
  pair_row "door in a pty at 1 GiB, key at the status screen / fortune in a pty" "$dir/runs" A B 0.5
  pair_row "door in a pty at 1 GiB / the same at 3,000 jokes" "$dir/runs" A D -
  pair_row "a process's floor in a pty: the static C program that does nothing / fortune" "$dir/runs" E B -
  pair_row "door in a pty at 1 GiB, its board folder on tmpfs / fortune in a pty" "$dir/runs" F B -
fi

# What the file system charges for the steps no door and no add can leave out, in the
# board's folder and on tmpfs: the rename of a fresh companion file over the old one (whose
# blocks are freed), over an empty one, to a free name, and one sync of an append.
mkdir -p "$dir/costs" "$shm/costs"
(cd "$dir/costs" && "$replacecost" 101 >"$dir/costs.disk")
(cd "$shm/costs" && "$replacecost" 101 >"$dir/costs.tmpfs")
for step in rename-over-data rename-over-empty rename-to-free-name fsync-of-append; do
  awk -v s="$step" -v m="$(machine_note)" -v t="$(awk -v s="$step" '$1 == s { print $2 }' "$dir/costs.tmpfs")" \
    '$1 == s { printf "| bench/replacecost.c: %s, the board'"'"'s folder / tmpfs (median of 101) | %.1f us / %.1f us | - | - | %s |\n", s, $2, t, m }' \
    "$dir/costs.disk"
done
rm -rf "$dir/costs" "$shm/costs"

# Each add appends one joke, keeping the index; the count reads the whole file. The add's
# floor (its four syncs and two replacements, on files of its own) runs in the same
# rounds, after the fortune and wc -l anchors.
"$drive" -r "$runs" -- -p -C "$dir" "$grinjoke" add "A benchmark's question?" "Its answer." \
  -- -p -C "$dir" "$grinjoke" count -d JOKES.DAT "${wc[@]}" "${fortune_plain[@]}" \
  -- -p -C "$dir" "$addfloor" >"$dir/runs"
with_anchors "GRINJOKE add of one joke to 1 GiB / GRINJOKE count of it" "$dir/runs" 0.10
pair_row "the add's floor: bench/addfloor.c (its syncs and replacements alone) / GRINJOKE count, 1 GiB" \
  "$dir/runs" E B -
pair_row "GRINJOKE add of one joke to 1 GiB / the add's floor" "$dir/runs" A E -
# What an add costs at any size: the same add to the board of 3,000 jokes.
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
sync -f "$dir"
cat "$dir/REPEATS.DAT" >/dev/null
"$drive" -r "$(((runs + 3) / 4 > 3 ? (runs + 3) / 4 : 3))" -- -p -C "$dir" "$grinjoke" check -d REPEATS.DAT \
  -- -p wc -l "$dir/REPEATS.DAT" >"$dir/runs"
awk -v t="$(column_median "$dir/runs" A 2)" -v w="$(paired_ratio "$dir/runs" A B)" -v m="$(machine_note)" 'BEGIN {
  printf "| GRINJOKE check, 1 GB holding 12,000,000 repeats (paired %.1f x wc -l) | %.2f s | <= 6 s | %.2f | %s |\n", w, t, t / 6, m }'
awk -v k="$(column_max "$dir/runs" A 5)" -v m="$(machine_note)" 'BEGIN {
  printf "| its peak memory | %.0f MiB, %.2f bytes a joke | <= 14 | %.2f | %s |\n", k / 1024, k * 1024 / 12500000, k * 1024 / 12500000 / 14, m }'
