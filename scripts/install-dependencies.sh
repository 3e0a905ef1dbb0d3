#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing when all are there.
# Works as root, or through sudo for another user; never asks a question.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config clang-format
  # fuzz targets: clang with the libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # libraries
  qt6-base-dev libgl-dev libqscintilla2-qt6-dev libsodium-dev
  # thumbnails: libvips decodes and shrinks the pictures; CLI11 parses the command line
  libvips-dev libcli11-dev
  # Qt's private Gui API: the accessibility test switches accessibility on without a bridge
  qt6-base-private-dev
  # tests and benchmarks; the snippet is also read by Python's HTML parser, node and PHP
  libgtest-dev libgmock-dev libbenchmark-dev python3 nodejs php-cli
  # the thumbnail benchmark's baselines (vipsthumbnail, ImageMagick, djpeg)
  libvips-tools imagemagick libjpeg-turbo-progs
  # the signature format is checked against the real minisign
  minisign
  # desktop entry and metadata validators, man page checks, and the .deb package build
  desktop-file-utils appstream groff-base dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo --preserve-env=DEBIAN_FRONTEND)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" < /dev/null
