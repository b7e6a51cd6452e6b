#!/usr/bin/env bash
# Checks the packages `make dist` wrote. Each .deb: its architecture, lintian (pedantic)
# finds no error or warning and the package overrides none, its programs are dynamically
# linked and hardened (PIE, read-only relocations bound at start-up, stack protector,
# fortified calls), its -dbgsym package is there, it installs with dpkg into a root of its
# own (the root's dpkg told of the architecture) and its programs run there on the shipped
# demo board, through qemu-user where the target is not this machine; removing it keeps the
# boards' timers enabled and purging it removes them; the armhf one refuses an ARMv6
# processor; the armel programs carry no ARMv6 (or later) attributes; the units pass
# systemd-analyze. Each .tar.gz holds what the .deb installs, static, with the notices of
# what its programs link in, and its door runs. Each .zip holds the notices, its texts in
# CR LF, its programs undated.
# Usage: tests/package/check_dist.sh DISTDIR
set -euo pipefail
dist=$(cd "${1:?folder of the packages}" && pwd)
work=$(mktemp -d /tmp/debian-packages-dist.XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/package/lib.sh
source "$(dirname "$0")/lib.sh"
SOURCE_DATE_EPOCH=$(cd "$(dirname "$0")/../.." && dpkg-parsechangelog -STimestamp)

# The command that runs a program of the architecture here: the CPU each target names, with
# the cross libraries as the root of a dynamically linked program's libraries.
emulator_for() {
  case $1 in
    amd64) echo "" ;;
    arm64) echo "qemu-aarch64-static -cpu cortex-a53 -L /usr/aarch64-linux-gnu" ;;
    armhf) echo "qemu-arm-static -cpu cortex-a7 -L /usr/arm-linux-gnueabihf" ;;
    armel) echo "qemu-arm-static -cpu arm926 -L /usr/arm-linux-gnueabi" ;;
    *) echo "unknown" ;;
  esac
}

# run ARCH PROGRAM ARG...: the program as the architecture runs it.
run() {
  local arch=$1
  shift
  # shellcheck disable=SC2046 # the emulator's words
  $(emulator_for "$arch") "$@"
}

# door_runs ARCH PREFIX: sets up a board from PREFIX/share/grinbox as a sysop would and runs
# PREFIX/bin/GRINV101 in it without a terminal: exit 0, quiet, screen copied, companion
# written; the door's exit statuses for the service (GRINBOX_ERROR_EXIT=1) and the board.
door_runs() {
  local arch=$1 prefix=$2 board empty out status lines
  board=$(mktemp -d "$work/board.XXXXXX")
  cp "$prefix/share/grinbox/"* "$board/"
  lines=$(wc -l <"$board/JOKES.DAT")
  printf 'Package Test BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC02.RBO\r\n %d \r\nLOGON.RBO\r\n' \
    $((lines / 2)) >"$board/GRINV101.CFG"
  out=$(cd "$board" && GRINBOX_ERROR_EXIT=1 run "$arch" "$prefix/bin/GRINV101" </dev/null 2>&1) && status=0 || status=$?
  [ "$status" -eq 0 ] && [ -z "$out" ] && cmp -s "$board/LOGON.RBO" "$board/GRINSC02.RBO" &&
    grep -q "Package Test BBS" "$board/LOGON.TXT" && grep -q "Pat Sysop" "$board/LOGON.TXT" || return 1
  (cd "$board" && run "$arch" "$prefix/bin/GRINJOKE" check >/dev/null 2>&1) || return 1
  empty=$(mktemp -d "$work/empty.XXXXXX")
  (cd "$empty" && run "$arch" "$prefix/bin/GRINV101" </dev/null >/dev/null 2>&1) || return 1
  (cd "$empty" && GRINBOX_ERROR_EXIT=1 run "$arch" "$prefix/bin/GRINV101" </dev/null >/dev/null 2>&1) && status=0 || status=$?
  [ "$status" -eq 1 ]
}

