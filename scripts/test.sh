#!/usr/bin/env bash
# Builds the project twice (normal, and with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test in both builds. A sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc)
# setup.sh installed systemd: the tests that compare with its own reader fail rather than skip
# where they cannot find it.
export OV_REQUIRE_ENV_READERS=1

./scripts/build.sh normal
ctest --test-dir build --output-on-failure -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
./scripts/build.sh sanitize
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
