#!/usr/bin/env bash
# GRINJOKE at scale, side by side with `wc -l` in the same run: check and count of a 1 GiB
# database of distinct jokes (warm cache; every joke goes through the repeat search), and
# the import of a 100,000-record fortune file into an empty database. Prints table rows.
# RUNS sets the runs per figure (default 5); the files are made under TMPDIR and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
grinjoke=$(realpath "${GRINJOKE:-$build/GRINJOKE}")
runs=${RUNS:-5}

dir=$(mktemp -d "${TMPDIR:-/tmp}/jokes-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

python3 - "$dir" <<'EOF_PY'
import sys
folder = sys.argv[1]
# 1 GiB of jokes that all differ: two CR LF lines of about 40 characters each.
with open(folder + "/JOKES.DAT", "wb") as out:
    size, i, block = 0, 0, []
    while size < 1 << 30:
        joke = b"Why did sysop %09d cross the road?\r\nTo reboot the other side, %09d.\r\n" % (i, i)
        block.append(joke)
        size += len(joke)
        i += 1
        if len(block) == 100000:
            out.write(b"".join(block))
            block = []
    out.write(b"".join(block))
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
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nNOTHING\r\n 0 \r\nOUTPUT\r\n' >"$dir/GRINV101.CFG"
cat "$dir/JOKES.DAT" >/dev/null # warm the cache

# seconds COMMAND...: the wall-clock seconds of one run (output discarded).
seconds() {
  /usr/bin/time -f %e -o "$dir/time" "$@" >/dev/null 2>&1 || true
  tail -1 "$dir/time"
}
# cpu COMMAND...: the processor seconds (user + system) of one run: what a busy machine
# does not change much, beside the wall-clock figures it does.
cpu() {
  /usr/bin/time -f "%U %S" -o "$dir/time" "$@" >/dev/null 2>&1 || true
  tail -1 "$dir/time" | awk '{ print $1 + $2 }'
}
# peak KIB COMMAND...: the peak memory of one run.
peak() {
  /usr/bin/time -f %M -o "$dir/time" "$@" >/dev/null 2>&1 || true
  tail -1 "$dir/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wc_t=() check_t=() count_t=() import_t=()
for ((i = 0; i < runs; i++)); do
  wc_t+=("$(seconds wc -l "$dir/JOKES.DAT")")
  check_t+=("$(cd "$dir" && seconds "$grinjoke" check)")
  count_t+=("$(cd "$dir" && seconds "$grinjoke" count)")
  rm -f "$dir/NEW.DAT"
  import_t+=("$(cd "$dir" && seconds "$grinjoke" import -d NEW.DAT import.txt)")
done
check_kib=$(cd "$dir" && peak "$grinjoke" check)
check_cpu=$(cd "$dir" && cpu "$grinjoke" check)
wc_cpu=$(cpu wc -l "$dir/JOKES.DAT")
load=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo "?")
added=$(cd "$dir" && rm -f NEW.DAT && "$grinjoke" import -d NEW.DAT import.txt | tail -1)

wc_m=$(printf '%s\n' "${wc_t[@]}" | median)
check_m=$(printf '%s\n' "${check_t[@]}" | median)
count_m=$(printf '%s\n' "${count_t[@]}" | median)
import_m=$(printf '%s\n' "${import_t[@]}" | median)
jokes=$(cd "$dir" && "$grinjoke" count)

echo "| figure | measured | anchor | target |"
awk -v c="$check_m" -v w="$wc_m" -v n="$jokes" -v r="$runs" 'BEGIN {
  printf "| GRINJOKE check of 1 GiB, %d distinct jokes / wc -l (medians of %d) | %.3f s / %.3f s = %.2f | wc -l | <= 1.5 |\n", n, r, c, w, c / w }'
awk -v c="$count_m" -v w="$wc_m" -v r="$runs" 'BEGIN {
  printf "| GRINJOKE count of 1 GiB / wc -l (medians of %d) | %.3f s / %.3f s = %.2f | wc -l | <= 1.5 |\n", r, c, w, c / w }'
awk -v c="$check_cpu" -v w="$wc_cpu" -v l="$load" -v p="$(nproc)" 'BEGIN {
  printf "| processor time of check / wc -l (check runs on all %d processors; load average %s) | %.2f s / %.2f s | - | - |\n", p, l, c, w }'
awk -v k="$check_kib" -v n="$jokes" 'BEGIN {
  printf "| GRINJOKE check peak memory, 1 GiB | %.0f MiB (%.1f bytes per joke) | - | - |\n", k / 1024, k * 1024 / n }'
awk -v t="$import_m" -v a="$added" -v r="$runs" 'BEGIN {
  printf "| GRINJOKE import of 100,000 fortune records (median of %d; %s) | %.3f s | 1 s | < 1 s |\n", r, a, t }'
