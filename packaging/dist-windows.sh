#!/usr/bin/env bash
# Windows packages: for x64 and x86, a .zip with GRINV101.EXE, GRINCONF.EXE, GRINJOKE.EXE
# (every program the build makes), the demo board, README-WINDOWS.txt and GRINJOKE's
# manual page as GRINJOKE.TXT, both in CR LF.
# Usage: packaging/dist-windows.sh DISTDIR
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$(mkdir -p "${1:?usage: $0 DISTDIR}" && cd "$1" && pwd)
version=$(sed -n 's/^project(GrInBoX VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
jobs=${GRINBOX_JOBS:-$(nproc)}

for target in x64 x86; do
  build=build-dist-win-$target
  rm -rf "$build"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-$target.cmake \
    -DCMAKE_BUILD_TYPE=Release -DGRINBOX_TESTS=OFF -DGRINBOX_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  stage=$build/stage/GRINBOX
  mkdir -p "$stage"
  # Every program of the build, named as DOS named them.
  for program in "$build"/*.exe; do
    name=$(basename "$program" .exe)
    cp "$program" "$stage/${name^^}.EXE"
  done
  cp demo/* "$stage/"
  sed 's/\r*$/\r/' packaging/windows/README-WINDOWS.txt >"$stage/README-WINDOWS.txt"
  # GRINJOKE's manual page as plain text, since Windows has no man.
  MANWIDTH=80 nroff -man -Tascii man/GRINJOKE.1 | col -bx | sed 's/\r*$/\r/' >"$stage/GRINJOKE.TXT"
  zipfile=$dist/grinbox-$version-windows-$target.zip
  rm -f "$zipfile"
  (cd "$build/stage" && zip -q -X -r "$zipfile" GRINBOX)
  echo "$zipfile"
done
