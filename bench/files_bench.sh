#!/usr/bin/env bash
# CopyFile at scale, on a 1 GiB file (warm cache), A B A B under the C driver, each a whole
# process: against `cp --preserve=timestamps` (CopyFile also syncs, so cp followed by a sync
# of the copy is shown too), and the door's unsynced copy against cp. Both replace the copy
# of the run before. RUNS sets the runs (default 5). Prints table rows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
filebench=$(realpath "$build/bench/filebench")
runs=${RUNS:-5}

dir=$(mktemp -d "${TMPDIR:-/tmp}/files-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
head -c 1073741800 /dev/zero | tr '\0' 'j' >"$dir/JOKES.DAT"
cat "$dir/JOKES.DAT" >/dev/null # warm the cache
copy="$dir/COPY.DAT"

"$drive" -r "$runs" -- -p "$filebench" copy "$dir/JOKES.DAT" "$copy" \
  -- -p cp --preserve=timestamps "$dir/JOKES.DAT" "$copy" \
  -- -p sh -c 'cp --preserve=timestamps "$1" "$2" && sync "$2"' sh "$dir/JOKES.DAT" "$copy" \
  -- -p "$filebench" doorcopy "$dir/JOKES.DAT" "$copy" >"$dir/runs"
plain_row "CopyFile, 1 GiB / cp --preserve=timestamps (not synced)" \
  "$(column_median "$dir/runs" A 2)" "$(column_median "$dir/runs" B 2)" " s"
plain_row "CopyFile, 1 GiB / cp --preserve=timestamps and sync" \
  "$(column_median "$dir/runs" A 2)" "$(column_median "$dir/runs" C 2)" " s"
plain_row "the door's copy (renamed into place, not synced) / cp --preserve=timestamps" \
  "$(column_median "$dir/runs" D 2)" "$(column_median "$dir/runs" B 2)" " s"
awk -v k="$(column_max "$dir/runs" A 5)" 'BEGIN {
  printf "| CopyFile peak memory, 1 GiB | %.2f MiB | < 4 MiB | %.2f |\n", k / 1024, k / 1024 / 4 }'