# programs_answer ARCH PREFIX: --version and --help of every program, the editor's refusal
# without a terminal (it writes nothing): proof that each starts on the target at all.
programs_answer() {
  local arch=$1 prefix=$2 program folder out status
  for program in GRINV101 GRINCONF GRINJOKE; do
    run "$arch" "$prefix/bin/$program" --version | grep -qx "$program (GrInBoX) [0-9.]*" || return 1
    run "$arch" "$prefix/bin/$program" --help </dev/null | grep -qi "^usage: $program" || return 1
  done
  folder=$(mktemp -d "$work/editor.XXXXXX")
  out=$(cd "$folder" && run "$arch" "$prefix/bin/GRINCONF" </dev/null 2>&1) && status=0 || status=$?
  [ "$status" -eq 1 ] && [ "$out" = "GRINCONF needs an interactive terminal." ] && [ -z "$(ls -A "$folder")" ]
}

# ARMv5TE in the file's build attributes: no ARMv6 (or later), no Thumb-2, no VFP.
armv5te_only() {
  local attributes
  attributes=$(readelf -A "$1")
  grep -q 'Tag_CPU_arch: v5TE$' <<<"$attributes" &&
    ! grep -q -E 'Tag_CPU_arch: v[6789]|Thumb-2|Tag_CPU_arch_profile|Tag_FP_arch' <<<"$attributes"
}

# hardened PROGRAM: a position-independent executable, its relocations read-only and bound
# at start-up, with the stack protector and fortified library calls, linked dynamically.
hardened() {
  local header dynamic symbols
  header=$(readelf -hlW "$1")
  dynamic=$(readelf -dW "$1")
  symbols=$(readelf --dyn-syms -W "$1")
  grep -q 'Type: *DYN' <<<"$header" && grep -q GNU_RELRO <<<"$header" &&
    grep -q 'FLAGS_1.*NOW.*PIE' <<<"$dynamic" && grep -q '(BIND_NOW)\|FLAGS.*BIND_NOW' <<<"$dynamic" &&
    grep -q 'NEEDED.*libc\.so\.6' <<<"$dynamic" &&
    grep -q ' __stack_chk_fail' <<<"$symbols" && grep -q ' __[a-z]*printf_chk' <<<"$symbols"
}

# The systemd units of an installed root, checked against the system's own units.
units_verify() {
  local root=$1 output instance
  mkdir -p "$root/usr/lib/systemd"
  cp -a /lib/systemd/system/. "$root/usr/lib/systemd/system/"
  mkdir -p "$root/bin" && cp -L /bin/sh "$root/bin/sh" # run-door's interpreter
  instance=$(systemd-escape --path /srv/bbs/grinbox)
  output=$(systemd-analyze verify --man=no --root="$root" "grinbox@$instance.service" "grinbox@$instance.timer" 2>&1) || {
    echo "$output"
    return 1
  }
  [ -z "$output" ] || { echo "$output" && return 1; }
}

# The service's exposure as systemd-analyze security rates it: 2.0 at most (20 on its scale).
unit_hardened() {
  systemd-analyze security --offline=yes --threshold=20 "$1/usr/lib/systemd/system/grinbox@.service" | tail -1
}

# lintian_clean DEB: lintian, pedantic and with the informational tags, finds no error or
# warning, and nothing is overridden; what it says is shown.
lintian_clean() {
  local output status=0
  output=$(lintian --pedantic -I --show-overrides --fail-on error,warning "$1" 2>&1) || status=$?
  output=$(grep -v 'running with root privileges' <<<"$output" || true)
  [ -z "$output" ] || sed "s|^|    lintian $(basename "$1"): |" <<<"$output"
  [ "$status" -eq 0 ] && ! grep -q '^[EWO]:' <<<"$output"
}

