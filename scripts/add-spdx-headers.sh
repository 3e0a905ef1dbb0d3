#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence line atop every source file that lacks one: "// SPDX-License-Identifier: ..."
# in C++, "# SPDX-License-Identifier: ..." in CMake, shell and Python (after the "#!" line).
# Running it again changes nothing.
#   scripts/add-spdx-headers.sh           add the missing lines
#   scripts/add-spdx-headers.sh --check   change nothing; list the files without one, exit 1 if any
# Works on the files git knows in the current checkout (or, outside git, on every file found
# under the current folder, build folders aside).
set -euo pipefail

readonly licence="GPL-3.0-or-later"
readonly tag="SPDX-License-Identifier:"

check_only=false
case "${1:-}" in
  "") ;;
  --check) check_only=true ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The comment that starts a line in the given file, or nothing for files that are not sources.
comment_of() {
  case "$1" in
    *.cpp | *.h) echo "//" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py) echo "#" ;;
    debian/rules) echo "#" ;;
  esac
}

list_candidates() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -z
  else
    find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune -o -type f -print0 |
      sed -z 's|^\./||'
  fi
}

# The line counts as present when it is among the first three lines, which leaves room for a
# "#!" line and an encoding line.
has_licence_line() {
  head -n 3 -- "$1" | grep -q "$tag"
}

add_licence_line() {
  local file=$1 line=$2 temporary
  temporary=$(mktemp "$file.spdx.XXXXXX")
  if head -n 1 -- "$file" | grep -q '^#!'; then
    { head -n 1 -- "$file"; printf '%s\n' "$line"; tail -n +2 -- "$file"; } > "$temporary"
  else
    { printf '%s\n' "$line"; cat -- "$file"; } > "$temporary"
  fi
  # Keep the mode (scripts stay executable), then replace the file in one step.
  chmod --reference="$file" "$temporary"
  mv -- "$temporary" "$file"
}

missing=0
while IFS= read -r -d '' file; do
  comment=$(comment_of "$file")
  [[ -n "$comment" && -f "$file" && ! -L "$file" ]] || continue
  has_licence_line "$file" && continue
  if $check_only; then
    echo "$file: no \"$comment $tag $licence\" line" >&2
    missing=$((missing + 1))
  else
    add_licence_line "$file" "$comment $tag $licence"
    echo "added: $file"
  fi
done < <(list_candidates)

if ((missing > 0)); then
  echo "$missing source files lack the licence line; scripts/add-spdx-headers.sh adds it" >&2
  exit 1
fi
