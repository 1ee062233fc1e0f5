#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package that DictraDesk's build, the app and its tests need.
# Idempotent: packages already present are left alone. Uses sudo when not run as root.
#   scripts/install-deps.sh            build + run + test packages
#   scripts/install-deps.sh --runtime  build + run only
#   scripts/install-deps.sh [--runtime] --list   prints the packages, one a line, and installs
#                                      nothing (scripts/check-deps.sh reads it)
# Every package a build or a test reads from is named here itself: a package that is only
# pulled in by a Recommends, or happened to be on the machine, is absent from a fresh Debian 12.
set -euo pipefail

# libegl-dev and libglu1-mesa-dev: what CMake's OpenGL lookup (from Qt's CMake files) finds, so
# that every machine configures alike. systemd: busctl. python3: test-package.sh's loopback server.
# git: check-format.sh and check-license.sh. llvm and lld: the archiver, linker and binary tools
# CMake finds beside clang for the fuzz preset (clang only recommends them).
build=(cmake ninja-build g++ pkg-config ccache
       qt6-base-dev qt6-multimedia-dev qt6-svg-dev qt6-websockets-dev qtkeychain-qt6-dev
       libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libsndfile1-dev libpulse-dev
       libx11-dev libxi-dev libxtst-dev libxfixes-dev libgtest-dev libgmock-dev libcpp-httplib-dev
       libwayland-dev libxkbcommon-dev wayland-protocols plasma-wayland-protocols qt6-tools-dev qt6-l10n-tools
       libegl-dev libglu1-mesa-dev)
runtime=(libsecret-1-0 qt6-qpa-plugins libqt6svg6 libqt6sql6-sqlite libqt6websockets6
         gstreamer1.0-plugins-base qt6-wayland)
tests=(xvfb xdotool xclip espeak-ng sox pulseaudio pulseaudio-utils dbus gnome-keyring ffmpeg
       trayer x11-utils x11-xkb-utils openbox clang libclang-rt-14-dev llvm lld imagemagick procps clang-format
       desktop-file-utils appstream lintian dpkg-dev file libsecret-tools sway wtype wl-clipboard grim
       xfce4-terminal zenity tk dunst openssl at-spi2-core libatspi2.0-dev
       kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 xwayland
       systemd python3 git)

only_runtime="" list=""
for arg in "$@"; do
    case "$arg" in
    --runtime) only_runtime=1 ;;
    --list) list=1 ;;
    *)
        echo "usage: scripts/install-deps.sh [--runtime] [--list]" >&2
        exit 64
        ;;
    esac
done
want=("${build[@]}" "${runtime[@]}")
if [[ -z "$only_runtime" ]]; then
    want+=("${tests[@]}")
fi
if [[ -n "$list" ]]; then
    printf '%s\n' "${want[@]}"
    exit 0
fi

missing=()
for pkg in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if ((${#missing[@]} == 0)); then
    echo "install-deps: all ${#want[@]} packages present"
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
