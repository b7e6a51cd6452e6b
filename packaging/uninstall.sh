#!/bin/sh
# Removes what install.sh installed under PREFIX (default /usr/local), as its list
# PREFIX/lib/grinbox/installed names it. First every board's timer and service that runs
# from there is stopped and disabled, and the links that systemctl link made to its units
# are removed; then the files go, then the folders install.sh made, those left empty.
# Usage: sudo ./uninstall.sh [PREFIX]
set -eu

fail() {
  printf 'uninstall.sh: %s\n' "$1" >&2
  exit 2
}

# The list is there only under a prefix install.sh took: a full path without a control
# character.
prefix=${1:-/usr/local}
manifest=$prefix/lib/grinbox/installed
[ -f "$manifest" ] ||
  fail "install.sh installed nothing under that prefix: it would have listed it in PREFIX/lib/grinbox/installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$manifest" "$work/installed"

systemd=/etc/systemd/system
units=$prefix/lib/systemd/system
running=
[ ! -d /run/systemd/system ] || running=yes

# ours LINK: true when the link leads to this prefix's service or timer.
ours() {
  target=$(readlink -f "$1") || return 1
  [ "$target" = "$(readlink -f "$units/grinbox@.service")" ] ||
    [ "$target" = "$(readlink -f "$units/grinbox@.timer")" ]
}

# The boards' timers and services, stopped and disabled: the links systemctl enable made
# (in the targets' folders, and beside the units for a linked one), and those systemctl
# link made to the units themselves.
instances=
for link in "$systemd"/*.wants/grinbox@* "$systemd"/*.requires/grinbox@* "$systemd"/grinbox@*; do
  [ -L "$link" ] && ours "$link" || continue
  printf '%s\n' "$link" >>"$work/links"
  case ${link##*/} in grinbox@.service | grinbox@.timer) ;; *) instances="$instances ${link##*/}" ;; esac
done
# Unit names hold no blank (systemd-escape writes one as \x20) and no pattern.
set -f
# shellcheck disable=SC2086
[ -z "$running" ] || [ -z "$instances" ] || systemctl stop $instances || true
for instance in $instances; do
  rm -f "/var/lib/systemd/timers/stamp-$instance"
done
set +f
if [ -f "$work/links" ]; then
  while IFS= read -r link; do rm -f "$link"; done <"$work/links"
fi
[ -z "$running" ] || systemctl daemon-reload || true

# The files, then the folders, the deepest first, where nothing else is left in them.
while IFS= read -r line; do
  case $line in "f "*) rm -f "${line#f }" ;; esac
done <"$work/installed"
awk '{ lines[NR] = $0 } END { for (i = NR; i > 0; i--) print lines[i] }' "$work/installed" |
  while IFS= read -r line; do
    case $line in "d "*) rmdir "${line#d }" 2>/dev/null || true ;; esac
  done
printf 'Removed what install.sh installed under %s.\n' "$prefix"
