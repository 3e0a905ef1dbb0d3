#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running the program needs, builds it in Release and starts it.
# Without a display it builds only the command-line generator and shows how to use it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# The program alone: no tests or benchmarks, so none of their tools are needed.
build_folder=build/run
configure() {
  cmake -S . -B "$build_folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELLUMARK_BUILD_TESTS=OFF -DVELLUMARK_BUILD_BENCHMARKS=OFF > /dev/null
}

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  scripts/install-dependencies.sh build
  configure
  cmake --build "$build_folder" --parallel "$(nproc)" --target vellumark-snippet
  echo
  scripts/print-snippet-example.sh "$build_folder/tools/vellumark-snippet"
  exit 0
fi

scripts/install-dependencies.sh build
configure
cmake --build "$build_folder" --parallel "$(nproc)" --target vellumark-script-creator vellumark-snippet
exec "$build_folder/app/vellumark-script-creator" "$@"
