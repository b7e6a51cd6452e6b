#!/usr/bin/env bash
# Checks the packages `make dist` wrote: each .deb names its own architecture, installs with
# dpkg into a root of its own (the architecture check relaxed: the Pi packages are not this
# machine's) and its door runs there on the shipped demo board, through qemu-user where the
# target is not this machine; each .tar.gz holds the same files and its door runs as well;
# the armel programs carry no ARMv6 (or later) attributes; the systemd units pass systemd-analyze.
# Usage: tests/package/check_dist.sh DISTDIR
set -euo pipefail
dist=$(cd "${1:?folder of the packages}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $what"; else failed=$((failed + 1)); echo "FAIL $what"; fi
}

# The command that runs a program of the architecture here: the CPU each target names.
emulator_for() {
  case $1 in
    amd64) echo "" ;;
    arm64) echo "qemu-aarch64-static -cpu cortex-a53" ;;
    armhf) echo "qemu-arm-static -cpu cortex-a7" ;;
    armel) echo "qemu-arm-static -cpu arm926" ;;
    *) echo "unknown" ;;
  esac
}

# door_runs ARCH PREFIX: sets up a board from PREFIX/share/grinbox as a sysop would and runs
# PREFIX/bin/GRINV101 in it without a terminal: exit 0, quiet, screen copied, companion written.
door_runs() {
  local arch=$1 prefix=$2 board out status lines
  board=$(mktemp -d "$work/board.XXXXXX")
  cp "$prefix/share/grinbox/"* "$board/"
  lines=$(wc -l <"$board/JOKES.DAT")
  printf 'Package Test BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC02.RBO\r\n %d \r\nLOGON.RBO\r\n' \
    $((lines / 2)) >"$board/GRINV101.CFG"
  # shellcheck disable=SC2046 # the emulator's words
  out=$(cd "$board" && $(emulator_for "$arch") "$prefix/bin/GRINV101" </dev/null 2>&1) && status=0 || status=$?
  [ "$status" -eq 0 ] && [ -z "$out" ] && cmp -s "$board/LOGON.RBO" "$board/GRINSC02.RBO" &&
    grep -q "Package Test BBS" "$board/LOGON.TXT" && grep -q "Pat Sysop" "$board/LOGON.TXT"
}

# editor_starts ARCH PREFIX: without a terminal the editor says it needs one, ends with status
# 1 and writes nothing: proof that it starts on the target at all.
editor_starts() {
  local arch=$1 prefix=$2 board out status
  board=$(mktemp -d "$work/editor.XXXXXX")
  # shellcheck disable=SC2046 # the emulator's words
  out=$(cd "$board" && $(emulator_for "$arch") "$prefix/bin/GRINCONF" </dev/null 2>&1) && status=0 || status=$?
  [ "$status" -eq 1 ] && [ "$out" = "GRINCONF needs an interactive terminal." ] && [ -z "$(ls -A "$board")" ]
}

# ARMv5TE in the file's build attributes: no ARMv6 (or later), no Thumb-2, no VFP.
armv5te_only() {
  local attributes
  attributes=$(readelf -A "$1")
  grep -q 'Tag_CPU_arch: v5TE$' <<<"$attributes" &&
    ! grep -q -E 'Tag_CPU_arch: v[6789]|Thumb-2|Tag_CPU_arch_profile|Tag_FP_arch' <<<"$attributes"
}

# The systemd units of an installed root, checked against the system's own units.
units_verify() {
  local root=$1 output
  mkdir -p "$root/usr/lib/systemd"
  cp -a /lib/systemd/system/. "$root/usr/lib/systemd/system/"
  mkdir -p "$root/bin" && cp -L /bin/sh "$root/bin/sh"  # the service's check before the door
  local instance
  instance=$(systemd-escape --path /srv/bbs/grinbox)
  output=$(systemd-analyze verify --man=no --root="$root" "grinbox@$instance.service" "grinbox@$instance.timer" 2>&1) || {
    echo "$output"
    return 1
  }
  [ -z "$output" ] || { echo "$output"; return 1; }
}

# The service's exposure as systemd-analyze security rates it: 2.0 at most (20 on its scale).
unit_hardened() {
  systemd-analyze security --offline=yes --threshold=20 "$1/usr/lib/systemd/system/grinbox@.service" |
    tail -1
}

# Files only, relative to the install prefix, sorted.
deb_files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sort; }
tar_files() { tar -tzf "$1" | grep -v '/$' | sed 's|^[^/]*/||' | grep -vx install.sh | sort; }

# lintian_clean DEB: lintian finds nothing (the static programs' override aside).
lintian_clean() {
  local output
  local status=0
  output=$(lintian --fail-on error,warning "$1" 2>&1) || status=$?
  output=$(grep -v 'running with root privileges' <<<"$output" || true)
  [ "$status" -eq 0 ] && [ -z "$output" ] || { echo "$output"; return 1; }
}

