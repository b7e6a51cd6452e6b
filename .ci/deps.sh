#!/usr/bin/env bash
# Installs what a stage uses, before it uses it, from Debian's packages: `make test` runs it
# for the tests, each CI stage script for itself, and .ci/run for every stage at once before
# they start side by side (two apt-get runs cannot share dpkg's lock). As root it installs
# with apt-get, elsewhere through sudo when that needs no password; otherwise it stops at
# once with one message that names every missing package and the command that installs them.
# Usage: .ci/deps.sh STAGE...   (tests native sanitizer pi windows fuzz tidy packages netfs,
#        or all; cephfs for tests/netfs/cephfs.sh, which no stage runs)
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
architectures=()  # the foreign architectures apt must add first
# want COMMAND PACKAGE: the package when the command is missing.
want() { command -v "$1" >/dev/null || need+=("$2"); }
# want_file PATH PACKAGE: the package when the file is missing.
want_file() { [ -e "$1" ] || need+=("$2"); }

# What `make test` needs: a compiler, CMake, and everything of tests/tools.txt, the one list
# of what the tests use.
tests() {
  want cmake cmake
  want c++ g++
  want make make
  local what package rest
  while read -r what package rest; do
    case $what in
      '' | '#'*) ;;
      /*) want_file "$what" "$package" ;;
      *) want "$what" "$package" ;;
    esac
  done <tests/tools.txt
}
# The native stages of CI: the tests, and the formatting, the README pictures and git.
native() {
  tests
  want git git
  want clang-format clang-format
  want file file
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
    dpkg --print-foreign-architectures | grep -qx i386 || architectures+=(i386)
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
  for arch in $(bash packaging/dist-tools.sh --architectures); do architectures+=("$arch"); done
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
    tests | native | sanitizer | pi | windows | fuzz | tidy | packages | netfs | cephfs) "$stage" ;;
    *) echo "deps.sh: unknown stage $stage" >&2 && exit 2 ;;
  esac
done
# An architecture to add needs apt's lists afresh, even with nothing to install.
((${#need[@]} + ${#architectures[@]})) || exit 0
((${#need[@]} == 0)) || mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)

# As root or through sudo they are installed; otherwise the one command that does it is named.
if [ "$(id -u)" -eq 0 ]; then
  as=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as=(sudo -n)
else
  # Without sudo at all, the commands are for root.
  sudo="sudo " as_root=""
  command -v sudo >/dev/null || { sudo="" && as_root=" as root"; }
  install="${sudo}apt-get update"
  ((${#need[@]} == 0)) || install+=" && ${sudo}apt-get install ${need[*]}"
  for arch in ${architectures[@]+"${architectures[@]}"}; do
    install="${sudo}dpkg --add-architecture $arch && $install"
  done
  cat >&2 <<EOF
These Debian packages are missing here: ${need[*]:-none, but apt lacks the architectures ${architectures[*]}}
Install them$as_root with
    $install
or run this as root (or where sudo asks no password), which installs them itself.
EOF
  exit 1
fi
if ! command -v apt-get >/dev/null; then
  echo "Missing here: ${need[*]} (as Debian names them), and no apt-get to install them" >&2
  exit 1
fi
# run_as COMMAND...: echoed, then run as root; its output is shown only when it fails.
log=$(mktemp "${TMPDIR:-/tmp}/grinbox-deps.XXXXXX")
trap 'rm -f "$log"' EXIT
run_as() {
  echo "+ ${as[*]+${as[*]} }$*"
  ${as[@]+"${as[@]}"} "$@" >"$log" 2>&1 || { cat "$log" >&2 && echo "failed: $*" >&2 && exit 1; }
}
for arch in ${architectures[@]+"${architectures[@]}"}; do run_as dpkg --add-architecture "$arch"; done
run_as apt-get update -q
((${#need[@]})) || exit 0
# Asking nothing, and waiting for another apt-get's lock on dpkg.
run_as env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q "${need[@]}"
