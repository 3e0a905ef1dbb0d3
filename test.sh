#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a Release build, then once
# more under AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target for a
# few seconds. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scripts/install-dependencies.sh
scripts/check-format.sh

jobs=$(nproc)
for preset in release asan; do
  echo "== Tests: $preset build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done

echo "== Fuzz targets: a short run each"
scripts/run-fuzzers.sh 10
