#!/usr/bin/env bash
# The .tar.gz's install.sh and uninstall.sh under hostile prefixes, on this machine's files
# alone (tests/package/check_systemd.sh runs what they install under systemd): every file
# goes where it belongs and comes away again with the folders install.sh made, a folder that
# was there before stays, and so does a file of the sysop's; a second installation over the
# first changes nothing of that; the printed systemctl link line names the two units as
# a shell reads it; the service install.sh writes is the one cmake --install writes for the
# same prefix, and systemd-analyze reads it without complaint; a prefix with a line break
# or another control character, or a relative one, is refused before anything is copied.
# Usage: tests/package/check_install_sh.sh TARBALL BUILD_DIR
# BUILD_DIR is a configured build of the sources (cmake --install writes from it).
set -euo pipefail
tarball=$(realpath "${1:?the .tar.gz}")
build=$(realpath "${2:?a build folder}")
work=$(mktemp -d /tmp/debian-packages-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work"
unpacked=$(echo "$work"/grinbox-*)
# shellcheck source=tests/package/lib.sh
source "$(dirname "$0")/lib.sh"

# A systemctl that writes its arguments, one a line, for the printed link line to call.
mkdir "$work/fake"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/said"\n' "$work" >"$work/fake/systemctl"
chmod +x "$work/fake/systemctl"

# tree FOLDER: every path below the folder with its kind, sorted.
tree() { (cd "$1" && find . -printf '%y %p\n' | LC_ALL=C sort); }

# installs_and_goes PREFIX: install.sh puts every file of the .tar.gz under the prefix (in
# $work/prefixes), making the folders it needs, writes its link line, and uninstall.sh
# leaves $work/prefixes as it was.
installs_and_goes() {
  local prefix=$1 parent=$work/prefixes said hint before file
  before=$(tree "$parent")
  said=$(sh "$unpacked/install.sh" "$prefix") || { echo "$said" && return 1; }
  for file in $(cd "$unpacked" && find bin libexec share lib -type f); do
    cmp -s "$unpacked/$file" "$prefix/$file" || [ "$file" = lib/systemd/system/grinbox@.service ] ||
      { echo "    $file not installed" && return 1; }
  done
  [ -x "$prefix/bin/GRINV101" ] && [ -x "$prefix/libexec/grinbox/run-door" ] || return 1
  hint=$(sed -n 's/^  \(systemctl link .*\)/\1/p' <<<"$said")
  [ -n "$hint" ] && PATH="$work/fake:$PATH" sh -c "$hint" || { echo "    link line: $hint" && return 1; }
  [ "$(cat "$work/said")" = "$(printf '%s\n' link "${prefix%/}/lib/systemd/system/grinbox@.service" \
    "${prefix%/}/lib/systemd/system/grinbox@.timer")" ] || { echo "    link line: $hint" && return 1; }
  # A second installation over the first, then removal.
  sh "$unpacked/install.sh" "$prefix" >/dev/null || return 1
  sh "$unpacked/uninstall.sh" "$prefix" >/dev/null || return 1
  [ "$(tree "$parent")" = "$before" ] || { diff <(echo "$before") <(tree "$parent") | head -5 && return 1; }
}

# keeps_what_was_there PREFIX: a prefix that existed with a file of the sysop's keeps both,
# and a demo board folder the sysop added a file to stays with it.
keeps_what_was_there() {
  local prefix=$1
  mkdir -p "$prefix/share"
  echo mine >"$prefix/share/sysop-notes"
  sh "$unpacked/install.sh" "$prefix" >/dev/null || return 1
  echo mine >"$prefix/share/grinbox/MY.RBO"
  sh "$unpacked/uninstall.sh" "$prefix" >/dev/null || return 1
  [ -f "$prefix/share/sysop-notes" ] && [ -f "$prefix/share/grinbox/MY.RBO" ] &&
    [ ! -e "$prefix/bin" ] && [ ! -e "$prefix/share/grinbox/JOKES.DAT" ] && [ ! -e "$prefix/lib" ]
}

# same_unit_as_cmake PREFIX: cmake --install writes the service for the prefix as install.sh
# does, and systemd-analyze reads it without complaint.
same_unit_as_cmake() {
  local prefix=$1 stage output
  stage=$(mktemp -d "$work/stage.XXXXXX")
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null || return 1
  sh "$unpacked/install.sh" "$prefix" >/dev/null || return 1
  cmp "$stage$prefix/lib/systemd/system/grinbox@.service" "$prefix/lib/systemd/system/grinbox@.service" || return 1
  output=$(systemd-analyze verify --man=no "$prefix/lib/systemd/system/grinbox@x.service" 2>&1) &&
    [ -z "$output" ] || { echo "$output" && return 1; }
  sh "$unpacked/uninstall.sh" "$prefix" >/dev/null
}

# refused PREFIX TEXT: install.sh ends with status 2 and a message holding the text, having
# made or copied nothing.
refused() {
  local prefix=$1 before said status
  before=$(tree "$work/refused")
  said=$(cd "$work/refused" && sh "$unpacked/install.sh" "$prefix" 2>&1) && status=0 || status=$?
  [ "$status" -eq 2 ] && grep -q -F "$2" <<<"$said" && [ "$(tree "$work/refused")" = "$before" ] &&
    ! grep -q $'\e' <<<"$said"
}

mkdir "$work/prefixes"
for name in 'my grinbox' 'a&b' '100%' '%n%i%%' "it's" 'say "hi"' 'a|b' 'semi;colon' 'back\slash' \
  '\1\\' 'dollar$HOME${PATH}$(id)' '`id`' '-rf' 'star*?' ' lead and trail ' 'ünïcødé' 'new/deeper/prefix'; do
  prefix=$work/prefixes/$name
  check "install.sh and uninstall.sh under $(printf '%q' "$name")" installs_and_goes "$prefix"
  # Not where CMake itself cannot install: it takes a backslash for a folder separator and
  # trims blanks at the ends.
  case $name in
    *\\* | ' '*) ;;
    *) check "cmake --install writes install.sh's service under $(printf '%q' "$name")" same_unit_as_cmake "$prefix" ;;
  esac
done
check "install.sh under a prefix with a trailing slash installs there" installs_and_goes "$work/prefixes/slash/"
check "uninstall.sh keeps a prefix that was there and the sysop's files" keeps_what_was_there "$work/prefixes/kept"
mkdir "$work/refused"
check "a prefix with a line break is refused before anything is copied" \
  refused "$work/refused/line"$'\n'"break" "line break"
check "a prefix with a tab or a terminal control is refused before anything is copied" \
  refused "$work/refused/tab"$'\t'"and"$'\e'"[2J" "control character"
check "a relative prefix is refused before anything is copied" refused "relative/prefix" "full path"
check "uninstall.sh refuses a prefix install.sh never used" \
  bash -c "! sh '$unpacked/uninstall.sh' '$work/prefixes/never' 2>/dev/null && test ! -e '$work/prefixes/never'"

finish
