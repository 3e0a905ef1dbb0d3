#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: once in a Release build, then once
# more under AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target for a
# few seconds; builds the Debian packages, checks them with lintian, installs, runs and removes
# them (as root, see scripts/check-debian-packages.sh). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scripts/install-dependencies.sh test
scripts/check-format.sh

jobs=$(nproc)
passed=0
for preset in release asan; do
  echo "== Tests: $preset build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" --parallel "$jobs"
  # pipefail keeps ctest's failure; the log gives the count for the summary below.
  ctest --preset "$preset" --parallel "$jobs" | tee "build/$preset/ctest.log"
  count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "build/$preset/ctest.log")
  passed=$((passed + count))
done

echo "== Debian packages: built, checked, installed, run and removed"
scripts/check-debian-packages.sh build/debian

echo "== Fuzz targets: a short run each"
scripts/run-fuzzers.sh 10

echo "tests: $passed passed, 0 failed"
