#!/usr/bin/env bash
# GRINJOKE check at scale, run A B A B by the C driver beside `wc -l` on the same file: a
# 1 GiB database of distinct numbered jokes (warm cache; every joke goes through the repeat
# search) with every processor, then pinned to one; its peak memory for each joke; and 300,000
# jokes made to flood the old unkeyed hash's table (bench/oldhash_flood.py) against 300,000
# of the same shape (the repeat search must stay linear). Then the import of a 100,000-record fortune file into an
# empty database. RUNS sets the runs per figure (default 5). BASE_GRINJOKE names an earlier
# build to pair the check with (four times the runs). Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
runs=${RUNS:-5}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}

dir=$(mktemp -d "${TMPDIR:-/tmp}/jokes-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

python3 - "$dir" <<'EOF_PY'
import sys
folder = sys.argv[1]
def write_jokes(path, count, joke):
    with open(path, "wb") as out:
        for start in range(0, count, 100000):
            out.write(b"".join(joke(i) for i in range(start, min(count, start + 100000))))
# 1 GiB of jokes that all differ: two CR LF lines of 48 characters each.
write_jokes(folder + "/JOKES.DAT", (1 << 30) // 100, lambda i:
            (b"Why did sysop %d cross the road? To reach node 2" % i)[:48] + b"\r\n" +
            (b"Because modem %d on the other side kept ringing." % i)[:48] + b"\r\n")
# 100,000 fortune records: Q:/A: in both orders, two-line records, titles, and some that
# do not fit (too long, several lines).
with open(folder + "/import.txt", "w", encoding="utf-8") as out:
    for i in range(100000):
        kind = i % 5
        if kind == 0:
            out.write("Q:\tWhat did caller %d say to the sysop?\nA:\tSee you on line \u2013 %d\u2026\n" % (i, i))
        elif kind == 1:
            out.write("RIDDLE #%d\nA:\tA modem named %d.\nQ:\tWho picks up at midnight?\n" % (i, i))
        elif kind == 2:
            out.write("Why is node %d so fast?\nIt skips the caf\u00e9 queue.\n" % i)
        elif kind == 3:
            out.write("Q:\tHow long can a question about node %d go on before\n\tthe door cuts it?\nA:\t%s\n" % (i, "Long. " * 20))
        else:
            out.write("Knock, knock!\n\tWho's there?\nNode %d.\n\tNode who?\nNo de problem.\n" % i)
        out.write("%\n")
EOF_PY
python3 bench/oldhash_flood.py 300000 "$dir/CRAFTED.DAT" crafted
python3 bench/oldhash_flood.py 300000 "$dir/PLAIN.DAT" plain
cat "$dir/JOKES.DAT" >/dev/null # warm the cache
jokes=$("$grinjoke" count -d "$dir/JOKES.DAT")

for on in all "$cpu"; do
  pin=() goal=0.60 how="all processors"
  [ "$on" = all ] || pin=(-a "$on") how="one processor" goal=""
  "$drive" -r "$runs" -- -p -C "$dir" "${pin[@]}" "$grinjoke" check -d JOKES.DAT \
    -- -p "${pin[@]}" wc -l "$dir/JOKES.DAT" >"$dir/runs"
  if [ -n "$goal" ]; then
    pair_row "GRINJOKE check, 1 GiB, $jokes distinct jokes, $how" "$dir/runs" A B "$goal" "$on"
    awk -v k="$(column_max "$dir/runs" A 5)" -v n="$jokes" -v m="$(machine_note)" 'BEGIN {
      printf "| GRINJOKE check peak memory, 1 GiB | %.0f MiB, %.1f bytes a joke | <= 14 | %.2f | %s |\n", k / 1024, k * 1024 / n, k * 1024 / n / 14, m }'
  else
    # No goal of its own on one processor; it is compared with the earlier build's.
    pair_row "GRINJOKE check, 1 GiB, $how" "$dir/runs" A B - "$on"
  fi
done

# With BASE_GRINJOKE=path, the same check beside an earlier build's, with every processor and
# on one: the figure that must not grow from build to build.
if [ -n "${BASE_GRINJOKE:-}" ]; then
  base=$(realpath "$BASE_GRINJOKE")
  for on in all "$cpu"; do
    pin=() how="all processors"
    [ "$on" = all ] || pin=(-a "$on") how="one processor"
    "$drive" -r "$((runs * 4))" -- -p -C "$dir" "${pin[@]}" "$grinjoke" check -d JOKES.DAT \
      -- -p -C "$dir" "${pin[@]}" "$base" check -d JOKES.DAT >"$dir/runs"
    pair_row "GRINJOKE check, 1 GiB, $how / the earlier build's" "$dir/runs" A B 1.05 "$on"
  done
fi

"$drive" -r "$runs" -- -p -C "$dir" "$grinjoke" check -d CRAFTED.DAT \
  -- -p -C "$dir" "$grinjoke" check -d PLAIN.DAT >"$dir/runs"
pair_row "GRINJOKE check, 300,000 jokes flooding the old hash's table / 300,000 of the same shape" \
  "$dir/runs" A B 1.5

rm -f "$dir/NEW.DAT"
"$drive" -r "$runs" -- -p -C "$dir" sh -c 'rm -f NEW.DAT; exec "$0" import -d NEW.DAT import.txt' \
  "$grinjoke" >"$dir/runs"
added=$(cd "$dir" && rm -f NEW.DAT && "$grinjoke" import -d NEW.DAT import.txt | tail -1)
awk -v t="$(column_median "$dir/runs" A 2)" -v a="$added" -v m="$(machine_note)" 'BEGIN {
  printf "| GRINJOKE import of 100,000 fortune records (%s; the shell that clears the database included) | %.3f s | <= 1 s | %.2f | %s |\n", a, t, t, m }'
