#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scripts/install-dependencies.sh
cmake --preset release > /dev/null
cmake --build --preset release --parallel "$(nproc)" --target vellumark-script-creator vellumark-snippet

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "There is no display to show the window on, so use the command-line generator instead:"
  echo "  build/release/tools/vellumark-snippet --thumbs THUMBNAIL_DIR --pictures PICTURE_DIR > snippet.html"
  echo "  (build/release/tools/vellumark-snippet --help lists its options)"
  exit 1
fi
exec build/release/app/vellumark-script-creator "$@"
