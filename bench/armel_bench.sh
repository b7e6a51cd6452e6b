#!/usr/bin/env bash
# The armel programs as they are built now (ARMv5TE, soft float: Debian armel's baseline)
# against the same sources built for ARMv6 with VFP (the Raspberry Pi 1's instruction set),
# both under qemu-user as an ARM1176, the Pi 1's core, which runs either: the headless door
# on the demo board, and GRINJOKE check of 200,000 jokes (the line scan the door's pick
# shares). Every pair runs A B A B under the C driver; RUNS sets the runs (default 41).
# Needs the armel cross compiler and qemu-user-static. Prints table rows.
# Under the emulator the figures are the emulator's cost of each instruction set (ARMv5TE
# has no atomic instructions: the kernel's helpers stand in, which qemu emulates slowly), not
# a measurement of a real ARM1176.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${RUNS:-41}
jobs=${JOBS:-4}
qemu="qemu-arm-static -cpu arm1176"

# build FOLDER [CMAKE ARGS...]: GRINV101 and GRINJOKE for armel, as released.
build_armel() {
  local folder=$1
  shift
  cmake --no-warn-unused-cli -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armel.cmake \
    -DCMAKE_BUILD_TYPE=Release -DGRINBOX_TESTS=OFF -DGRINBOX_BENCH=OFF "$@" >/dev/null
  cmake --build "$folder" -j "$jobs" --target GRINV101 GRINJOKE >/dev/null
}
build_armel build-bench-armv5te
armv6="-march=armv6 -mfpu=vfp -mfloat-abi=softfp -marm"
build_armel build-bench-armv6 -DCMAKE_CXX_FLAGS="$armv6"
v5=$(realpath build-bench-armv5te)
v6=$(realpath build-bench-armv6)
readelf -A "$v6/GRINV101" | grep -q 'Tag_CPU_arch: v6$' || { echo "the ARMv6 build is not ARMv6" >&2 && exit 1; }
# The figures below are only worth something when both builds do the work.
for build in "$v5" "$v6"; do
  $qemu "$build/GRINJOKE" check -d demo/JOKES.DAT >/dev/null || { echo "$build: GRINJOKE fails" >&2 && exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp demo/* "$dir/"
lines=$(wc -l <"$dir/JOKES.DAT")
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n %d \r\nLOGON.RBO\r\n' \
  $((lines / 2)) >"$dir/GRINV101.CFG"
big=$dir/big
mkdir "$big"
python3 - "$big/JOKES.DAT" <<'PY'
import sys
with open(sys.argv[1], "wb") as db:
    for k in range(200000):
        db.write(b"Why did joke %d cross the road?\r\nTo reach joke %d.\r\n" % (k, k + 1))
PY

# shellcheck disable=SC2086 # the emulator's words
"$drive" -r "$runs" -- -p -C "$dir" $qemu "$v5/GRINV101" -- -p -C "$dir" $qemu "$v6/GRINV101" \
  >"$dir/door"
pair_row "armel door, ARMv5TE / ARMv6 build (qemu ARM1176, demo board)" "$dir/door" A B 1.10
# shellcheck disable=SC2086
"$drive" -r "$runs" -- -p -C "$big" $qemu "$v5/GRINJOKE" check -d JOKES.DAT -- -p -C "$big" $qemu \
  "$v6/GRINJOKE" check -d JOKES.DAT >"$dir/check"
pair_row "armel GRINJOKE check of 200,000 jokes, ARMv5TE / ARMv6 build" "$dir/check" A B 2.00
