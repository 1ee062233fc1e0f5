#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds DictraDesk with the ci preset and runs every test inside
# the headless session of scripts/test-env.sh (Xvfb, D-Bus + keyring, PulseAudio, tray).
#   scripts/test.sh [ctest arguments...]     e.g. scripts/test.sh -R history
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the tree are hashed relative to it, so any clone reuses the compiler cache.
export CCACHE_BASEDIR="$PWD"

scripts/install-deps.sh
scripts/check-format.sh
scripts/check-license.sh
cmake --preset ci >/dev/null
# Before the build, so that a missing package is named even where the build would stop on it.
scripts/check-deps.sh build/ci
cmake --build --preset ci -j "$(nproc)"
scripts/test-env.sh ctest --preset ci --timeout 600 "$@"
# A short libFuzzer run of each parser (builds the clang fuzz preset's four targets).
scripts/test-env.sh scripts/fuzz.sh --smoke
(($#)) || scripts/test-package.sh # the Debian package: built, installed, run and purged (whole runs only)
