#!/usr/bin/env bash
# Every package of make dist is the same, byte for byte, whoever builds the sources where
# and when: a second make dist, from a copy of the sources in a folder of another name and
# depth, started after the first has ended, with the copy's files dated years earlier and
# another umask, time zone and locale, must give the same .debs, .tar.gz and .zip as the
# first. Prints the SHA-256 of every artifact from both builds.
# Usage: tests/package/check_reproducible.sh [DISTDIR]
# DISTDIR holds the first build, made from this tree by make dist (as CI makes it before
# its other package checks); without it the first build is made here as well.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d /tmp/debian-packages-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT
jobs=${JOBS:-$(nproc)}

# copy_tree FOLDER: the source tree without its git data, build folders and packages.
copy_tree() {
  mkdir -p "$1"
  tar --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -xf - -C "$1"
}

if [ -n "${1:-}" ]; then
  first=$(cd "$1" && pwd)
else
  copy_tree "$work/first"
  (cd "$work/first" && make dist DIST="$work/first-dist" JOBS="$jobs") >"$work/first.log" 2>&1 ||
    { tail -40 "$work/first.log"; exit 1; }
  first=$work/first-dist
fi

second_tree=$work/another/much/longer/path/to/the/sources
copy_tree "$second_tree"
find "$second_tree" -exec touch -h -d '2003-04-05 06:07:08' {} +
(
  cd "$second_tree"
  umask 0002
  TZ=Pacific/Chatham LC_ALL=C.UTF-8 make dist DIST="$work/second-dist" JOBS="$jobs"
) >"$work/second.log" 2>&1 || { tail -40 "$work/second.log"; exit 1; }

# shellcheck source=tests/package/lib.sh
source tests/package/lib.sh
printf '%-40s %-64s %s\n' artifact "SHA-256 of the first build" "of the second"
for path in "$first"/*; do
  name=$(basename "$path")
  one=$(sha256sum <"$path" | cut -d' ' -f1)
  two=$(sha256sum <"$work/second-dist/$name" 2>/dev/null | cut -d' ' -f1) || two=missing
  printf '%-40s %s %s\n' "$name" "$one" "$two"
  if [ "$one" = "$two" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name differs between the two builds"
    cmp "$path" "$work/second-dist/$name" 2>&1 | head -1 || true
  fi
done
for path in "$work/second-dist"/*; do
  [ -e "$first/$(basename "$path")" ] || { failed=$((failed + 1)) && echo "FAIL only the second build made $(basename "$path")"; }
done
[ -n "$(ls "$first")" ] || { failed=$((failed + 1)) && echo "FAIL the first build made nothing"; }
finish
