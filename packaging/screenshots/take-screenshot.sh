#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the metadata's screenshot of the real window: a virtual X display with openbox, a small
# gallery named in the settings, "Generate List" pressed, then the screen is saved.
#   packaging/screenshots/take-screenshot.sh BUILT_WINDOW_PROGRAM OUTPUT.png
# Needs Xvfb, openbox, xdotool, xdpyinfo and ImageMagick (Debian: xvfb openbox xdotool x11-utils
# imagemagick).
set -euo pipefail
program=$(realpath "$1")
output=$(realpath "$2")

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The window keeps its settings beside its program: run a copy in the scratch folder.
cp "$program" "$work/vellumark-script-creator"
mkdir -p "$work/gallery/thumbs" "$work/gallery/full"
for name in harbour-at-dawn lighthouse old-town-square market-day; do
  convert -size 4x4 xc:gray "$work/gallery/thumbs/$name.jpg"
  cp "$work/gallery/thumbs/$name.jpg" "$work/gallery/full/$name.jpg"
done
printf '%s\r\n' '[TorvanZovuvu]' 'top=0' 'left=0' 'width=540' 'height=620' \
  "thumb_folder=$work/gallery/thumbs" "files_folder=$work/gallery/full" \
  'thumb_alias=/gallery/thumbs/' 'files_alias=/gallery/full/' 'check5=1' 'firstindex=1' \
  > "$work/Dizirirere.ini"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 560x680x24 -nolisten tcp &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
openbox &
pids+=($!)
sleep 1
HOME=$work "$work/vellumark-script-creator" &
pids+=($!)
window=$(xdotool search --sync --name '^Vellumark Script Creator$' | head -1)
sleep 2
# "Generate List" spans the window's width under the options.
xdotool windowactivate --sync "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + 200)) $((Y + 386)) sleep 0.3 click 1
sleep 1
# The window alone, without the empty screen around it.
import -window root -trim +repage "$output"
echo "$output"
