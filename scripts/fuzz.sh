#!/usr/bin/env bash
# Long fuzzing runs with libFuzzer: builds build-fuzz/ with clang-19 and runs every fuzz target
# on its seed corpus for the given number of seconds each (default 60).
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh fuzz
seconds=${1:-60}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DOV_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cd fuzz && ls corpus)
for name in $targets; do
  cmake --build build-fuzz --target "fuzz-$name"
  # New inputs go to a scratch folder; the seed corpus in the repository stays as it is.
  mkdir -p "build-fuzz/corpus/$name"
  "build-fuzz/fuzz/fuzz-$name" -max_total_time="$seconds" "build-fuzz/corpus/$name" "fuzz/corpus/$name"
done
