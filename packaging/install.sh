#!/bin/sh
# Installs what this unpacked .tar.gz holds under PREFIX (default /usr/local): the programs,
# the service's launcher, the demo board, the manual pages, the documentation and the
# systemd units, the service naming its launcher and the door by their full paths there.
# Every file it installs and every folder it makes is listed in PREFIX/lib/grinbox/installed,
# from which uninstall.sh removes them again. Nothing is copied before PREFIX is known to
# be usable.
# Usage: sudo ./install.sh [PREFIX]
set -eu
umask 022
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  printf 'install.sh: %s\n' "$1" >&2
  exit 2
}

prefix=${1:-/usr/local}
# A line break cannot be written into the unit, nor shown in a message as it is.
case $prefix in
  *[[:cntrl:]]*) fail "PREFIX holds a line break or another control character: choose another folder" ;;
  /*) ;;
  *) fail "PREFIX must be a full path, not $prefix" ;;
esac
prefix=$(printf '%s\n' "$prefix" | sed 's|//*$||')
[ -n "$prefix" ] || prefix=/

# systemd_word TEXT: TEXT as one argument of a unit's command line: in double quotes, \ and
# " escaped, % doubled (a specifier otherwise) and $ doubled (a variable otherwise).
systemd_word() {
  printf '"%s"' "$(printf '%s\n' "$1" | sed -e 's/[\\"]/\\&/g' -e 's/[%$]/&&/g')"
}

# shell_word TEXT: TEXT in single quotes for a shell.
shell_word() {
  printf "'%s'" "$(printf '%s\n' "$1" | sed "s/'/'\\\\''/g")"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The service, with this prefix's paths in its one ExecStart line (as arguments of sh, since
# systemd refuses a quote or a backslash in the command's own path).
unit=lib/systemd/system/grinbox@.service
execstart="ExecStart=/bin/sh $(systemd_word "$prefix/libexec/grinbox/run-door") $(systemd_word "$prefix/bin/GRINV101")"
while IFS= read -r line; do
  case $line in
    ExecStart=*) printf '%s\n' "$execstart" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/$unit" >"$work/unit"
[ "$(grep -c '^ExecStart=' "$work/unit")" = 1 ] || fail "$here/$unit has no single ExecStart line"

# The list of an earlier installation here is kept: its folders are still install.sh's.
manifest=$prefix/lib/grinbox/installed
[ ! -f "$manifest" ] || cp "$manifest" "$work/installed"

# make_folder PATH: makes PATH and the folders above it that are missing, and lists them.
make_folder() {
  [ ! -d "$1" ] || return 0
  make_folder "$(dirname "$1")"
  mkdir "$1"
  printf 'd %s\n' "$1" >>"$work/installed"
}

cd "$here"
{ find bin libexec share lib -type d && echo lib/grinbox; } | while IFS= read -r folder; do
  make_folder "$prefix/$folder"
done
find bin libexec share lib -type f | while IFS= read -r file; do
  rm -f "$prefix/$file"
  if [ "$file" = "$unit" ]; then cp "$work/unit" "$prefix/$file"; else cp "$file" "$prefix/$file"; fi
  printf 'f %s\n' "$prefix/$file" >>"$work/installed"
done
printf 'f %s\n' "$manifest" >>"$work/installed"
awk '!seen[$0]++' "$work/installed" >"$manifest"

printf 'Installed under %s; the service runs %s (uninstall.sh removes it).\n' "$prefix" "$prefix/bin/GRINV101"
case $prefix in
  / | /usr | /usr/local) ;;
  *)
    printf 'systemd does not look in %s; to have it do so:\n' "$prefix"
    printf '  systemctl link %s %s\n' "$(shell_word "$prefix/$unit")" "$(shell_word "$prefix/lib/systemd/system/grinbox@.timer")"
    ;;
esac
