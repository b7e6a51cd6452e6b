#!/usr/bin/env bash
# CI stage for the Raspberry Pi targets: the arm64, armhf and armel builds (the packages are
# made from these same folders afterwards) with their unit tests under qemu-user (armel as
# an ARMv5TE ARM926); the end-to-end
# scripts on arm64 and armel, through binfmt where the kernel allows it, otherwise through
# each toolchain's emulator. Prints what it runs and how long each part took.
set -euo pipefail
cd "$(dirname "$0")/.."

bash .ci/deps.sh pi

# JOBS (as for make) caps each target's parallel work: the three targets build side by side
# and, under .ci/run, beside the other stages, so each may use every core as it comes free.
jobs=${JOBS:-$(nproc)}
per_target=$jobs
# The tests under the emulator compile nothing: every core, whatever JOBS is.
test_jobs=$(nproc)
export per_target test_jobs
timings=()
started=$SECONDS
# timed LABEL COMMAND...: runs and echoes the command, and notes how long it took.
timed() {
  local label=$1 t0=$SECONDS status=0; shift
  echo "+ $*"
  "$@" || status=$?
  timings+=("$(printf '%-34s %4d s' "$label" $((SECONDS - t0)))")
  return "$status"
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

echo "== Pi builds with tests"
build() {
  local t0=$SECONDS
  # Optimised without debug information, which the packages made from these folders strip.
  cmake -S . -B "build-$1" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$1.cmake" -DGRINBOX_TESTS=ON \
    -DGRINBOX_WERROR=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null
  cmake --build "build-$1" -j "$per_target" >"build-$1/build.log" 2>&1 || { cat "build-$1/build.log"; return 1; }
  echo "-- $1: built $(cd "build-$1" && ls GRINV101 GRINCONF tests/unit_tests | tr '\n' ' ')in $((SECONDS - t0)) s"
}
export -f build
timed "build arm64, armhf, armel" parallel "build arm64" "build armhf" "build armel"

echo "== unit tests under qemu-user"
unit() {
  local t0=$SECONDS status=0
  ctest --test-dir "build-$1" -L unit -j "$test_jobs" --output-on-failure >"build-$1/unit.log" 2>&1 || status=$?
  echo "unit tests took $((SECONDS - t0)) s" >>"build-$1/unit.log"
  return "$status"
}
export -f unit
unit_status=0
timed "unit tests arm64, armhf, armel" parallel "unit arm64" "unit armhf" "unit armel" || unit_status=1
for target in arm64 armhf armel; do
  echo "-- $target: $(grep -E 'tests passed|tests failed' "build-$target/unit.log"), $(tail -1 "build-$target/unit.log")"
  grep -E '\((Failed|Timeout)\)' "build-$target/unit.log" || true
done
[ "$unit_status" -eq 0 ] || { grep -h -A30 -F '[  FAILED  ]' build-*/unit.log | head -200; exit 1; }

echo "== end-to-end scripts under qemu-user"
# Through binfmt where the kernel allows it: the programs then run by their own paths, as on
# a Pi. The handlers are registered in a private user and mount namespace (a binfmt_misc of
# its own, Linux 6.7 and later), so the machine's own handlers stay as they are. Where that
# is not possible, the scripts run the programs through the toolchain's emulator.
# e2e_scripts TARGET: every e2e script on the target's programs, side by side; logs in the
# build folder.
e2e_scripts() {
  local script status=0 pids=() logs=() i
  for script in tests/e2e/*_e2e.sh; do
    logs+=("build-$1/$(basename "$script" .sh).log")
    E2E_EMULATED=1 GRINV101="$PWD/build-$1/GRINV101" GRINCONF="$PWD/build-$1/GRINCONF" \
      GRINJOKE="$PWD/build-$1/GRINJOKE" DEMO_DIR="$PWD/demo" bash "$script" >"${logs[-1]}" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "$(basename "${logs[$i]}" .log): $(tail -1 "${logs[$i]}")"
    else
      status=1
      cat "${logs[$i]}"
    fi
  done
  return "$status"
}
# binfmt_register NAME: qemu-user-static's handler of that name (magic and mask as Debian
# ships them), opened at once (F) so it also works inside the namespace.
binfmt_register() {
  local format=/usr/share/binfmts/$1 magic mask
  magic=$(sed -n 's/^magic //p' "$format")
  mask=$(sed -n 's/^mask //p' "$format")
  printf '%s' ":$1:M::$magic:$mask:/usr/bin/$1-static:F" >/proc/sys/fs/binfmt_misc/register
}
# e2e_in_namespace TARGET HANDLER CPU: exit 3 when binfmt cannot be set up there.
e2e_in_namespace() {
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null &&
    binfmt_register "$2" 2>/dev/null &&
    "build-$1/GRINCONF" </dev/null 2>&1 | grep -q 'needs an interactive terminal' || return 3
  echo "-- $1 through binfmt ($2 as $3)"
  QEMU_CPU=$3 e2e_scripts "$1"
}
# e2e TARGET HANDLER CPU
e2e() {
  local status=0 t0=$SECONDS
  # A chroot may make no user namespace at all: then the emulator's way as well.
  if unshare --user --map-root-user --mount true 2>/dev/null; then
    unshare --user --map-root-user --mount bash -c 'e2e_in_namespace "$@"' e2e "$@" || status=$?
  else
    status=3
  fi
  if [ "$status" -eq 3 ]; then
    echo "-- $1 through the emulator of cmake/toolchains/$1.cmake"
    status=0
    ctest --test-dir "build-$1" -L e2e -j "$test_jobs" --output-on-failure || status=$?
  fi
  echo "-- $1: e2e took $((SECONDS - t0)) s"
  return "$status"
}
export -f e2e e2e_in_namespace e2e_scripts binfmt_register
timed "e2e arm64 and armel" parallel "e2e arm64 qemu-aarch64 cortex-a53 >build-arm64/e2e.log 2>&1" \
  "e2e armel qemu-arm arm926 >build-armel/e2e.log 2>&1" && e2e_status=0 || e2e_status=1
cat build-arm64/e2e.log build-armel/e2e.log
[ "$e2e_status" -eq 0 ]

echo "== Pi stage timings"
printf '%s\n' "${timings[@]}"
echo "Pi stage total: $((SECONDS - started)) s"
