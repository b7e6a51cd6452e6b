#!/usr/bin/env bash
# This machine's .deb and .tar.gz under a real systemd: a Debian root of its own, made by
# debootstrap (this machine's release) and booted with systemd-nspawn, no network. There:
# the service runs the door as the board folder's owner, also in a home folder of mode
# 0700 and in folders with hostile names, and names in the journal a folder of root's or
# one its owner cannot write; an upgrade that changes the units leaves no unit needing a
# daemon-reload; removing the package keeps the boards' timers enabled and a reinstall
# runs them again; purging leaves nothing of the package (the boards are the sysop's). The .tar.gz's install.sh, under
# prefixes with blanks, quotes, &, |, %, $, ; and backslashes, gives a service that systemd
# runs, its printed systemctl link line works as printed, and uninstall.sh removes it all.
# Usage: tests/package/check_systemd.sh DISTDIR
# The root, the container and their logs are named debian-packages-*, removed at the end.
set -euo pipefail
dist=$(cd "${1:?folder of the packages}" && pwd)
arch=$(dpkg --print-architecture)
deb=$(ls "$dist"/grinbox_*_"$arch".deb)
tarball=$(ls "$dist"/grinbox-*-linux-"$arch".tar.gz)
work=$(mktemp -d /var/tmp/debian-packages-systemd.XXXXXX)
root=$work/root
machine=debian-packages-$$
# shellcheck source=tests/package/lib.sh
source "$(dirname "$0")/lib.sh"

# wait_until SECONDS COMMAND...: true once the command succeeds, false after SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