# preinst_refuses_armv6 DEB: the package's preinst stops on an ARMv6 processor, naming the
# armel package, and lets an ARMv7 one pass.
preinst_refuses_armv6() {
  local control fake out
  control=$(mktemp -d "$work/control.XXXXXX")
  dpkg-deb -e "$1" "$control"
  fake=$(mktemp -d "$work/uname.XXXXXX")
  printf '#!/bin/sh\necho armv6l\n' >"$fake/uname" && chmod +x "$fake/uname"
  out=$(PATH="$fake:$PATH" sh "$control/preinst" install 2>&1) && return 1
  grep -q 'armel' <<<"$out" || return 1
  printf '#!/bin/sh\necho armv7l\n' >"$fake/uname"
  PATH="$fake:$PATH" sh "$control/preinst" install
}

# tar_install_fixes_unit TARBALL: install.sh puts the files under another prefix and the
# service names the door there.
tar_install_fixes_unit() {
  local unpacked prefix
  unpacked=$(mktemp -d "$work/unpacked.XXXXXX")
  prefix=$(mktemp -d "$work/opt.XXXXXX")
  tar -xzf "$1" -C "$unpacked" --strip-components=1
  "$unpacked/install.sh" "$prefix" >/dev/null &&
    grep -qx "ExecStart=$prefix/bin/GRINV101" "$prefix/lib/systemd/system/grinbox@.service" &&
    test -x "$prefix/bin/GRINV101"
}

# tar_dates_real TARBALL: no file dated 1970.
tar_dates_real() { ! tar -tvzf "$1" | grep -q ' 1970-'; }

debs=("$dist"/grinbox_*.deb)
check "packages found" test -e "${debs[0]}"
for deb in "${debs[@]}"; do
  arch=$(basename "$deb" .deb)
  arch=${arch##*_}
  emulator=$(emulator_for "$arch")
  check "$arch: known target" test "$emulator" != unknown
  check "$arch: Architecture field is $arch" test "$(dpkg-deb -f "$deb" Architecture)" = "$arch"
  check "$arch: lintian finds nothing but the override" lintian_clean "$deb"
  [ "$arch" != armhf ] || check "armhf: refuses an ARMv6 processor, naming armel" preinst_refuses_armv6 "$deb"
  check "$arch: service runs the door from /usr/bin" \
    bash -c "dpkg-deb --fsys-tarfile '$deb' | tar -xO ./usr/lib/systemd/system/grinbox@.service | grep -qx ExecStart=/usr/bin/GRINV101"

  root="$work/root-$arch"
  admin="$root/var/lib/dpkg"
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  touch "$admin/status" "$admin/available"
  dpkg --root="$root" --force-architecture --force-depends --force-not-root --force-script-chrootless \
    -i "$deb" >/dev/null 2>&1
  check "$arch: dpkg installs the package" test -x "$root/usr/bin/GRINV101" -a -x "$root/usr/bin/GRINCONF"
  for program in "$root"/usr/bin/*; do
    check "$arch: $(basename "$program") is static" bash -c "file -L '$program' | grep -q 'statically linked'"
    [ "$arch" != armel ] || check "armel: $(basename "$program") is ARMv5TE code" armv5te_only "$program"
  done
  check "$arch: door from the package runs on the demo board" door_runs "$arch" "$root/usr"
  check "$arch: editor from the package starts" editor_starts "$arch" "$root/usr"
  check "$arch: systemd units verify" units_verify "$root"
  check "$arch: service rated 2.0 or less by systemd-analyze security" unit_hardened "$root"
  # A board's timer enabled as systemctl enable does it: removing the package disables it.
  mkdir -p "$root/etc/systemd/system/timers.target.wants"
  ln -s /usr/lib/systemd/system/grinbox@.timer \
    "$root/etc/systemd/system/timers.target.wants/grinbox@srv-bbs-grinbox.timer"
  dpkg --root="$root" --force-architecture --force-depends --force-not-root --force-script-chrootless \
    -r grinbox >/dev/null 2>&1 || true
  check "$arch: dpkg removes the package" test ! -e "$root/usr/bin/GRINV101"
  check "$arch: removal disables the boards' timers" \
    test ! -L "$root/etc/systemd/system/timers.target.wants/grinbox@srv-bbs-grinbox.timer"

  tarball=$(ls "$dist"/grinbox-*-linux-"$arch".tar.gz 2>/dev/null || true)
  check "$arch: tarball found" test -n "$tarball"
  [ -n "$tarball" ] || continue
  check "$arch: tarball holds what the package installs" \
    diff <(deb_files "$deb") <(tar_files "$tarball")
  check "$arch: tarball's files carry the release's date" tar_dates_real "$tarball"
  check "$arch: tarball's install.sh fixes the service's ExecStart" tar_install_fixes_unit "$tarball"
  mkdir "$work/tar-$arch"
  tar -xzf "$tarball" -C "$work/tar-$arch" --strip-components=1
  check "$arch: door from the tarball runs on the demo board" door_runs "$arch" "$work/tar-$arch"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
