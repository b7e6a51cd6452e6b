#!/usr/bin/env bash
# CI stage for the Raspberry Pi targets: every package of `make dist` checked (installed with
# the architecture check relaxed, its door run under qemu-user); the arm64, armhf and armel
# builds with their unit tests under qemu-user (armel as an ARMv6 ARM1176); the end-to-end
# scripts on arm64 and armel. The programs run through binfmt when the kernel has qemu's
# handlers registered, otherwise through each toolchain's emulator. Prints what it runs and
# how long each part took.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v arm-linux-gnueabihf-g++ >/dev/null || need+=(g++-arm-linux-gnueabihf)
command -v arm-linux-gnueabi-g++ >/dev/null || need+=(g++-arm-linux-gnueabi)
command -v qemu-aarch64-static >/dev/null || need+=(qemu-user-static)
command -v systemd-analyze >/dev/null || need+=(systemd)
command -v dpkg-deb >/dev/null || need+=(dpkg)
command -v file >/dev/null || need+=(file)
command -v tmux >/dev/null || need+=(tmux)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(libgtest-dev)
if ((${#need[@]})); then
  echo "+ apt-get install ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${need[@]}"
fi

timings=()
started=$SECONDS
# timed LABEL COMMAND...: runs and echoes the command, and notes how long it took.
timed() {
  local label=$1 t0=$SECONDS; shift
  echo "+ $*"
  "$@"
  timings+=("$(printf '%-34s %4d s' "$label" $((SECONDS - t0)))")
}

# Runs the commands side by side; fails when any of them failed, after all have ended.
parallel() {
  local pids=() status=0 cmd
  for cmd in "$@"; do
    bash -c "$cmd" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return "$status"
}

echo "== Pi packages: make dist, then each package installed and its door run"
timed "make dist (4 targets)" make dist DIST=dist
timed "package check" tests/package/check_dist.sh dist

echo "== Pi builds with tests"
build() {
  cmake -S . -B "build-$1" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$1.cmake" -DGRINBOX_BENCH=OFF >/dev/null
  cmake --build "build-$1" -j 5 >"build-$1/build.log" 2>&1 || { cat "build-$1/build.log"; return 1; }
  echo "-- $1: built $(cd "build-$1" && ls GRINV101 GRINCONF tests/unit_tests | tr '\n' ' ')"
}
export -f build
timed "build arm64, armhf, armel" parallel "build arm64" "build armhf" "build armel"

echo "== unit tests under qemu-user"
unit() { ctest --test-dir "build-$1" -L unit -j 5 --output-on-failure >"build-$1/unit.log" 2>&1; }
export -f unit
unit_status=0
timed "unit tests arm64, armhf, armel" parallel "unit arm64" "unit armhf" "unit armel" || unit_status=1
for target in arm64 armhf armel; do
  echo "-- $target: $(grep -E 'tests passed|tests failed' "build-$target/unit.log")"
  grep -E '\((Failed|Timeout)\)' "build-$target/unit.log" || true
done
[ "$unit_status" -eq 0 ] || { grep -h -A30 -F '[  FAILED  ]' build-*/unit.log | head -200; exit 1; }

echo "== end-to-end scripts under qemu-user"
# Through binfmt when the kernel runs ARM programs by itself (qemu-user-static registers
# its handlers where binfmt_misc is available), else through the toolchain's emulator.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/status" ] && [ "$(id -u)" -eq 0 ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
fi
handler_on() { grep -qx enabled "$binfmt/$1" 2>/dev/null; }
e2e() {
  local target=$1 handler=$2
  if handler_on "$handler"; then
    echo "-- $target through binfmt ($handler)"
    local script status=0
    for script in tests/e2e/*_e2e.sh; do
      GRINV101="$PWD/build-$target/GRINV101" GRINCONF="$PWD/build-$target/GRINCONF" DEMO_DIR="$PWD/demo" \
        bash "$script" >"build-$target/$(basename "$script").log" 2>&1 || status=1
      tail -1 "build-$target/$(basename "$script").log"
    done
    return "$status"
  fi
  echo "-- $target through $(sed -n 's/^exec \(.*\) [^ ]*GRINCONF.*/\1/p' "build-$target/tests/emulated/GRINCONF")"
  ctest --test-dir "build-$target" -L e2e -j 4 --output-on-failure
}
export -f e2e handler_on
export binfmt
timed "e2e arm64 and armel" parallel "e2e arm64 qemu-aarch64 >build-arm64/e2e.log 2>&1" \
  "e2e armel qemu-arm >build-armel/e2e.log 2>&1" && e2e_status=0 || e2e_status=1
cat build-arm64/e2e.log build-armel/e2e.log
[ "$e2e_status" -eq 0 ]

echo "== Pi stage timings"
printf '%s\n' "${timings[@]}"
echo "Pi stage total: $((SECONDS - started)) s"
