#!/usr/bin/env bash
# The Linux packages of every target into DISTDIR: a .deb and a .tar.gz each for amd64 (this
# machine) and for the Raspberry Pi targets arm64, armhf and armel (cross compilers of
# cmake/toolchains/). The .tar.gz holds exactly what the .deb installs (cmake --install into
# a staging folder) and install.sh, for systems without dpkg: unpack it anywhere, then
# install.sh [PREFIX] (default /usr/local).
# Usage: packaging/dist-linux.sh DISTDIR [TARGET...]   (default: amd64 arm64 armhf armel)
# Each target builds from a clean folder of its own, build-dist-TARGET. With
# DIST_BUILDS=tested the packages come from the folders the tests ran in instead (build for
# amd64, build-TARGET for the others), as CI makes them: each target is then built once.
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$(mkdir -p "${1:?folder for the packages}" && cd "$1" && pwd)
shift
targets=("$@")
((${#targets[@]})) || targets=(amd64 arm64 armhf armel)
# The targets build side by side; each gets a share of JOBS (default: every core).
jobs=$((${JOBS:-$(nproc)} / ${#targets[@]}))
((jobs >= 1)) || jobs=1
version=$(sed -n 's/^project(GrInBoX VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# The files' date in the .tar.gz: the last commit's, so the same sources give the same bytes.
mtime=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

# build_folder TARGET: configures (a clean folder) or reuses the target's build, builds it
# and leaves the folder in $build.
build_folder() {
  local target=$1 toolchain=()
  [ "$target" = amd64 ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$target.cmake")
  if [ "${DIST_BUILDS:-}" = tested ]; then
    build=build
    [ "$target" = amd64 ] || build=build-$target
    [ -f "$build/CMakeCache.txt" ] || { echo "$target: no tested build in $build" >&2 && return 1; }
  else
    build=build-dist-$target
    rm -rf "$build"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRINBOX_TESTS=OFF -DGRINBOX_BENCH=OFF \
      "${toolchain[@]}" >/dev/null
  fi
  cmake --build "$build" -j "$jobs" >/dev/null
}

# package TARGET: writes both packages of the target.
package() {
  local target=$1 build deb
  build_folder "$target" || return 1
  (cd "$build" && rm -f grinbox_*.deb && cpack -G DEB >/dev/null)
  deb=$(ls "$build"/grinbox_*.deb)
  cp "$deb" "$dist/"

  local name="grinbox-$version-linux-$target"
  local stage="$build/stage"
  rm -rf "$stage"
  DESTDIR="$PWD/$stage" cmake --install "$build" --prefix /usr/local --strip >/dev/null
  mv "$stage/usr/local" "$stage/$name"
  cp packaging/install.sh "$stage/$name/"
  # Same bytes on every run: fixed owner, order and times.
  tar --owner=0 --group=0 --numeric-owner --sort=name --mtime=@"$mtime" -C "$stage" \
    -czf "$dist/$name.tar.gz" "$name"
  echo "$target: $(basename "$deb") (Architecture: $(dpkg-deb -f "$deb" Architecture)) from $build, $name.tar.gz"
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for target in "${targets[@]}"; do
  package "$target" >"$logs/$target" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    cat "$logs/${targets[$i]}"
  else
    failed=1
    echo "dist-linux: ${targets[$i]} failed:"
    cat "$logs/${targets[$i]}"
  fi
done
exit "$failed"
