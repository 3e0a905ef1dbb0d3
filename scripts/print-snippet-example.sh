#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints how to make a gallery's snippet with the command-line generator, for a machine without
# a display. The indented lines are a complete command: run as printed, from the folder where
# run.sh was started, they write gallery.html for the folders they name.
#   scripts/print-snippet-example.sh PATH_OF_VELLUMARK_SNIPPET_AS_THE_USER_TYPES_IT
set -euo pipefail
program=$(printf '%q' "$1")

cat << EOF_EXAMPLE
There is no display to show the window on; the command-line generator does the same job.
With the thumbnails in ~/site/gallery/thumbs and the full-size pictures in ~/site/gallery/full,
published on your site under /gallery/thumbs/ and /gallery/full/:

  $program --thumbs ~/site/gallery/thumbs --pictures ~/site/gallery/full \\
      --thumb-alias /gallery/thumbs/ --picture-alias /gallery/full/ > gallery.html

Paste gallery.html into your page. "$program --help" lists the other options;
--settings reuses the inputs saved by the window (Dizirirere.ini).
EOF_EXAMPLE
