#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds DictraDesk (release) and starts it.
#   scripts/run.sh [dictradesk arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the tree are hashed relative to it, so any clone reuses the compiler cache.
export CCACHE_BASEDIR="$PWD"

scripts/install-deps.sh --runtime
cmake --preset release >/dev/null
scripts/check-deps.sh --runtime build/release
cmake --build --preset release -j "$(nproc)"
exec build/release/src/app/dictradesk "$@"
