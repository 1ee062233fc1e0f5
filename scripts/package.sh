#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package dictradesk_<version>_<arch>.deb from the release build (build/release,
# made with the release preset when it does not exist yet), checks it with lintian and prints
# the package's path as the last line.
#   scripts/package.sh
#   DICTRA_PACKAGE_BUILD=DIR scripts/package.sh    another release-preset build folder
# Only the installed binaries are built (the `dictradesk` command, the Qt program it runs and the
# codec module), so a release build made for the benchmarks is reused as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the tree are hashed relative to it, so any clone reuses the compiler cache.
export CCACHE_BASEDIR="$PWD"

scripts/install-deps.sh >&2
build=$(realpath -m "${DICTRA_PACKAGE_BUILD:-build/release}")
# Installed under /usr (the desktop entries name the program by that absolute path); the codec
# module's private folder is /usr/lib/<multiarch>/dictradesk, out of ldconfig's way.
cmake --preset release -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" >/dev/null
cmake --build "$build" --target dictradesk dictradesk-gui dictra_codec -j "$(nproc)" >&2

# CPack installs what was just built into a staging folder of its own and builds nothing itself.
out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >&2
debs=("$out"/dictradesk_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || {
    echo "package: expected one dictradesk_*.deb in $out" >&2
    exit 1
}
deb=${debs[0]}

# Errors fail the build; the warnings that are kept are listed, with their reasons, in
# data/debian/lintian-overrides.
lintian --fail-on error,warning --display-info "$deb" >&2
echo "package: $(dpkg-deb --show --showformat='${Package} ${Version} ${Architecture}' "$deb"), lintian passed" >&2
echo "$deb"
