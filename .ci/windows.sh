#!/usr/bin/env bash
# CI stage for the Windows programs: cross-builds x64 and x86 with Debian's mingw-w64
# compilers (warnings as errors, static), checks that only system DLLs are imported, runs
# the unit tests under wine (one wine process per target) and the wine end-to-end script
# (headless door runs compared with the Linux door, the editor's keys on wine's console).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
jobs=${GRINBOX_JOBS:-$(nproc)}
# Prints a command, then runs it.
run() {
  echo "+ $*"
  "$@"
}

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
[ -d /usr/src/googletest/googletest ] || need+=(googletest)
command -v wine >/dev/null || need+=(wine)
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
command -v tmux >/dev/null || need+=(tmux)
command -v zip >/dev/null || need+=(zip)
command -v unzip >/dev/null || need+=(unzip)
command -v nroff >/dev/null || need+=(groff-base)  # GRINJOKE's manual page as text
command -v col >/dev/null || need+=(bsdextrautils)
# 32-bit programs need wine's i386 loader.
if ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  need+=(wine32:i386)
fi
if ((${#need[@]})); then
  echo "+ apt-get install ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${need[@]}"
fi

# A wine prefix of our own, made once, and one wine server kept for the whole stage.
export WINEPREFIX=${WINEPREFIX:-$(pwd)/build-wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 || true  # persistent: every wine start after this one is quick
trap 'wineserver -k 2>/dev/null || true' EXIT
echo "+ wineboot -i ($WINEPREFIX)"
wineboot -i >/dev/null 2>&1 || true

# The Linux door and GRINJOKE are the reference for the files and reports.
if [ ! -x build/GRINV101 ] || [ ! -x build/GRINJOKE ]; then
  run cmake -S . -B build -DGRINBOX_BENCH=OFF
  run cmake --build build -j "$jobs" --target GRINV101 GRINJOKE
fi

for target in x64 x86; do
  dir=build-win-$target
  echo "== Windows $target: build"
  run cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-$target.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINBOX_BENCH=OFF
  run cmake --build "$dir" -j "$jobs"

  echo "== Windows $target: imported DLLs"
  objdump=$([ $target = x64 ] && echo x86_64 || echo i686)-w64-mingw32-objdump
  for program in "$dir"/*.exe; do  # every program the build makes
    dlls=$($objdump -p "$program" | awk '/DLL Name:/ {print toupper($3)}' | sort -u | tr '\n' ' ')
    echo "$(basename "$program"): $dlls"
    for dll in $dlls; do
      case $dll in
        KERNEL32.DLL | MSVCRT.DLL | USER32.DLL | ADVAPI32.DLL | NTDLL.DLL) ;;
        *) echo "not a system DLL: $dll" && exit 1 ;;
      esac
    done
  done

  echo "== Windows $target: unit tests under wine"
  run ctest --test-dir "$dir" -L unit --output-on-failure

  echo "== Windows $target: door and editor under wine"
  echo "+ bash tests/windows/door_wine.sh ($dir)"
  GRINV101=$(pwd)/$dir/GRINV101.exe GRINCONF=$(pwd)/$dir/GRINCONF.exe \
    GRINJOKE=$(pwd)/$dir/GRINJOKE.exe LINUX_GRINJOKE=$(pwd)/build/GRINJOKE \
    LINUX_GRINV101=$(pwd)/build/GRINV101 DEMO_DIR=$(pwd)/demo \
    bash tests/windows/door_wine.sh
done

echo "== Windows packages"
rm -rf build-dist-check
GRINBOX_JOBS=$jobs run bash packaging/dist-windows.sh build-dist-check
for target in x64 x86; do
  zipfile=$(ls build-dist-check/grinbox-*-windows-$target.zip)
  unpacked=build-dist-check/$target
  unzip -q "$zipfile" -d "$unpacked"
  for file in GRINV101.EXE GRINCONF.EXE GRINJOKE.EXE GRINJOKE.TXT JOKES.DAT GRINSC01.RBO \
    GRINSC02.RBO GRINV101.CFG README-WINDOWS.txt; do
    [ -f "$unpacked/GRINBOX/$file" ] || { echo "$zipfile lacks $file" && exit 1; }
  done
  # Every line of the texts ends in CR LF.
  for text in README-WINDOWS.txt GRINJOKE.TXT; do
    if grep -qv $'\r$' "$unpacked/GRINBOX/$text"; then
      echo "$text has a line without CR LF" && exit 1
    fi
  done
  # The packaged GRINJOKE finds the packaged board's database sound.
  (cd "$unpacked/GRINBOX" && wine GRINJOKE.EXE check </dev/null >../grinjoke.out) ||
    { echo "$target: GRINJOKE check failed" && cat "$unpacked/grinjoke.out" && exit 1; }
  # The packaged door runs on the packaged demo board.
  (cd "$unpacked/GRINBOX" && wine GRINV101.EXE </dev/null >../door.out)
  cmp -s "$unpacked/GRINBOX/LOGON.RBO" demo/GRINSC01.RBO || { echo "$target: no screen" && exit 1; }
  [ ! -s "$unpacked/door.out" ] || { echo "$target: the door printed an error" && exit 1; }
  echo "$zipfile: complete, texts in CR LF, the door and GRINJOKE run"
done

echo "== Windows stage took $(($(date +%s) - started)) s"
