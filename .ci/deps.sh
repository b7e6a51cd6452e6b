#!/usr/bin/env bash
# Installs what a CI stage uses, before it uses it, from Debian's packages: each stage
# script runs it for itself, and .ci/run for every stage at once before they start side by
# side (two apt-get runs cannot share dpkg's lock).
# Usage: .ci/deps.sh STAGE...   (native sanitizer pi windows fuzz tidy packages netfs, or all;
#        cephfs for tests/netfs/cephfs.sh, which no stage runs)
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
# want COMMAND PACKAGE: the package when the command is missing.
want() { command -v "$1" >/dev/null || need+=("$2"); }
# want_file PATH PACKAGE: the package when the file is missing.
want_file() { [ -e "$1" ] || need+=("$2"); }

native() {
  want cmake cmake
  want g++ g++
  want make make
  want git git
  want tmux tmux
  # The key and encoding e2e tests: GNU screen, a fake terminal in Python, a real xterm.
  want screen screen
  want python3 python3
  want xterm xterm
  want Xvfb xvfb
  want xdotool xdotool
  # The light-theme xterm check grabs the window (import, convert); the Latin-1 xterm check
  # makes its locale with localedef from the locales package's sources.
  want import imagemagick
  want_file /usr/share/i18n/charmaps/ISO-8859-1.gz locales
  want clang-format clang-format
  want file file
  # strfile, which the GRINJOKE end-to-end test gives the export to index.
  want strfile fortune-mod
  # Debian's German collection, which the setup e2e test imports (it says so when missing).
  want_file /usr/share/games/fortunes/de/elefanten fortunes-de
  # Debian's Spanish collection, whose quotations the imports e2e test must not take for jokes.
  want_file /usr/share/games/fortunes/es/informatica.fortunes fortunes-es
  # faketime sets the clock the daily pick's end-to-end test runs the programs at.
  want faketime faketime
  # setpriv runs the unit tests again as an unprivileged user.
  want setpriv util-linux
  want_file /usr/include/gtest/gtest.h libgtest-dev
  # The README pictures.
  want ansilove ansilove
}
sanitizer() {
  native
  want clang++ clang
}
fuzz() {
  want clang++ clang
  # libFuzzer's runtime comes with clang's runtime libraries.
  if [ "$(uname -m)" = x86_64 ] &&
    ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    need+=(libclang-rt-dev)
  fi
}
tidy() {
  want clang++ clang
  want clang-tidy clang-tidy
}
pi() {
  native
  want aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
  want arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
  want arm-linux-gnueabi-g++ g++-arm-linux-gnueabi
  want qemu-aarch64-static qemu-user-static
  want unshare util-linux
  want_file /usr/src/googletest/CMakeLists.txt libgtest-dev
}
windows() {
  native
  want x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  want i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix
  want_file /usr/src/googletest/googletest googletest
  want wine wine
  command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  want zip zip
  want unzip unzip
  want nroff groff-base  # GRINJOKE's manual page as text
  want col bsdextrautils
  # 32-bit programs need wine's i386 loader.
  if ! dpkg -s wine32:i386 >/dev/null 2>&1; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    need+=(wine32:i386)
  fi
}
packages() {
  native
  want dpkg-deb dpkg
  want dpkg-shlibdeps dpkg-dev
  want systemd-analyze systemd
  want lintian lintian
  want gzip gzip
  want qemu-aarch64-static qemu-user-static
  want unzip unzip
  # The installed package under systemd: a Debian root booted by systemd-nspawn.
  want debootstrap debootstrap
  want systemd-nspawn systemd-container
  want nsenter util-linux
  # make dist's own list: every cross compiler and packing tool, and the architectures
  # whose libraries its cross builds fetch.
  local package arch
  for package in $(bash packaging/dist-tools.sh --missing); do need+=("$package"); done
  for arch in $(bash packaging/dist-tools.sh --architectures); do
    dpkg --add-architecture "$arch"
    refresh=yes
  done
}

# The network file system harnesses (tests/netfs): servers and clients in namespaces of their
# own, the programs of the native build.
netfs() {
  want ip iproute2
  want nsenter util-linux
  want python3 python3
  want glusterd glusterfs-server
  want mount.glusterfs glusterfs-client
  want sshfs sshfs
  want_file /usr/sbin/sshd openssh-server
  want smbd samba
  want smbnetfs smbnetfs
}
cephfs() {
  want ip iproute2
  want nsenter util-linux
  want python3 python3
  want uuidgen uuid-runtime
  want ceph-mon ceph-mon
  want ceph-osd ceph-osd
  want ceph-mgr ceph-mgr
  want ceph-mds ceph-mds
  want ceph-fuse ceph-fuse
  want ceph ceph-common
}

stages=("$@")
[ "${stages[*]}" != all ] || stages=(native sanitizer pi windows fuzz tidy packages netfs)
for stage in "${stages[@]}"; do
  case $stage in
    native | sanitizer | pi | windows | fuzz | tidy | packages | netfs | cephfs) "$stage" ;;
    *) echo "deps.sh: unknown stage $stage" >&2 && exit 2 ;;
  esac
done
# An architecture just added needs apt's lists, even with nothing to install.
((${#need[@]})) || [ -n "${refresh:-}" ] || exit 0
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
((${#need[@]})) || exit 0
mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
echo "+ apt-get install ${need[*]}"
apt-get install -y -q "${need[@]}"
