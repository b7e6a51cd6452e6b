#!/usr/bin/env bash
# The Debian packages of every architecture into DISTDIR, built from the source package in
# debian/ by dpkg-buildpackage: amd64 on this machine with its unit tests, arm64, armhf and
# armel with Debian's cross compilers (crossbuild-essential-*, the cross and nocheck
# profiles), side by side. Each architecture gives grinbox_VERSION_ARCH.deb and its
# debugging symbols, grinbox-dbgsym_VERSION_ARCH.deb.
# Usage: packaging/dist-debian.sh DISTDIR [ARCH...]   (default: amd64 arm64 armhf armel)
# Each architecture builds in a clean folder of its own, build-dist-deb-ARCH, from a copy of
# the sources there, since dpkg-buildpackage writes the packages beside the source folder.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=packaging/common.sh
source packaging/common.sh
dist=$(mkdir -p "${1:?folder for the packages}" && cd "$1" && pwd)
shift
arches=("$@")
((${#arches[@]})) || arches=(amd64 arm64 armhf armel)
jobs=$((${JOBS:-$(nproc)} / ${#arches[@]}))
((jobs >= 1)) || jobs=1
version=$(dpkg-parsechangelog -SVersion)
build_arch=$(dpkg --print-architecture)

# copy_sources FOLDER: the source tree without its git data, build folders and packages,
# every file dated as the release: dpkg-deb keeps an older date than that, so a checkout's
# dates would otherwise reach the package.
copy_sources() {
  mkdir -p "$1"
  tar --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -xf - -C "$1"
  find "$1" -exec touch -h -d @"$SOURCE_DATE_EPOCH" {} +
}

# host_libraries ARCH FOLDER: the architecture's C and C++ runtime packages, unpacked in
# FOLDER for dpkg-shlibdeps (debian/rules says why), one folder per package on stdout.
host_libraries() {
  local arch=$1 folder=$2 deb
  mkdir -p "$folder"
  # apt's own user fetches into the folder.
  chmod 0777 "$folder"
  (cd "$folder" && apt-get download -q "libc6:$arch" "libgcc-s1:$arch" "libstdc++6:$arch" >/dev/null)
  for deb in "$folder"/*.deb; do
    dpkg-deb -R "$deb" "${deb%%_*}"
    echo "${deb%%_*}"
  done
}

# package ARCH: builds the architecture's packages and copies them into DISTDIR.
package() {
  local arch=$1 build=build-dist-deb-$1 cross=() build_options="parallel=$jobs" libraries=()
  rm -rf "$build"
  mkdir "$build"
  cp -a "$sources/grinbox-$version" "$build/"
  if [ "$arch" != "$build_arch" ]; then
    cross=(-a "$arch" -Pcross,nocheck)
    build_options+=" nocheck"
    mapfile -t libraries < <(host_libraries "$arch" "$PWD/$build/host-libraries")
  fi
  (cd "$build/grinbox-$version" &&
    HOST_LIBRARY_PACKAGES="${libraries[*]}" DEB_BUILD_OPTIONS="$build_options" \
      dpkg-buildpackage -us -uc -b "${cross[@]}") >"$build/build.log" 2>&1 ||
    { tail -50 "$build/build.log"; return 1; }
  cp "$build/grinbox_${version}_$arch.deb" "$build/grinbox-dbgsym_${version}_$arch.deb" "$dist/"
  echo "$arch: grinbox_${version}_$arch.deb (Depends: $(dpkg-deb -f "$build/grinbox_${version}_$arch.deb" Depends))"
}

# One copy of the sources, taken before the builds start beside each other: each makes its
# folder at the top of the sources, which a copy taken meanwhile would see change.
sources=build-dist-deb-sources
rm -rf "$sources"
copy_sources "$sources/grinbox-$version"
side_by_side dist-debian package "${arches[@]}"
