#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one benchmark and checks what it printed: it must exit with 0 and print each named figure
# ("figure NAME VALUE UNIT") with a number as its value; every figure line it prints must carry a
# number. Its output passes through. What ctest and scripts/bench.sh run.
#   bench/run-bench.sh "FIGURE..." COMMAND [ARGS...]
set -uo pipefail
(($# >= 2)) || {
    echo "usage: run-bench.sh \"FIGURE...\" COMMAND [ARGS...]" >&2
    exit 2
}
expected=$1
shift
# The benchmark's name: the first word of the command that is not bash or a wrapper script.
name=$(basename "$1")
for word in "$@"; do
    name=$(basename "$word")
    [[ "$name" == bash || "$name" == *.sh ]] || break
done
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$@" | tee "$out"
status=${PIPESTATUS[0]}
failed=0
if ((status != 0)); then
    echo "run-bench: $name exited with status $status" >&2
    failed=1
fi
number='^-?[0-9]+(\.[0-9]+)?$'
while read -r _ figure value _; do
    if [[ ! "$value" =~ $number ]]; then
        echo "run-bench: $name printed figure $figure without a number: '$value'" >&2
        failed=1
    fi
done < <(grep '^figure ' "$out")
for figure in $expected; do
    value=$(awk -v n="$figure" '$1 == "figure" && $2 == n { v = $3 } END { print v }' "$out")
    if [[ -z "$value" ]]; then
        echo "run-bench: $name did not print figure $figure" >&2
        failed=1
    fi
done
exit $failed
