#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a tracked source file (C, C++, CMake, shell) lacks the SPDX licence line near its top.
#   scripts/check-license.sh          check the whole tree
#   scripts/check-license.sh --fix    add the line where it is missing
set -euo pipefail
cd "$(dirname "$0")/.."

tag='SPDX-License-Identifier: MIT'
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '*.sh' \
    ':!:third_party/**')
# No file to check means the listing failed (not a git checkout, a broken index): that is no pass.
if ((${#files[@]} == 0)); then
    echo "check-license: git lists no source files to check (run it inside the git checkout)" >&2
    exit 1
fi
missing=()
for file in "${files[@]}"; do
    head -n 3 "$file" | grep -q "$tag" || missing+=("$file")
done
if [[ "${1:-}" == "--fix" ]]; then
    for file in "${missing[@]}"; do
        case "$file" in
        *.cpp | *.h | *.c) sed -i "1i // $tag" "$file" ;;
        *.sh) if head -n 1 "$file" | grep -q '^#!'; then sed -i "1a # $tag" "$file"; else sed -i "1i # $tag" "$file"; fi ;;
        *) sed -i "1i # $tag" "$file" ;;
        esac
    done
    echo "check-license: added the licence line to ${#missing[@]} files"
    exit 0
fi
if ((${#missing[@]})); then
    printf '%s\n' "${missing[@]}" | head -n 40 >&2
    echo "check-license: ${#missing[@]} source files lack '$tag'; run scripts/check-license.sh --fix" >&2
    exit 1
fi
echo "check-license: ${#files[@]} source files carry the licence line"
