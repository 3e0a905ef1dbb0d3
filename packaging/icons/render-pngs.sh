#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the PNG sizes of the icon from its SVG, for menus that do not draw SVG. Run it after
# changing the SVG (needs rsvg-convert, Debian package librsvg2-bin) and commit the results.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" vellumark-script-creator.svg \
    --output "vellumark-script-creator-$size.png"
done
