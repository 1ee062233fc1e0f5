#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package that DictraDesk's build, the app and its tests need.
# Idempotent: packages already present are left alone. Uses sudo when not run as root.
#   scripts/install-deps.sh            build + run + test packages
#   scripts/install-deps.sh --runtime  build + run only
set -euo pipefail

build=(cmake ninja-build g++ pkg-config ccache
       qt6-base-dev qt6-multimedia-dev qt6-svg-dev qtkeychain-qt6-dev
       libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libsndfile1-dev libpulse-dev
       libx11-dev libxi-dev libxtst-dev libxfixes-dev libgtest-dev libgmock-dev libcpp-httplib-dev
       libwayland-dev libxkbcommon-dev plasma-wayland-protocols qt6-tools-dev qt6-l10n-tools)
runtime=(libsecret-1-0 qt6-qpa-plugins libqt6svg6
         gstreamer1.0-plugins-base qt6-wayland)
tests=(xvfb xdotool xclip espeak-ng sox pulseaudio pulseaudio-utils dbus gnome-keyring ffmpeg
       trayer x11-utils openbox clang libclang-rt-14-dev imagemagick procps clang-format
       desktop-file-utils appstream lintian dpkg-dev file libsecret-tools sway wtype wl-clipboard grim
       xfce4-terminal zenity dunst openssl at-spi2-core libatspi2.0-dev
       kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 xwayland)

want=("${build[@]}" "${runtime[@]}")
if [[ "${1:-}" != "--runtime" ]]; then
    want+=("${tests[@]}")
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
