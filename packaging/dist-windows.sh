#!/usr/bin/env bash
# Windows packages: for x64 and x86, a .zip with GRINV101.EXE, GRINCONF.EXE, GRINJOKE.EXE
# (every program the build makes), the demo board, README-WINDOWS.txt, the licence, the
# notices of the libraries linked into the programs (THIRD-PARTY-NOTICES.txt) and
# GRINJOKE's manual page as GRINJOKE.TXT, the texts in CR LF. The same sources give the
# same bytes (common.sh).
# Usage: packaging/dist-windows.sh DISTDIR [TARGET...]   (default: x64 x86)
# Each target builds from a clean folder of its own, build-dist-win-TARGET; with
# DIST_BUILDS=tested the .zip comes from the folder the tests ran in, build-win-TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=packaging/common.sh
source packaging/common.sh
dist=$(mkdir -p "${1:?usage: $0 DISTDIR [TARGET...]}" && cd "$1" && pwd)
shift
targets=("$@")
((${#targets[@]})) || targets=(x64 x86)
version=$(sed -n 's/^project(GrInBoX VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
jobs=${GRINBOX_JOBS:-${JOBS:-$(nproc)}}

for target in "${targets[@]}"; do
  if [ "${DIST_BUILDS:-}" = tested ]; then
    build=build-win-$target
    [ -f "$build/CMakeCache.txt" ] || { echo "$target: no tested build in $build" >&2 && exit 1; }
  else
    build=build-dist-win-$target
    rm -rf "$build"
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-$target.cmake \
      -DCMAKE_BUILD_TYPE=Release -DGRINBOX_STATIC=ON -DGRINBOX_TESTS=OFF -DGRINBOX_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$REPRODUCIBLE_FLAGS" >/dev/null
  fi
  cmake --build "$build" -j "$jobs" --target GRINV101 GRINCONF GRINJOKE >/dev/null
  stage=$build/stage/GRINBOX
  rm -rf "$build/stage"
  mkdir -p "$stage"
  # Every program of the build, named as DOS named them, without what only a debugger reads.
  for program in "$build"/*.exe; do
    name=$(basename "$program" .exe)
    cp "$program" "$stage/${name^^}.EXE"
    # strip writes the header afresh, dated SOURCE_DATE_EPOCH or now: 0 keeps the link's
    # zero, a program with no date.
    SOURCE_DATE_EPOCH=0 "$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")" "$stage/${name^^}.EXE"
  done
  cp demo/* "$stage/"
  sed 's/\r*$/\r/' packaging/windows/README-WINDOWS.txt >"$stage/README-WINDOWS.txt"
  sed 's/\r*$/\r/' LICENSE >"$stage/LICENSE.txt"
  bash packaging/notices.sh "$build" | sed 's/\r*$/\r/' >"$stage/THIRD-PARTY-NOTICES.txt"
  # GRINJOKE's manual page as plain text, since Windows has no man.
  MANWIDTH=80 nroff -man -Tascii man/GRINJOKE.1 | col -bx | sed 's/\r*$/\r/' >"$stage/GRINJOKE.TXT"
  zipfile=$dist/grinbox-$version-windows-$target.zip
  reproducible_zip "$build/stage" GRINBOX "$zipfile"
  echo "$zipfile"
done
