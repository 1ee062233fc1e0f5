#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/check-deps.sh against this build: nothing to read in an empty folder (exit 2); the
# package list of scripts/install-deps.sh covers everything (exit 0); and a list lacking one
# needed package fails naming it, beside the file or program that needs it, for each place the
# check reads from (the build graph, the dependency log's headers, CMake's cache, the programs).
#   tests/deps/check_deps_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
check="$source_dir/scripts/check-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "check_deps_test: FAIL: $*" >&2
    exit 1
}

status=0
"$check" "$work" >"$work/out" 2>&1 || status=$?
((status == 2)) || fail "an empty folder gave exit status $status, not 2: $(cat "$work/out")"

"$check" "$build" >"$work/out" 2>&1 || fail "the package list of install-deps.sh misses something: $(cat "$work/out")"
echo "check_deps_test: $(tail -n 1 "$work/out")"

[[ -f "$build/.ninja_deps" ]] || fail "$build has no dependency log: build it first"
"$source_dir/scripts/install-deps.sh" --list >"$work/all"
# package left out | what the check must name with it (a pattern)
cases=(
    "wayland-protocols|/usr/share/wayland-protocols/stable/xdg-shell/xdg-shell\.xml \(build\)"
    "libsndfile1-dev|/usr/include/sndfile\.h \(header\)"
    "libsndfile1-dev|/libsndfile\.so \(build, cache\)"
    "libcpp-httplib-dev|/usr/include/httplib\.h \(header\)"
    "plasma-wayland-protocols|/PlasmaWaylandProtocolsConfig\.cmake \(configure\)"
    "xdotool|/usr/bin/xdotool \(program xdotool\)"
)
for case in "${cases[@]}"; do
    package=${case%%|*}
    pattern=${case#*|}
    grep -vx "$package" "$work/all" >"$work/list"
    status=0
    "$check" --packages "$work/list" "$build" >"$work/out" 2>&1 || status=$?
    ((status == 1)) || fail "without $package: exit status $status, not 1: $(cat "$work/out")"
    grep -Eq "^  $package: .*$pattern" "$work/out" ||
        fail "without $package: no line '$package: ...$pattern' in: $(cat "$work/out")"
    grep -q "add to scripts/install-deps.sh: .*\b$package\b" "$work/out" ||
        fail "without $package: not named as the package to add: $(cat "$work/out")"
    echo "check_deps_test: without $package: named, with $(grep -c "^  $package: " "$work/out") files"
done
