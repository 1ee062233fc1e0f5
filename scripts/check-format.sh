#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a tracked C or C++ file deviates from .clang-format, and lists the deviations.
#   scripts/check-format.sh          check the whole tree
#   scripts/check-format.sh --fix    reformat the deviating files in place
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h' -o -name '*.c')
if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
report=$(clang-format --dry-run "${files[@]}" 2>&1 | grep 'warning:' || true)
if [[ -n "$report" ]]; then
    count=$(printf '%s\n' "$report" | wc -l)
    printf '%s\n' "$report" | head -n 40 >&2
    echo "check-format: $count deviations from .clang-format; run scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
