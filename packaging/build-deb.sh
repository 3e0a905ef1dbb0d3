#!/usr/bin/env bash
# Builds the Debian package from a finished build folder (default build/release), prints what
# it holds and what it depends on, and checks that the dependencies were computed from the
# programs. Prints the package's path last.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_folder=$(realpath "${1:-build/release}")
package_folder="$build_folder/package"
rm -rf "$package_folder"
cpack --config "$build_folder/CPackConfig.cmake" -B "$package_folder" > "$package_folder.log" 2>&1 || {
  cat "$package_folder.log"
  exit 1
}
deb=$(find "$package_folder" -maxdepth 1 -name 'vellumark-script-creator_*.deb')

echo "== $deb"
dpkg-deb --info "$deb"
echo "== Contents"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"

depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libqt6widgets6; do
  if ! grep -q "\b$library\b" <<< "$depends"; then
    echo "The package does not depend on $library: were the dependencies computed?" >&2
    exit 1
  fi
done
if ! grep -q ' \./usr/bin/vellumark-script-creator$' <<< "$contents"; then
  echo "The package holds no /usr/bin/vellumark-script-creator" >&2
  exit 1
fi
echo "$deb"
