#!/usr/bin/env bash
# What `make dist` needs, checked before anything is built: every missing tool is named
# with the Debian package that has it, all in one message, and the exit status is 1.
# Usage: packaging/dist-tools.sh            check, and name what is missing
#        packaging/dist-tools.sh --install  apt-get install what is missing
#        packaging/dist-tools.sh --missing  print the missing ones' packages, one a line
set -euo pipefail

# command:package pairs; a path stands for a file a package installs.
tools=(
  cmake:cmake
  g++:g++
  make:make
  dpkg-deb:dpkg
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

missing=()
for pair in "${tools[@]}"; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
done
if [ "${1:-}" = --missing ]; then
  ((${#missing[@]} == 0)) || printf '%s\n' "${missing[@]}"
  exit 0
fi
((${#missing[@]})) || exit 0

if [ "${1:-}" = --install ]; then
  echo "+ apt-get install ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
  exit 0
fi
echo "make dist needs these Debian packages, which are not installed:" >&2
echo "  ${missing[*]}" >&2
echo "Install them with: sudo apt-get install ${missing[*]}   (or: sudo make dist-deps)" >&2
exit 1
