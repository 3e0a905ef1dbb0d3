#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the C++ compiler flags that the Debian package build gives CMake (debhelper hands it
# dpkg-buildflags' CXXFLAGS followed by CPPFLAGS, with the hardening that debian/rules asks
# for), less the one option that names the folder being built. The release test build is
# configured with them, so that the package build that follows finds every object of the
# program already in ccache instead of compiling the same sources a third time.
set -euo pipefail
DEB_BUILD_MAINT_OPTIONS=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS = //p' \
  "$(dirname "${BASH_SOURCE[0]}")/../debian/rules")
export DEB_BUILD_MAINT_OPTIONS
flags=()
for flag in $(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS); do
  [[ $flag == -ffile-prefix-map=* ]] || flags+=("$flag")
done
echo "${flags[*]}"
