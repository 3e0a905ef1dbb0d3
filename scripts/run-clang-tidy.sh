#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy over every source with the checks of .clang-tidy; see run-clang-tidy.py.
# Usage: scripts/run-clang-tidy.sh [build folder, default build/release] [jobs, default nproc]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
exec python3 scripts/run-clang-tidy.py "$@"
