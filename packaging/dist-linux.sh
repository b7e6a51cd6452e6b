#!/usr/bin/env bash
# The Linux .tar.gz of every target into DISTDIR, for a sysop with no distribution behind
# the programs: amd64 (this machine) and the Raspberry Pi targets arm64, armhf and armel
# (cross compilers of cmake/toolchains/), the programs static, so each runs on any Linux of
# its processor. A .tar.gz holds what the .deb installs (cmake --install into a staging
# folder), the notices of the libraries linked into the programs, install.sh and
# uninstall.sh: unpack it anywhere, then install.sh [PREFIX] (default /usr/local).
# Usage: packaging/dist-linux.sh DISTDIR [TARGET...]   (default: amd64 arm64 armhf armel)
# Each target builds from a clean folder of its own, build-dist-TARGET; the same sources
# give the same bytes (common.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=packaging/common.sh
source packaging/common.sh
dist=$(mkdir -p "${1:?folder for the packages}" && cd "$1" && pwd)
shift
targets=("$@")
((${#targets[@]})) || targets=(amd64 arm64 armhf armel)
# The targets build side by side; each gets a share of JOBS (default: every core).
jobs=$((${JOBS:-$(nproc)} / ${#targets[@]}))
((jobs >= 1)) || jobs=1
version=$(sed -n 's/^project(GrInBoX VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# package TARGET: builds the target's programs and writes its .tar.gz.
package() {
  local target=$1 build=build-dist-$1 toolchain=()
  [ "$target" = amd64 ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$target.cmake")
  rm -rf "$build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRINBOX_STATIC=ON -DGRINBOX_TESTS=OFF \
    -DGRINBOX_BENCH=OFF -DCMAKE_CXX_FLAGS="$REPRODUCIBLE_FLAGS" "${toolchain[@]}" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null

  local name="grinbox-$version-linux-$target"
  local stage="$build/stage"
  DESTDIR="$PWD/$stage" cmake --install "$build" --prefix /usr/local --strip >/dev/null
  mv "$stage/usr/local" "$stage/$name"
  rmdir "$stage/usr"
  bash packaging/notices.sh "$build" >"$stage/$name/share/doc/grinbox/THIRD-PARTY-NOTICES"
  cp packaging/install.sh packaging/uninstall.sh "$stage/$name/"
  reproducible_tar "$stage" "$name" >"$dist/$name.tar.gz"
  echo "$target: $name.tar.gz ($(file -b "$build/GRINV101" | cut -d, -f1-2))"
}

side_by_side dist-linux package "${targets[@]}"
