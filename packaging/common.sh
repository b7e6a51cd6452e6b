# shellcheck shell=bash
# What the dist scripts share, sourced from the top of the source tree: first what makes the
# packages' bytes depend on the sources alone. The date every file carries is the release's,
# the last entry of debian/changelog (as dpkg-buildpackage takes it), unless
# SOURCE_DATE_EPOCH names another; no build folder's name reaches a program; archives list
# their members in one order, with one owner and with modes that no umask changed.

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -STimestamp)}
export SOURCE_DATE_EPOCH
# Compiler flags: file names in the programs (debugging information, messages) start at the
# top of the sources, wherever they lie.
REPRODUCIBLE_FLAGS="-ffile-prefix-map=$PWD=."

# reproducible_tar FOLDER NAME: FOLDER/NAME as a .tar.gz on standard output.
reproducible_tar() {
  tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rwX,go=rX \
    --mtime=@"$SOURCE_DATE_EPOCH" -C "$1" -cf - "$2" | gzip -9n
}

# reproducible_zip FOLDER NAME ZIPFILE: FOLDER/NAME as a .zip, the entries in name order,
# each dated as the release in UTC (a zip keeps local times) and without the extra fields
# that carry owners and exact times.
reproducible_zip() {
  local folder=$1 name=$2 zipfile=$3
  rm -f "$zipfile"
  (
    cd "$folder" || exit 1
    chmod -R u+rwX,go=rX "$name"
    find "$name" -exec touch -h -d @"$SOURCE_DATE_EPOCH" {} +
    find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zipfile"
  )
}

# side_by_side NAME FUNCTION TARGET...: FUNCTION TARGET for every target at once, each one's
# output shown whole when it ends; fails, naming the target, when any of them failed.
side_by_side() {
  local name=$1 function=$2 logs target pids=() status=0 i=0
  shift 2
  logs=$(mktemp -d)
  for target in "$@"; do
    "$function" "$target" >"$logs/$target" 2>&1 &
    pids+=($!)
  done
  for target in "$@"; do
    wait "${pids[$i]}" || { status=1 && echo "$name: $target failed:"; }
    cat "$logs/$target"
    i=$((i + 1))
  done
  rm -rf "$logs"
  return "$status"
}
