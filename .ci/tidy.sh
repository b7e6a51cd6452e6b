#!/usr/bin/env bash
# CI stage: clang-tidy (the checks of .clang-tidy) over the programs' own sources, on the
# compile commands of a clang configuration. Installs clang-tidy when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== clang-tidy"

bash .ci/deps.sh tidy

build=build-tidy
echo "+ CXX=clang++ cmake -S . -B $build (configure only: the compile commands)"
CXX=clang++ cmake -S . -B "$build" -DGRINBOX_TESTS=OFF -DGRINBOX_BENCH=OFF >/dev/null

# The Windows files are not in this build's compile commands; the Windows stage builds them
# with warnings as errors.
sources=$(git ls-files 'common/*.cpp' 'door/*.cpp' 'config/*.cpp' 'jokes/*.cpp' | grep -v '_windows\.cpp$')
echo "+ clang-tidy -p $build on $(echo "$sources" | wc -l) files, $(nproc) at a time"
# Its count of suppressed warnings (from system headers) is noise; findings still show.
echo "$sources" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet \
  2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
echo "clang-tidy: no findings"
