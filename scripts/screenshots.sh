#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders docs/screenshots/*.png inside the headless session of scripts/test-env.sh (private
# settings, keyring and folders), with the make_screenshots program of a build folder.
#   scripts/screenshots.sh [BUILD_DIR] [OUTPUT_DIR]   (defaults: build/ci, docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD"
build=${1:-build/ci}
out=$(realpath -m "${2:-docs/screenshots}")
[[ -f "$build/CMakeCache.txt" ]] || cmake --preset ci -B "$build" >/dev/null
cmake --build "$build" --target make_screenshots
mkdir -p "$out"
scripts/test-env.sh "$build/tests/screenshots/make_screenshots" "$out"
