#!/usr/bin/env bash
# Builds the .deb from a build folder, unpacks it into a temporary root and runs the door
# from it on the shipped demo board, then installs and removes it with dpkg in another root.
# Usage: tests/package/check_deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $what"; else failed=$((failed + 1)); echo "FAIL $what"; fi
}

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/grinbox_*.deb | head -1)
check "package built" test -s "$deb"

dpkg -x "$deb" "$work/root"
check "door installed" test -x "$work/root/usr/bin/GRINV101"
check "editor installed" test -x "$work/root/usr/bin/GRINCONF"
check "database tool installed" test -x "$work/root/usr/bin/GRINJOKE"
check "database tool's manual page installed" test -e "$work/root/usr/share/man/man1/GRINJOKE.1" -o \
  -e "$work/root/usr/share/man/man1/GRINJOKE.1.gz"
check "demo board installed" test -s "$work/root/usr/share/grinbox/JOKES.DAT" -a \
  -s "$work/root/usr/share/grinbox/GRINSC01.RBO" -a -s "$work/root/usr/share/grinbox/GRINSC02.RBO"
check "manual pages installed" test -e "$work/root/usr/share/man/man1/GRINV101.1" -o \
  -e "$work/root/usr/share/man/man1/GRINV101.1.gz"

# A board set up from the shipped files, as a sysop would after GRINCONF.
board="$work/board"
mkdir "$board"
cp "$work/root/usr/share/grinbox/"* "$board/"
lines=$(wc -l < "$board/JOKES.DAT")
printf 'Package Test BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC02.RBO\r\n %d \r\nLOGON.RBO\r\n' \
  $((lines / 2)) > "$board/GRINV101.CFG"
out=$(cd "$board" && "$work/root/usr/bin/GRINV101" </dev/null 2>&1) && status=0 || status=$?
check "door from the package exits 0" test "$status" -eq 0
check "door from the package prints nothing without a terminal" test -z "$out"
check "output screen is the template" cmp -s "$board/LOGON.RBO" "$board/GRINSC02.RBO"
check "companion file written" grep -q "Package Test BBS" "$board/LOGON.TXT"
out=$(cd "$board" && "$work/root/usr/bin/GRINJOKE" check 2>&1) && status=0 || status=$?
check "GRINJOKE from the package checks the shipped board clean" test "$status" -eq 0

# The service's exit status: the error's number with GRINBOX_ERROR_EXIT=1, 0 without it.
empty="$work/empty"
mkdir "$empty"
(cd "$empty" && "$work/root/usr/bin/GRINV101" </dev/null >/dev/null 2>&1) && status=0 || status=$?
check "door without a settings file exits 0 for the board" test "$status" -eq 0
(cd "$empty" && GRINBOX_ERROR_EXIT=1 "$work/root/usr/bin/GRINV101" </dev/null >/dev/null 2>&1) && status=0 || status=$?
check "door without a settings file exits 1 with GRINBOX_ERROR_EXIT=1" test "$status" -eq 1
(cd "$board" && GRINBOX_ERROR_EXIT=1 "$work/root/usr/bin/GRINV101" </dev/null >/dev/null 2>&1) && status=0 || status=$?
check "door on a good board exits 0 with GRINBOX_ERROR_EXIT=1" test "$status" -eq 0
for program in GRINV101 GRINCONF GRINJOKE; do
  check "$program --version names itself" bash -c \
    "'$work/root/usr/bin/$program' --version | grep -qx '$program (GrInBoX) [0-9.]*'"
  check "$program --help starts with its usage" bash -c \
    "'$work/root/usr/bin/$program' --help </dev/null | grep -qi '^usage: $program'"
done

# Install and remove with dpkg in a root of its own.
admin="$work/dpkgroot/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg --root="$work/dpkgroot" --force-depends --force-not-root --force-script-chrootless -i "$deb" >/dev/null 2>&1
check "dpkg installs the package" test -x "$work/dpkgroot/usr/bin/GRINV101"
dpkg --root="$work/dpkgroot" --force-depends --force-not-root --force-script-chrootless -r grinbox >/dev/null 2>&1
check "dpkg removes the package" test ! -e "$work/dpkgroot/usr/bin/GRINV101"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
