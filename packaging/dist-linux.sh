#!/usr/bin/env bash
# The Linux packages of every target into DISTDIR: a .deb and a .tar.gz each for amd64 (this
# machine) and for the Raspberry Pi targets arm64, armhf and armel (cross compilers of
# cmake/toolchains/). The .tar.gz holds exactly what the .deb installs (cmake --install into
# a staging folder), for systems without dpkg: unpack it into /usr/local.
# Usage: packaging/dist-linux.sh DISTDIR [TARGET...]   (default: amd64 arm64 armhf armel)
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

# package TARGET: builds the programs only, from a clean folder, and writes both packages.
package() {
  local target=$1 build="build-dist-$1" toolchain=()
  [ "$target" = amd64 ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$target.cmake")
  rm -rf "$build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRINBOX_TESTS=OFF -DGRINBOX_BENCH=OFF \
    -DCPACK_STRIP_FILES=ON "${toolchain[@]}" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  (cd "$build" && cpack -G DEB >/dev/null)
  local deb
  deb=$(ls "$build"/grinbox_*.deb)
  cp "$deb" "$dist/"

  local name="grinbox-$version-linux-$target"
  local stage="$build/stage/$name"
  cmake --install "$build" --prefix "$stage" --strip >/dev/null
  # Same bytes on every run: fixed owner, order and times.
  tar --owner=0 --group=0 --numeric-owner --sort=name --mtime=@0 -C "$build/stage" \
    -czf "$dist/$name.tar.gz" "$name"
  echo "$target: $(basename "$deb") (Architecture: $(dpkg-deb -f "$deb" Architecture)), $name.tar.gz"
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