nspawn=
init=
cleanup() {
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    [ -z "$init" ] || inside systemctl poweroff >/dev/null 2>&1 || true
    wait_until 60 bash -c "! kill -0 $nspawn" || kill "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# inside COMMAND...: runs the command in the booted root, in a clean environment. Its root
# and folder are those of the container's init as well as its namespaces: where this runs
# in a chroot, the mount namespace's own root is the machine's, not the container's.
inside() {
  nsenter -t "$init" -a -r -w -- env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# The same release as this machine, from the mirror its apt uses.
. /etc/os-release
# A machine made by debootstrap has only the one-line sources.list: either form is read.
mirror=${DEBIAN_MIRROR:-$(cat /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list 2>/dev/null |
  sed -n -e 's/^URIs: *\([^ ]*\/debian\)$/\1/p' -e 's/^deb \([^ []*\/debian\) .*/\1/p' | head -1 || true)}
echo "== a $VERSION_CODENAME root with systemd from ${mirror:=http://deb.debian.org/debian}"
debootstrap --variant=minbase --include=systemd,systemd-sysv "$VERSION_CODENAME" "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; exit 1; }
mkdir -p "$root/srv/test"
cp "$deb" "$root/srv/test/grinbox.deb"
tar -xzf "$tarball" -C "$root/srv/test"
unpacked=/srv/test/$(basename "$tarball" .tar.gz)

# The upgrade: the same package with changed units (another schedule, another description)
# and a higher version.
upgrade=$work/upgrade
dpkg-deb -R "$deb" "$upgrade"
sed -i 's|^OnCalendar=.*|OnCalendar=*:0/10|' "$upgrade/usr/lib/systemd/system/grinbox@.timer"
sed -i 's|^Description=.*|& (upgraded)|' "$upgrade/usr/lib/systemd/system/grinbox@.service"
sed -i 's|^Version: .*|&+1|' "$upgrade/DEBIAN/control"
(cd "$upgrade" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
dpkg-deb --root-owner-group -b "$upgrade" "$root/srv/test/grinbox-upgrade.deb" >/dev/null

echo "== booting it"
systemd-nspawn -q -D "$root" -M "$machine" --register=no --keep-unit --private-network \
  --boot --pipe </dev/null >"$work/boot.log" 2>&1 &
nspawn=$!
booted() {
  init=$(pgrep -P "$nspawn" -x systemd | head -1)
  [ -n "$init" ] && inside systemctl is-system-running | grep -qE '^(running|degraded)$'
}
wait_until 120 booted || {
  echo "the root did not boot within 120 s: ${init:+its systemd says $(inside systemctl is-system-running 2>&1)}${init:-no systemd started in it}"
  cat "$work/boot.log"
  exit 1
}
inside systemctl --failed --no-legend --plain

# board FOLDER OWNER MODE: a board folder set up from the installed demo board (or the
# unpacked tarball's), given to OWNER (user:group) with MODE. The folder is data here too.
board() {
  inside sh -c 'mkdir -p "$1" && cp "$4"/share/grinbox/* "$1"/ &&
    printf "Systemd BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO\r\n 10 \r\nLOGON.RBO\r\n" >"$1/GRINV101.CFG" &&
    chown -R "$2" "$1" && chmod "$3" "$1"' sh "$1" "$2" "$3" "${4:-/usr}"
}
# instance FOLDER: the folder's unit instance name.
instance() { inside systemd-escape --path "$1"; }
# door_ran FOLDER USER: the service in the folder succeeded and the door wrote its companion
# file there as the user.
door_ran() {
  local unit
  unit=grinbox@$(instance "$1").service
  inside rm -f "$1/LOGON.TXT"
  inside systemctl start "$unit" &&
    [ "$(inside systemctl show -p Result --value "$unit")" = success ] &&
    [ "$(inside stat -c %U "$1/LOGON.TXT")" = "$2" ]
}
# door_refused FOLDER TEXT: the service in the folder failed, the journal saying so.
door_refused() {
  local unit
  unit=grinbox@$(instance "$1").service
  ! inside systemctl start "$unit" 2>/dev/null &&
    inside journalctl -u "$unit" -o cat --no-pager | grep -q -F "$2"
}
property() { inside systemctl show -p "$1" --value "$2"; }
timer_kept() { [ "$(property ActiveState "$1")" = active ] && inside systemctl -q is-enabled "$1"; }

echo "== the package"
inside useradd -m -s /bin/sh bbs
check "the package installs" inside dpkg -i /srv/test/grinbox.deb
board /srv/bbs/grinbox bbs:bbs 0755
check "the service runs the door as the board folder's owner" door_ran /srv/bbs/grinbox bbs
check "systemd rates the service's exposure 2.0 or less" \
  inside systemd-analyze security --threshold=20 "grinbox@$(instance /srv/bbs/grinbox).service"
board /home/bbs/board bbs:bbs 0755
inside chmod 0700 /home/bbs
check "the door runs in a board folder inside a home folder of mode 0700" door_ran /home/bbs/board bbs
board /srv/rootboard root:root 0755
check "a board folder of root's is refused, the journal says why" door_refused /srv/rootboard "belongs to root"
board /srv/bbs/readonly bbs:bbs 0555
check "a board folder its owner cannot write is named in the journal with the owner" \
  door_refused /srv/bbs/readonly "user bbs cannot write in /srv/bbs/readonly"
for name in '$(touch /INJECTED) "quoted" %i %f' $'line\nbreak' 'back\slash;a&b|c'; do
  board "/srv/bbs/$name" bbs:bbs 0755
  check "the door runs in a board folder named $(printf '%q' "$name")" door_ran "/srv/bbs/$name" bbs
done
check "no folder name ran as a command" inside test ! -e /INJECTED
inside mkdir -p /etc/systemd/system/grinbox@.service.d
printf '[Service]\nUser=bbs\n' | inside tee /etc/systemd/system/grinbox@.service.d/user.conf >/dev/null
inside systemctl daemon-reload
check "a drop-in naming the board's user still runs the door as that user" door_ran /srv/bbs/grinbox bbs
inside rm -r /etc/systemd/system/grinbox@.service.d
inside systemctl daemon-reload

timer=grinbox@$(instance /srv/bbs/grinbox).timer
service=grinbox@$(instance /srv/bbs/grinbox).service
inside systemctl enable --now "$timer" 2>/dev/null
check "the board's timer runs" timer_kept "$timer"
ran_out() { [ "$(property ActiveState "$service")" != activating ]; }
wait_until 30 ran_out
# The probe sees a unit changed on disk until systemd reads it again.
inside sed -i 's|^AccuracySec=.*|AccuracySec=2min|' /usr/lib/systemd/system/grinbox@.timer
check "a unit changed on disk needs a daemon-reload (the probe works)" test "$(property NeedDaemonReload "$timer")" = yes
inside systemctl daemon-reload
check "the upgrade that changes the units installs" inside dpkg -i /srv/test/grinbox-upgrade.deb
check "after the upgrade the timer needs no daemon-reload" test "$(property NeedDaemonReload "$timer")" = no
check "after the upgrade the service needs no daemon-reload" test "$(property NeedDaemonReload "$service")" = no
new_schedule() { property TimersCalendar "$timer" | grep -q -F '*:00/10:00'; }
check "after the upgrade the timer keeps the new schedule" new_schedule
check "after the upgrade the timer runs" timer_kept "$timer"
inside touch /var/lib/systemd/timers/"stamp-$timer"
check "the package is removed" inside dpkg -r grinbox
check "removal stops the board's timer" test "$(property ActiveState "$timer")" = inactive
check "removal keeps the board's timer enabled" inside test -L "/etc/systemd/system/timers.target.wants/$timer"
check "the package installs again" inside dpkg -i /srv/test/grinbox-upgrade.deb
check "after the reinstallation the board's timer is enabled and runs" timer_kept "$timer"
check "the package is purged" inside dpkg -P grinbox
check "purging disables the board's timer" inside test ! -e "/etc/systemd/system/timers.target.wants/$timer"
check "purging forgets when the timer ran" inside test ! -e "/var/lib/systemd/timers/stamp-$timer"
left=$(inside find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /srv -o -path /home \) -prune -o \
  \( -iname '*grinbox*' -o -name 'GRIN*' \) -print)
check "purging leaves nothing of the package" test -z "$left"
[ -z "$left" ] || echo "$left"
check "dpkg knows the package no more" bash -c "! nsenter -t $init -a -r -w dpkg-query -W grinbox 2>/dev/null"

echo "== the .tar.gz"
# install_runs PREFIX: install.sh under the prefix; the printed systemctl link line, run as
# printed; the service's command line as systemd read it; the door run; the board's timer
# enabled; then uninstall.sh takes everything away.
install_runs() {
  local prefix=$1 said hint execstart unit=grinbox@$(instance /srv/bbs/grinbox)
  said=$(inside sh "$unpacked/install.sh" "$prefix") || { echo "$said" && return 1; }
  hint=$(sed -n 's/^  \(systemctl link .*\)/\1/p' <<<"$said")
  case $prefix in
    /usr/local) [ -z "$hint" ] || { echo "    a link line for /usr/local: $hint" && return 1; } ;;
    *) inside sh -c "$hint" >/dev/null 2>&1 || { echo "    the link line failed: $hint" && return 1; } ;;
  esac
  inside systemctl daemon-reload
  # systemd shows the arguments as it keeps them, a $ still doubled until the run.
  execstart=$(property ExecStart "$unit.service")
  [[ $execstart == *"argv[]=/bin/sh ${prefix//\$/\$\$}/libexec/grinbox/run-door ${prefix//\$/\$\$}/bin/GRINV101 ;"* ]] ||
    { echo "    ExecStart: $execstart" && return 1; }
  door_ran /srv/bbs/grinbox bbs ||
    { echo "    the door did not run:" && inside journalctl -u "$unit.service" -n 5 -o cat --no-pager && return 1; }
  inside systemctl enable --now "$unit.timer" >/dev/null 2>&1 && timer_kept "$unit.timer" ||
    { echo "    the timer does not run" && return 1; }
  inside sh "$unpacked/uninstall.sh" "$prefix" >/dev/null || { echo "    uninstall.sh failed" && return 1; }
  [ "$(property ActiveState "$unit.timer")" = inactive ] || { echo "    the timer still runs" && return 1; }
  ! inside systemctl cat "$unit.service" >/dev/null 2>&1 || { echo "    systemd still has the service" && return 1; }
  inside sh -c '! ls -d /etc/systemd/system/grinbox@* /etc/systemd/system/*.wants/grinbox@*' >/dev/null 2>&1 ||
    { echo "    links are left" && return 1; }
  inside test ! -e "$prefix/bin/GRINV101" || { echo "    files are left" && return 1; }
}
inside mkdir -p /opt/hostile
for prefix in '/usr/local' '/opt/hostile/my grinbox' '/opt/hostile/a&b|c;d' '/opt/hostile/100%' \
  "/opt/hostile/it's" '/opt/hostile/say "hi"' '/opt/hostile/back\slash\1' '/opt/hostile/dollar$HOME${PATH}' \
  '/opt/hostile/new/deeper/prefix'; do
  check "install.sh and uninstall.sh under $prefix" install_runs "$prefix"
  # What a failed case left would fail the next.
  inside sh -c 'rm -f /etc/systemd/system/grinbox@* /etc/systemd/system/*.wants/grinbox@*'
  inside systemctl daemon-reload
done
left=$(inside find /opt/hostile -mindepth 1)
check "uninstall.sh leaves no folder install.sh made" test -z "$left"
[ -z "$left" ] || echo "$left"
check "uninstall.sh leaves /usr/local as it was" inside test ! -e /usr/local/lib/grinbox -a ! -e /usr/local/libexec/grinbox

finish
