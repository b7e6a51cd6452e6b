#!/usr/bin/env bash
# CI stage for the Windows programs: cross-builds x64 and x86 with Debian's mingw-w64
# compilers (warnings as errors, static), checks that only system DLLs are imported, runs
# the unit tests under wine (one wine process per target) and the wine end-to-end script
# (headless door runs compared with the Linux door, the editor's keys on wine's console),
# then packs each target's .zip from the same build and checks it. The two targets run side
# by side, each with a wine prefix and server of its own and its output in its own log.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
jobs=${GRINBOX_JOBS:-$(nproc)}
# Prints a command, then runs it.
run() {
  echo "+ $*"
  "$@"
}

bash .ci/deps.sh windows

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
# Wine stores a file's name on disk in the locale's character set, so a name beyond ASCII
# (a code page 437 name typed in the editor) needs a UTF-8 locale, which a bare machine or
# container may not set.
export LC_ALL=C.UTF-8

# The Linux door and GRINJOKE in build/ are the reference for the files and reports. Under
# .ci/run the native build is made beside this stage: GRINBOX_NATIVE_READY names the file
# its status goes to once it is done (0: built). Alone, this stage builds them itself.
if [ -z "${GRINBOX_NATIVE_READY:-}" ] && { [ ! -x build/GRINV101 ] || [ ! -x build/GRINJOKE ]; }; then
  run cmake -S . -B build
  run cmake --build build -j "$jobs" --target GRINV101 GRINJOKE
fi
# Waits for the native build when it is made beside this stage; false when it failed.
native_reference() {
  [ -n "${GRINBOX_NATIVE_READY:-}" ] || return 0
  while [ ! -f "$GRINBOX_NATIVE_READY" ]; do sleep 1; done
  [ "$(cat "$GRINBOX_NATIVE_READY")" = 0 ] || { echo "the native build failed: no Linux reference"; return 1; }
}

# windows_target TARGET: everything for one target, in build-win-TARGET.
windows_target() {
  local target=$1 dir=build-win-$1 objdump program dlls dll
  # A wine prefix of the target's own, made once, and one wine server kept for the target.
  export WINEPREFIX=$PWD/build-wineprefix-$target
  mkdir -p "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1 || true  # persistent: every wine start after this one is quick
  trap 'wineserver -k 2>/dev/null || true' EXIT
  echo "+ wineboot -i ($WINEPREFIX)"
  wineboot -i >/dev/null 2>&1 || true

  echo "== Windows $target: build"
  run cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-$target.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DGRINBOX_TESTS=ON -DGRINBOX_WERROR=ON >/dev/null
  run cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || { cat "$dir/build.log" && return 1; }

  echo "== Windows $target: imported DLLs"
  objdump=$([ "$target" = x64 ] && echo x86_64 || echo i686)-w64-mingw32-objdump
  for program in "$dir"/*.exe; do  # every program the build makes
    dlls=$($objdump -p "$program" | awk '/DLL Name:/ {print toupper($3)}' | sort -u | tr '\n' ' ')
    echo "$(basename "$program"): $dlls"
    for dll in $dlls; do
      case $dll in
        KERNEL32.DLL | MSVCRT.DLL | USER32.DLL | ADVAPI32.DLL | NTDLL.DLL) ;;
        *) echo "not a system DLL: $dll" && return 1 ;;
      esac
    done
  done

  echo "== Windows $target: unit tests under wine"
  run ctest --test-dir "$dir" -L unit --output-on-failure

  echo "== Windows $target: door and editor under wine"
  native_reference
  echo "+ bash tests/windows/door_wine.sh ($dir)"
  GRINV101=$PWD/$dir/GRINV101.exe GRINCONF=$PWD/$dir/GRINCONF.exe \
    GRINJOKE=$PWD/$dir/GRINJOKE.exe LINUX_GRINJOKE=$PWD/build/GRINJOKE \
    LINUX_GRINV101=$PWD/build/GRINV101 DEMO_DIR=$PWD/demo \
    bash tests/windows/door_wine.sh

  echo "== Windows $target: package"
  local packages=build-dist-check-$target
  rm -rf "$packages"
  DIST_BUILDS=tested GRINBOX_JOBS=$jobs run bash packaging/dist-windows.sh "$packages" "$target"
  local zipfile unpacked file text
  zipfile=$(ls "$packages"/grinbox-*-windows-"$target".zip)
  unpacked=$packages/$target
  unzip -q "$zipfile" -d "$unpacked"
  for file in GRINV101.EXE GRINCONF.EXE GRINJOKE.EXE GRINJOKE.TXT JOKES.DAT GRINSC01.RBO \
    GRINSC02.RBO GRINV101.CFG README-WINDOWS.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    [ -f "$unpacked/GRINBOX/$file" ] || { echo "$zipfile lacks $file" && return 1; }
  done
  # Every line of the texts ends in CR LF.
  for text in README-WINDOWS.txt GRINJOKE.TXT LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    if grep -qv $'\r$' "$unpacked/GRINBOX/$text"; then
      echo "$text has a line without CR LF" && return 1
    fi
  done
  # No file in the .zip dated before the release's sources.
  if unzip -Z -T "$zipfile" | awk '$8 ~ /^19[0-9][0-9]/ {bad = 1} END {exit !bad}'; then
    echo "$zipfile holds a file dated in the last century" && return 1
  fi
  # The packaged GRINJOKE finds the packaged board's database sound.
  (cd "$unpacked/GRINBOX" && wine GRINJOKE.EXE check </dev/null >../grinjoke.out) ||
    { echo "$target: GRINJOKE check failed" && cat "$unpacked/grinjoke.out" && return 1; }
  # The packaged door runs on the packaged demo board.
  (cd "$unpacked/GRINBOX" && wine GRINV101.EXE </dev/null >../door.out)
  cmp -s "$unpacked/GRINBOX/LOGON.RBO" demo/GRINSC01.RBO || { echo "$target: no screen" && return 1; }
  [ ! -s "$unpacked/door.out" ] || { echo "$target: the door printed an error" && return 1; }
  echo "$zipfile: complete, texts in CR LF, the door and GRINJOKE run"
}
export -f windows_target run native_reference
export jobs

logs=build-win-logs
mkdir -p "$logs"
pids=()
for target in x64 x86; do
  (set -euo pipefail; windows_target "$target") >"$logs/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in 0 1; do
  target=$([ "$i" = 0 ] && echo x64 || echo x86)
  if wait "${pids[$i]}"; then
    grep -E '^(== |[A-Z0-9]+\.exe:|.*\.zip: complete|100% tests|.*tests passed)' "$logs/$target.log" || true
  else
    status=1
    echo "== Windows $target FAILED:"
    cat "$logs/$target.log"
  fi
done
echo "== Windows stage took $(($(date +%s) - started)) s"
exit "$status"
