#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: once in a Release build (and
# clang-tidy with the checks of .clang-tidy over the sources beside what follows), then once more under
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target for a few seconds;
# builds the Debian packages, checks them with lintian, installs, runs and removes them (as
# root, see scripts/check-debian-packages.sh). Exits non-zero on any failure. Prints the time
# each stage took at the end.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

stages=()
stage_started=$SECONDS
end_stage() {
  stages+=("$(printf '%6d s  %s' $((SECONDS - stage_started)) "$1")")
  stage_started=$SECONDS
}
print_stages() {
  echo "== Time of each stage"
  printf '%s\n' "${stages[@]}"
}
# A run that fails still says where its time went: the stages it finished, and how far it got.
tidy_pid=
on_exit() {
  local status=$?
  [[ -n "$tidy_pid" ]] && { kill -- "-$tidy_pid" 2> /dev/null || true; }
  if [[ $status -ne 0 ]]; then
    end_stage "(failed in this stage)"
    print_stages
  fi
}
trap on_exit EXIT

scripts/install-dependencies.sh test
scripts/check-format.sh
end_stage "dependencies and format"

# Compiler results are cached where ccache is installed, keyed on paths relative to this
# checkout: a fresh clone elsewhere on the same machine reuses what an earlier one compiled.
# The test programs use a precompiled header: ccache caches them only when it may trust the
# header's macros and time macros to follow its text, and take a header made moments before.
if command -v ccache > /dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

jobs=$(nproc)
passed=0
for preset in release asan; do
  echo "== Tests: $preset build"
  configure=(cmake --preset "$preset")
  # The program's sources compiled as the Debian package build compiles them, so that the
  # package build below takes their objects from ccache.
  if [[ $preset == release ]] && command -v dpkg-buildflags > /dev/null; then
    configure+=("-DCMAKE_CXX_FLAGS=$(scripts/package-compile-flags.sh)")
  fi
  "${configure[@]}" > /dev/null
  # In the locale debhelper builds packages in: ccache keys on it, as it changes the
  # compiler's messages.
  LC_ALL=C.UTF-8 cmake --build --preset "$preset" --parallel "$jobs"
  end_stage "$preset build"
  if [[ $preset == release ]]; then
    # The release build's compile database gives clang-tidy each file's flags. It runs at the
    # lowest priority beside the stages that follow, on the processor time their tests leave
    # idle (waiting on servers and deadlines), and is waited for at the end.
    # setsid gives it a process group to end it by, and also, where the kernel groups
    # sessions for scheduling (autogroup), a group of its own that takes an equal share of
    # the processor whatever its nice value: the group itself is made the lowest priority.
    echo "== clang-tidy: in the background, log in build/release/clang-tidy.log"
    setsid bash -c 'echo 19 > /proc/self/autogroup 2> /dev/null
      exec nice -n 19 scripts/run-clang-tidy.sh "$@"' clang-tidy build/release "$jobs" \
      > build/release/clang-tidy.log 2>&1 &
    # A stage that fails ends the run: clang-tidy and its children go with it (on_exit).
    tidy_pid=$!
    tidy_started=$SECONDS
  fi
  # pipefail keeps ctest's failure; the log gives the count for the summary below.
  ctest --preset "$preset" --parallel "$jobs" | tee "build/$preset/ctest.log"
  count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "build/$preset/ctest.log")
  passed=$((passed + count))
  end_stage "$preset tests"
done

echo "== Debian packages: built, checked, installed, run and removed"
scripts/check-debian-packages.sh build/debian
end_stage "Debian packages"

echo "== Fuzz targets: a short run each"
scripts/run-fuzzers.sh 10
end_stage "fuzz targets"

echo "== clang-tidy: waiting for it"
tidy_status=0
wait "$tidy_pid" || tidy_status=$?
tidy_pid=
cat build/release/clang-tidy.log
stages+=("$(printf '%6d s  %s' $((SECONDS - tidy_started)) "clang-tidy, from its start (beside the stages after the release build)")")
end_stage "waiting for clang-tidy"
if [[ $tidy_status -ne 0 ]]; then
  echo "clang-tidy found faults (above)" >&2
  exit 1
fi

print_stages
echo "tests: $passed passed, 0 failed"
