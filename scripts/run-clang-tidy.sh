#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy with the checks of .clang-tidy over every source file of the program, its
# tests, benchmarks and fuzz targets, in parallel, taking each file's flags from a build's
# compile database. Files the build writes (Qt's moc output) are left out. Exits non-zero on
# any finding, since .clang-tidy makes every warning an error.
# Usage: scripts/run-clang-tidy.sh [build folder, default build/release] [jobs, default nproc]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
jobs=${2:-$(nproc)}
database=$build/compile_commands.json
if [[ ! -f $database ]]; then
  echo "$database is missing: configure and build $build first" >&2
  exit 2
fi
tidy=$(command -v clang-tidy || command -v clang-tidy-14)

# The compile database names every translation unit by its absolute path; keep those under
# this tree but outside any build folder.
top=$PWD
mapfile -t sources < <(python3 - "$database" "$top" <<'PYTHON'
import json, os, sys
database, top = sys.argv[1], sys.argv[2]
for entry in json.load(open(database)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, top)
    if relative.startswith("..") or relative.split(os.sep)[0].startswith("build"):
        continue
    print(relative)
PYTHON
)
echo "clang-tidy: ${#sources[@]} files, $jobs at a time"

# The database holds GCC's flags; clang does not know some of its warning options.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
printf '%s\n' "${sources[@]}" | sort -u |
  xargs -P "$jobs" -I {} sh -c '
    log="$1/$(printf %s "$4" | tr / _).log"
    "$2" -p "$3" --quiet --extra-arg=-Wno-unknown-warning-option "$4" > "$log" 2>&1 ||
      echo "$4" >> "$1/failed"' sh "$logs" "$tidy" "$build" {}

if [[ -f $logs/failed ]]; then
  # clang-tidy prints "N warnings generated" for the warnings it hid; the findings are the rest.
  cat "$logs"/*.log | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true
  echo "clang-tidy: findings in $(sort -u "$logs/failed" | wc -l) files" >&2
  exit 1
fi
echo "clang-tidy: no findings"
