#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds every fuzz target with clang (the "fuzz" preset, build/fuzz) and runs each one for a few
# seconds, starting from its seeds in fuzz/corpus/<target>/ when there are any. New inputs that
# the fuzzer finds go to a scratch folder, never into the source tree; an input that crashes a
# target is kept as build/fuzz/artifacts/<target>-crash-*. Exits non-zero when any target fails.
# Usage: scripts/run-fuzzers.sh [seconds per target, default 10]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-10}
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz --parallel "$(nproc)"

artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
status=0
for fuzzer in build/fuzz/fuzzers/*_fuzzer; do
  name=$(basename "$fuzzer")
  scratch=$(mktemp -d)
  seeds=()
  [[ -d fuzz/corpus/$name ]] && seeds+=("fuzz/corpus/$name")
  echo "== Fuzzing $name for ${seconds}s"
  log="$artifacts/$name.log"
  if "$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
      "$scratch" "${seeds[@]}" > "$log" 2>&1; then
    grep -E '^(Done [0-9]+ runs|stat::(number_of_executed_units|peak_rss_mb))' "$log" || true
  else
    tail -n 60 "$log"
    echo "!! $name failed; see $log and the input saved in $artifacts"
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