# preinst_refuses_armv6 DEB: the package's preinst stops on an ARMv6 processor, naming the
# armel .tar.gz, and lets an ARMv7 one pass.
preinst_refuses_armv6() {
  local control fake out
  control=$(mktemp -d "$work/control.XXXXXX")
  dpkg-deb -e "$1" "$control"
  fake=$(mktemp -d "$work/uname.XXXXXX")
  printf '#!/bin/sh\necho armv6l\n' >"$fake/uname" && chmod +x "$fake/uname"
  out=$(PATH="$fake:$PATH" sh "$control/preinst" install 2>&1) && return 1
  grep -q 'grinbox-[0-9.]*-linux-armel\.tar\.gz' <<<"$out" || return 1
  printf '#!/bin/sh\necho armv7l\n' >"$fake/uname"
  PATH="$fake:$PATH" sh "$control/preinst" install
}

# Files only, relative to the install prefix, sorted; the .deb compresses the README.
deb_files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sed 's/README\.md\.gz$/README.md/' | sort; }
tar_files() {
  tar -tzf "$1" | grep -v '/$' | sed 's|^[^/]*/||' |
    grep -vx -e install.sh -e uninstall.sh -e share/doc/grinbox/THIRD-PARTY-NOTICES | sort
}

# dpkg_in ROOT ARG...: dpkg acting on a root of its own, its libraries not installed there.
dpkg_in() { dpkg --root="$1" --force-depends --force-not-root --force-script-chrootless "${@:2}" >/dev/null 2>&1; }

# dated_release ARCHIVE-LISTING: every member carries the release's date.
tar_dated_release() {
  local day
  day=$(date -u -d @"$SOURCE_DATE_EPOCH" +%Y-%m-%d)
  ! tar --utc -tvzf "$1" | grep -v " $day " | grep -q .
}

# notices_name TEXT FILE: the notices file holds the text (a package, a licence).
notices_name() { grep -q -F "$1" "$2"; }

