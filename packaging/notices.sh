#!/usr/bin/env bash
# The notices of the code that static programs hold besides GrInBoX's own: every library
# and start-up file the linker took in, as the programs' link maps (PROGRAM.map beside each
# program in BUILD_DIR) list them, is traced to the Debian package it came from, and each
# package's copyright file is written out whole, followed by the licences those files
# name from /usr/share/common-licenses. Fails when a file belongs to no package.
# Usage: packaging/notices.sh BUILD_DIR >NOTICES
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)

# linked_files MAP: the files from outside the build that the link took code from: the
# archives with a member included, and the objects loaded whole.
linked_files() {
  awk '
    /^Archive member included/ { members = 1; next }
    /^(Discarded input sections|Allocating common symbols|Memory Configuration)/ { members = 0 }
    members && /^\// { sub(/\(.*/, ""); print }
    /^LOAD \/.*\.o$/ { print $2 }
  ' "$1"
}

maps=("$build"/*.map)
[ -e "${maps[0]}" ] || { echo "notices.sh: no link maps in $build" >&2 && exit 1; }
declare -A packages
for file in $(for map in "${maps[@]}"; do linked_files "$map"; done | sort -u); do
  [[ $file == "$build"/* ]] && continue
  # dpkg knows the file by its plain path, or by where its links lead.
  owner=$(dpkg -S "$(realpath -s "$file")" 2>/dev/null || dpkg -S "$(realpath "$file")" 2>/dev/null) ||
    { echo "notices.sh: $file belongs to no Debian package" >&2 && exit 1; }
  owner=${owner%%: /*}
  packages[$owner]+=" $(basename "$file")"
done

names=$(printf '%s\n' "${!packages[@]}" | sort)
cat <<EOF
GrInBoX's programs here are linked statically: besides GrInBoX's own code (its licence is
in the copyright or LICENSE file beside this one) they hold parts of these packages of
Debian GNU/Linux, as the linker's maps of the programs list them:

EOF
for name in $names; do
  dpkg-query -W -f "  \${Package} \${Version}, from the source \${source:Package} \${source:Version}:\n" "$name"
  tr ' ' '\n' <<<"${packages[$name]}" | grep . | sort -u | tr '\n' ' ' | fold -s -w 76 | sed 's/^/    /;s/ *$//'
  echo
done
cat <<EOF

Their sources are Debian's: apt-get source PACKAGE=VERSION with the source names and
versions above. The copyright file of each package follows, then the licences those files
name.
EOF
# The GNU C Library's licence lets a user relink the programs with a changed library.
# shellcheck disable=SC2086 # one package a word
if dpkg-query -W -f '${source:Package}\n' $names | grep -qx glibc; then
  cat <<EOF

The GNU C Library is under the GNU Lesser General Public License, which lets you relink the
programs with a changed version of it: GrInBoX's source builds them the same way
(cmake -DCMAKE_BUILD_TYPE=Release -DGRINBOX_STATIC=ON).
EOF
fi

# Packages that share one copyright file (GCC's runtime libraries) get it once.
declare -A seen
licences=()
for name in $names; do
  copyright=/usr/share/doc/${name%:*}/copyright
  sum=$(sha256sum <"$copyright")
  [ -z "${seen[$sum]:-}" ] || continue
  seen[$sum]=1
  sharing=$(for other in $names; do
    [ "$(sha256sum </usr/share/doc/"${other%:*}"/copyright)" != "$sum" ] || printf '%s ' "${other%:*}"
  done)
  printf '\n\n==== The copyright file of %s\n\n' "${sharing% }"
  cat "$copyright"
  mapfile -t -O "${#licences[@]}" licences < <(grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' "$copyright")
done
# A licence's other names (GPL for GPL-3) are links to it: each text once.
for licence in $(for name in "${licences[@]}"; do [ ! -f "$name" ] || realpath "$name"; done | sort -u); do
  printf '\n\n==== %s\n\n' "$licence"
  cat "$licence"
done
