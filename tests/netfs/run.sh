#!/usr/bin/env bash
# Runs network file system harnesses against the programs of a build folder, one after the
# other, and sums up how each ended; the status is 1 when any of them failed.
# Usage (as root): tests/netfs/run.sh BUILD_DIR [HARNESS...]
#   HARNESS: glusterfs cephfs sshfs smbnetfs local_disk (default: all but cephfs, which
#   takes several minutes more)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [HARNESS...]}" && pwd)
shift
export GRINJOKE="$build/GRINJOKE" GRINV101="$build/GRINV101" GRINCONF="$build/GRINCONF"
export DEMO_DIR="$here/../../demo"
harnesses=("$@")
[ "${#harnesses[@]}" -gt 0 ] || harnesses=(local_disk glusterfs sshfs smbnetfs)
outcomes=() status=0
for harness in "${harnesses[@]}"; do
  started=$SECONDS
  if bash "$here/$harness.sh"; then
    outcomes+=("ok     $harness ($((SECONDS - started)) s)")
  else
    outcomes+=("FAILED $harness ($((SECONDS - started)) s)")
    status=1
  fi
done
echo "== network file systems"
printf '%s\n' "${outcomes[@]}"
exit "$status"