debs=("$dist"/grinbox_*.deb)
check "packages found" test -e "${debs[0]}"
for deb in "${debs[@]}"; do
  arch=$(basename "$deb" .deb)
  arch=${arch##*_}
  check "$arch: known target" test "$(emulator_for "$arch")" != unknown
  check "$arch: Architecture field is $arch" test "$(dpkg-deb -f "$deb" Architecture)" = "$arch"
  check "$arch: lintian finds no error or warning and nothing is overridden" lintian_clean "$deb"
  dbgsym=$dist/grinbox-dbgsym_$(dpkg-deb -f "$deb" Version)_$arch.deb
  check "$arch: debugging symbols package built" test -s "$dbgsym"
  [ ! -s "$dbgsym" ] || check "$arch: lintian finds nothing wrong with the debugging symbols" lintian_clean "$dbgsym"
  [ "$arch" != armhf ] || check "armhf: refuses an ARMv6 processor, naming the armel .tar.gz" preinst_refuses_armv6 "$deb"
  check "$arch: service runs run-door from /usr/libexec and the door from /usr/bin" \
    bash -c "dpkg-deb --fsys-tarfile '$deb' | tar -xO ./usr/lib/systemd/system/grinbox@.service |
      grep -qx 'ExecStart=/bin/sh /usr/libexec/grinbox/run-door /usr/bin/GRINV101'"

  root="$work/root-$arch"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --root="$root" --add-architecture "$arch"
  dpkg_in "$root" -i "$deb" || true
  check "$arch: dpkg installs the package" test -x "$root/usr/bin/GRINV101" -a -x "$root/usr/bin/GRINCONF"
  for program in "$root"/usr/bin/*; do
    check "$arch: $(basename "$program") is hardened and dynamically linked" hardened "$program"
    [ "$arch" != armel ] || check "armel: $(basename "$program") is ARMv5TE code" armv5te_only "$program"
  done
  check "$arch: door from the package runs on the demo board" door_runs "$arch" "$root/usr"
  check "$arch: programs from the package start" programs_answer "$arch" "$root/usr"
  check "$arch: systemd units verify" units_verify "$root"
  check "$arch: service rated 2.0 or less by systemd-analyze security" unit_hardened "$root"
  # A board's timer enabled as systemctl enable does it, and the date of its last run.
  wants=$root/etc/systemd/system/timers.target.wants
  mkdir -p "$wants" "$root/var/lib/systemd/timers"
  ln -s /usr/lib/systemd/system/grinbox@.timer "$wants/grinbox@srv-bbs-grinbox.timer"
  touch "$root/var/lib/systemd/timers/stamp-grinbox@srv-bbs-grinbox.timer"
  dpkg_in "$root" -r grinbox || true
  check "$arch: dpkg removes the package" test ! -e "$root/usr/bin/GRINV101"
  check "$arch: removal keeps the boards' timers enabled" test -L "$wants/grinbox@srv-bbs-grinbox.timer"
  dpkg_in "$root" -P grinbox || true
  check "$arch: purge disables the boards' timers" test ! -L "$wants/grinbox@srv-bbs-grinbox.timer"
  check "$arch: purge forgets the timers' last runs" \
    test ! -e "$root/var/lib/systemd/timers/stamp-grinbox@srv-bbs-grinbox.timer"

  tarball=$(ls "$dist"/grinbox-*-linux-"$arch".tar.gz 2>/dev/null || true)
  check "$arch: tarball found" test -n "$tarball"
  [ -n "$tarball" ] || continue
  check "$arch: tarball holds what the package installs" diff <(deb_files "$deb") <(tar_files "$tarball")
  check "$arch: tarball's files carry the release's date" tar_dated_release "$tarball"
  unpacked=$work/tar-$arch
  mkdir "$unpacked"
  tar -xzf "$tarball" -C "$unpacked" --strip-components=1
  for program in "$unpacked"/bin/*; do
    check "$arch: tarball's $(basename "$program") is static" bash -c "file -L '$program' | grep -q 'statically linked'"
  done
  notices=$unpacked/share/doc/grinbox/THIRD-PARTY-NOTICES
  check "$arch: tarball's notices name the C library and its licence" \
    bash -c "grep -q '^  libc6-dev' '$notices' && grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' '$notices'"
  check "$arch: tarball's notices name GCC's runtime libraries and their exception" \
    bash -c "grep -q '^  libstdc++-12-dev' '$notices' && grep -q 'GCC RUNTIME LIBRARY EXCEPTION' '$notices'"
  check "$arch: door from the tarball runs on the demo board" door_runs "$arch" "$unpacked"
done

for zipfile in "$dist"/grinbox-*-windows-*.zip; do
  target=${zipfile##*-windows-}
  target=${target%.zip}
  unpacked=$work/zip-$target
  unzip -q "$zipfile" -d "$unpacked"
  notices=$unpacked/GRINBOX/THIRD-PARTY-NOTICES.txt
  check "$target: zip holds the notices" test -s "$notices"
  check "$target: zip's notices in CR LF" bash -c "! grep -qv \$'\\r\$' '$notices'"
  check "$target: zip's notices carry winpthreads' MIT notice" \
    bash -c "grep -q 'mingw-w64-libraries/winpthreads/\*' '$notices' && grep -q 'Permission is hereby granted, free of charge' '$notices'"
  check "$target: zip's notices carry GCC's runtime library exception" notices_name 'GCC RUNTIME LIBRARY EXCEPTION' "$notices"
  check "$target: zip's entries dated as the release" \
    bash -c "! unzip -Z -T '$zipfile' | awk 'NR > 2 && \$7 ~ /^[0-9]/ && \$7 != \"$(TZ=UTC date -d @"$SOURCE_DATE_EPOCH" +%Y%m%d.%H%M%S)\"' | grep -q ."
  for program in "$unpacked"/GRINBOX/*.EXE; do
    check "$target: $(basename "$program") carries no link date" \
      bash -c "objdump -p '$program' | grep -q '^Time/Date.*1970'"
  done
done

finish
