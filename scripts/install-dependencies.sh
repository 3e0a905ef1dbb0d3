#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing from a set, and nothing when all are there.
#   scripts/install-dependencies.sh build   what building and running the program needs
#   scripts/install-dependencies.sh test    that, plus the whole test tool chain (the default)
# Works as root, or through sudo for another user; never asks a question.
set -euo pipefail

build_packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # libraries (CLI11 is header-only; libvips makes the thumbnails)
  qt6-base-dev libgl-dev libqscintilla2-qt6-dev libsodium-dev libcli11-dev libvips-dev
  # the record a gallery's site keeps of what was published is JSON (header-only)
  nlohmann-json3-dev
  # the window reads the X11 window manager's frame from the X server, and has fontconfig
  # read its configuration early
  libxcb1-dev libfontconfig-dev
  # the headers of a large gallery are read in batches through io_uring
  liburing-dev
  # publishing to the user's site: libcurl (SFTP through libssh2, FTPS, WebDAV, the check of
  # the published addresses), OpenSSL's libcrypto for host key fingerprints, hashed
  # known_hosts names and certificate pins, expat for WebDAV listings, and the site's password
  # in the desktop's keyring (Secret Service)
  libcurl4-openssl-dev libssl-dev libexpat1-dev libsecret-1-dev
)

test_packages=(
  "${build_packages[@]}"
  clang-format
  # static analysis over the sources (scripts/run-clang-tidy.sh, with the checks of .clang-tidy)
  clang-tidy-22
  # compiler results kept between runs and clones (test.sh uses it where installed)
  ccache
  # fuzz targets: clang with the libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # Qt's private Gui API: the accessibility test switches accessibility on without a bridge
  qt6-base-private-dev
  # tests and benchmarks; the snippet is also read by Python's HTML parser, node and PHP
  libgtest-dev libgmock-dev libbenchmark-dev python3 nodejs php-cli
  # ...and shown in a real browser: headless Chromium clicks through a test page
  chromium
  # the thumbnail benchmark's baselines (vipsthumbnail, ImageMagick, djpeg)
  libvips-tools imagemagick libjpeg-turbo-progs
  # the real window in a real X server under a real window manager, and the cold-start
  # benchmark (its own X server, an X client library, and damage reports for the first paint)
  xvfb openbox xdotool x11-utils libx11-dev libxdamage-dev
  # the SFTP connection is tested against a real sshd, with keys and fingerprints by ssh-keygen
  openssh-server openssh-client
  # the signature format is checked against the real minisign
  minisign
  # the update server behind a load balancer, and its benchmark's baseline; the check of
  # published addresses asks a real nginx
  nginx-light libnginx-mod-stream
  # the keyring tests: a private session bus with a real gnome-keyring-daemon on it
  dbus-daemon gnome-keyring
  # the FTPS and WebDAV connections against real servers: ProFTPD with mod_tls, nginx with
  # WebDAV's PROPFIND, and the openssl command for their certificates and password hashes
  proftpd-core proftpd-mod-crypto libnginx-mod-http-dav-ext openssl
  # the publishing benchmark's baselines
  lftp rsync
  # desktop entry and metadata validators, man page checks
  desktop-file-utils appstream groff-base file
  # the Debian packages: built, checked and installed (scripts/check-debian-packages.sh)
  dpkg-dev debhelper lintian
)

case "${1:-test}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *)
    echo "usage: $0 [build|test]" >&2
    exit 2
    ;;
esac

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
