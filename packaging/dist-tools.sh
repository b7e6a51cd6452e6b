#!/usr/bin/env bash
# What `make dist` needs, checked before anything is built: every missing tool is named
# with the Debian package that has it, all in one message, and the exit status is 1.
# Usage: packaging/dist-tools.sh                  check, and name what is missing
#        packaging/dist-tools.sh --install        install what is missing (apt-get, as root)
#        packaging/dist-tools.sh --missing        the missing packages, one a line
#        packaging/dist-tools.sh --architectures  the architectures apt must add, one a line
set -euo pipefail

# command:package pairs.
tools=(
  cmake:cmake
  g++:g++
  make:make
  dpkg-buildpackage:dpkg-dev
  dh:debhelper
  file:file
  aarch64-linux-gnu-g++:g++-aarch64-linux-gnu
  arm-linux-gnueabihf-g++:g++-arm-linux-gnueabihf
  arm-linux-gnueabi-g++:g++-arm-linux-gnueabi
  x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix
  i686-w64-mingw32-g++-posix:g++-mingw-w64-i686-posix
  zip:zip
  nroff:groff-base    # GRINJOKE's manual page as text for Windows
  col:bsdextrautils
  gzip:gzip
)
# Packages without a command of their own: Debian's cross-building sets and the tests that
# the amd64 package's build runs.
packages=(crossbuild-essential-arm64 crossbuild-essential-armhf crossbuild-essential-armel libgtest-dev)
# The cross builds fetch those architectures' C and C++ libraries (dist-debian.sh), which
# apt finds once it knows the architecture.
architectures=(arm64 armhf armel)

missing=()
for pair in "${tools[@]}"; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
done
for package in "${packages[@]}"; do
  dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q ' installed$' || missing+=("$package")
done
unknown=()
for arch in "${architectures[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || unknown+=("$arch")
done
case ${1:-} in
  --missing)
    ((${#missing[@]} == 0)) || printf '%s\n' "${missing[@]}"
    exit 0
    ;;
  --architectures)
    ((${#unknown[@]} == 0)) || printf '%s\n' "${unknown[@]}"
    exit 0
    ;;
esac
((${#missing[@]} + ${#unknown[@]})) || exit 0

if [ "${1:-}" = --install ]; then
  for arch in "${unknown[@]}"; do
    echo "+ dpkg --add-architecture $arch"
    dpkg --add-architecture "$arch"
  done
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  if ((${#missing[@]})); then
    echo "+ apt-get install ${missing[*]}"
    apt-get install -y -q "${missing[@]}"
  fi
  exit 0
fi
if ((${#missing[@]})); then
  echo "make dist needs these Debian packages, which are not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
fi
if ((${#unknown[@]})); then
  echo "make dist fetches the C libraries of ${unknown[*]}, which apt knows only once told:" >&2
  printf '  sudo dpkg --add-architecture %s\n' "${unknown[@]}" >&2
  echo "  sudo apt-get update" >&2
fi
echo "(or all at once: sudo make dist-deps)" >&2
exit 1
