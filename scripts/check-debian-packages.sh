#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages from debian/ in a scratch copy of the sources, checks them with
# lintian (no error, no warning), installs both with apt, runs the snippet generator and the
# window (offscreen, as an ordinary user) from the install, then removes both and checks that
# nothing of them is left. For a machine that may install packages (CI); runs as root, through
# sudo when started by another user. Exits non-zero on any failure.
#   scripts/check-debian-packages.sh [OUTPUT_FOLDER]   the .deb files are kept there
set -euo pipefail
# The check installs and removes packages: as another user, through sudo.
if [[ $(id -u) -ne 0 ]]; then
  exec sudo -- "$0" "$@"
fi
# The output folder is named from where the script was started; by default build/debian.
output=
[[ $# -gt 0 ]] && output=$(realpath -m -- "$1")
cd "$(dirname "${BASH_SOURCE[0]}")/.."
output=${output:-$PWD/build/debian}

readonly packages=(vellumark-script-creator vellumark-publisher)
readonly settings_folder=".config/Vellumark Script Creator"

fail() {
  echo "check-debian-packages: $*" >&2
  exit 1
}

work=$(mktemp -d)
window_pid=
installed=false
cleanup() {
  [[ -n "$window_pid" ]] && kill -KILL "$window_pid" 2> /dev/null || true
  # A failed check leaves the machine as it found it.
  if $installed; then
    apt-get purge -y -q "${packages[@]}" < /dev/null > /dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP
mkdir -p "$output"

echo "== Source copy"
source_copy="$work/vellumark-script-creator"
mkdir "$source_copy"
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$source_copy"
else
  tar --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -xf - -C "$source_copy"
fi

echo "== dpkg-buildpackage -us -uc -b"
started=$SECONDS
build_options="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
# Where the caller compiles through ccache, so does the package build. The scratch copy's path
# is new each time: paths are taken relative to it, and the options that name it are left out
# of the cache key, so that building the same sources again is a cache hit. debhelper gives
# the build a home folder of its own: the cache's folder is named outright.
cache_env=()
if [[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
  cache_env=(CMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"
    CCACHE_DIR="$(ccache --get-config cache_dir)"
    CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-$CMAKE_CXX_COMPILER_LAUNCHER}"
    CCACHE_BASEDIR="$source_copy" CCACHE_NOHASHDIR=1
    CCACHE_IGNOREOPTIONS="-ffile-prefix-map=* -fdebug-prefix-map=*")
fi
# Warnings fail this build as they fail the release test build, whose compiler arguments it
# then repeats exactly (debian/rules).
(cd "$source_copy" && env "${cache_env[@]}" DEB_BUILD_OPTIONS="$build_options" VELLUMARK_WERROR=ON \
  dpkg-buildpackage -us -uc -b) \
  > "$output/dpkg-buildpackage.log" 2>&1 || {
  tail -n 50 "$output/dpkg-buildpackage.log"
  fail "dpkg-buildpackage failed; the whole log is $output/dpkg-buildpackage.log"
}
echo "built in $((SECONDS - started)) s"
debs=()
for package in "${packages[@]}"; do
  deb=$(find "$work" -maxdepth 1 -name "${package}_*.deb")
  [[ -n "$deb" ]] || fail "no $package package was built"
  cp "$deb" "$output/"
  debs+=("$output/$(basename "$deb")")
done
printf '%s\n' "${debs[@]}"

echo "== lintian --pedantic"
# Informational tags are shown too; errors and warnings fail the check.
lintian --pedantic -I --fail-on error,warning "${debs[@]}" ||
  fail "lintian found errors or warnings"

echo "== apt-get install"
export DEBIAN_FRONTEND=noninteractive
installed=true
apt-get install -y -q --no-install-recommends "${debs[@]}" < /dev/null
for package in "${packages[@]}"; do
  dpkg-query -L "$package" > "$work/$package.files"
done

echo "== vellumark-snippet on a small gallery"
gallery="$work/gallery"
mkdir -p "$gallery/thumbs" "$gallery/full"
for name in harbour.jpg lighthouse.JPG; do
  : > "$gallery/thumbs/$name"
  : > "$gallery/full/$name"
done
snippet=$(vellumark-snippet --thumbs "$gallery/thumbs" --pictures "$gallery/full" \
  --thumb-alias /gallery/thumbs/ --picture-alias /gallery/full/)
for path in /gallery/thumbs/harbour.jpg /gallery/full/harbour.jpg /gallery/full/lighthouse.JPG; do
  grep -qF "$path" <<< "$snippet" || fail "the snippet does not name $path"
done
vellumark-script-creator --version
# The thumbnail maker is a module of its own, which vellumark-thumbnails finds where the package
# put it.
mkdir "$gallery/photos"
convert -size 400x300 xc:gray "$gallery/photos/a.jpg"
made=$(vellumark-thumbnails --pictures "$gallery/photos" --thumbs "$gallery/photo-thumbs")
[[ $made == "made 1, kept 0, failed 0" ]] || fail "vellumark-thumbnails said: $made"
vellumark-sign --help > /dev/null
vellumark-update-server --help > /dev/null

echo "== The window, offscreen, as the user nobody"
home="$work/home"
mkdir -p "$home/runtime"
chmod 755 "$work"
chmod 700 "$home/runtime"
chown -R nobody:nogroup "$home"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
  vellumark-script-creator > "$work/window.log" 2>&1 &
window_pid=$!
# The window saves its settings when asked to end by SIGTERM, once its handler is in place.
sigterm_bit=$((1 << (15 - 1)))
for _ in $(seq 600); do
  mask=$(sed -n 's/^SigCgt:\s*//p' "/proc/$window_pid/status" 2> /dev/null || true)
  [[ -n "$mask" ]] || break
  (((16#$mask & sigterm_bit) != 0)) && break
  sleep 0.1
done
kill -TERM "$window_pid" || true
status=0
timeout_at=$((SECONDS + 60))
while kill -0 "$window_pid" 2> /dev/null && ((SECONDS < timeout_at)); do sleep 0.1; done
kill -0 "$window_pid" 2> /dev/null && fail "the window did not end after SIGTERM"
wait "$window_pid" || status=$?
window_pid=
cat "$work/window.log"
((status == 0)) || fail "the window ended with status $status"
settings="$home/$settings_folder/Dizirirere.ini"
[[ -f "$settings" ]] || fail "no settings file at ~/$settings_folder/Dizirirere.ini"
[[ $(stat -c %U "$settings") == nobody ]] || fail "the settings file does not belong to the user"
[[ $(head -n 1 "$settings" | tr -d '\r') == "[TorvanZovuvu]" ]] ||
  fail "the settings file has no [TorvanZovuvu] section"
echo "settings saved: ~/$settings_folder/Dizirirere.ini, $(grep -c = "$settings") keys"

echo "== apt-get purge"
apt-get purge -y -q "${packages[@]}" < /dev/null
installed=false
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2> /dev/null | grep -qv '^not-installed$'; then
    fail "$package is still known to dpkg: $(dpkg-query -W -f='${db:Status-Status}' "$package")"
  fi
  while IFS= read -r path; do
    [[ -d "$path" ]] && continue
    [[ -e "$path" || -L "$path" ]] && fail "left behind by $package: $path"
  done < "$work/$package.files"
done
leftovers=$(find /etc/systemd /var/lib/systemd -name 'vellumark*' 2> /dev/null || true)
[[ -z "$leftovers" ]] || fail "left behind: $leftovers"
echo "both packages removed; nothing of them is left"
