#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command inside a headless KDE Plasma session of DictraDesk's own:
#   - KWin (kwin_wayland --virtual, one 1280x720 output) with its kglobalaccel on the bus,
#   - xdg-desktop-portal with the KDE backend (its GlobalShortcuts binds nothing on Plasma 5.27),
#   - a private D-Bus session bus (no service activation), gnome-keyring unlocked, PulseAudio with
#     the virtual microphone "vmic" fed from "vspk" (scripts/session-services.sh),
#   - XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, HOME and the debug log in a
#     temporary folder, so nothing touches a user's settings, keyring or recordings.
# Everything started here is stopped by its PID when the command ends; the command's exit status is
# returned. DICTRA_ENV_KEEP=1 keeps the temporary folder.
#
#   scripts/test-env-kwin.sh COMMAND [ARGS...]
#   scripts/test-env-kwin.sh                   an interactive shell inside the session
#
# /usr/bin/kwin_wayland carries a file capability that a container may be unable to grant (its exec
# then fails): the session runs a copy, which has none, under the same name (KWin's platform plugin
# checks it).
# KWin checks permissions as on a real Plasma: it offers its restricted interfaces (fake input, the
# paste on Plasma, among them) only to a program whose desktop entry lists them in
# X-KDE-Wayland-Interfaces and names the program by its absolute path in Exec. DICTRA_KWIN_ENTRIES
# names desktop entries (the built ones of data/, a test's own) that the session puts in a data
# folder of its own, first in XDG_DATA_DIRS; an entry whose program was copied into the session
# (DICTRA_WAYLAND_COPY) or is the command names that copy instead. Entries installed in
# /usr/share/applications count as on any desktop.
# As root (as CI runs), the script copies the command's executable and every file named in
# DICTRA_WAYLAND_COPY to a folder of its own and runs again as uid 65534, as
# scripts/test-env-wayland.sh does. Inside, WAYLAND_DISPLAY names KWin, XDG_CURRENT_DESKTOP is KDE,
# DICTRA_WAYLAND_BIN holds the copies and DICTRA_ENV_ROOT is the temporary folder; DISPLAY and
# QT_QPA_PLATFORM are unset, so Qt applications run on Wayland.
set -euo pipefail

script=$(readlink -f "$0")

copy_into() { # copy_into FOLDER: kwin_wayland and the files named in DICTRA_WAYLAND_COPY
    local folder=$1 file
    mkdir -p "$folder"
    cp /usr/bin/kwin_wayland "$folder/kwin_wayland"
    for file in ${DICTRA_WAYLAND_COPY:-}; do
        cp "$file" "$folder/"
    done
}

# --- As root: run again as uid 65534 in a folder that user owns ------------------------------
if [[ $(id -u) -eq 0 ]]; then
    root=$(mktemp -d /tmp/dictra-kwinenv.XXXXXX)
    copy_into "$root/bin"
    cp "$script" "$root/bin/test-env-kwin.sh"
    cp "$(dirname "$script")/session-services.sh" "$root/bin/session-services.sh"
    entries=()
    mkdir -p "$root/entries"
    for entry in ${DICTRA_KWIN_ENTRIES:-}; do
        if [[ ! -f "$entry" ]]; then
            echo "test-env-kwin: no desktop entry $entry" >&2
            rm -rf "$root"
            exit 1
        fi
        cp "$entry" "$root/entries/"
        entries+=("$root/entries/$(basename "$entry")")
    done
    export DICTRA_KWIN_ENTRIES="${entries[*]}"
    command=("$@")
    if (($# > 0)) && [[ "$1" == */* ]]; then
        cp "$1" "$root/bin/"
        command[0]="$root/bin/$(basename "$1")"
    fi
    chown -R 65534:65534 "$root"
    chmod 700 "$root"
    cd "$root"
    DICTRA_KWIN_ROOT="$root" setpriv --reuid=65534 --regid=65534 --clear-groups \
        bash "$root/bin/test-env-kwin.sh" "${command[@]}" &
    child=$!
    trap 'kill -TERM "$child" 2>/dev/null || true' INT TERM
    set +e
    wait "$child"
    status=$?
    while kill -0 "$child" 2>/dev/null; do
        wait "$child"
        status=$?
    done
    set -e
    if [[ -z "${DICTRA_ENV_KEEP:-}" ]]; then
        rm -rf "$root"
    else
        echo "test-env-kwin: kept $root" >&2
    fi
    exit "$status"
fi

# --- The session, as an unprivileged user ----------------------------------------------------
if [[ -n "${DICTRA_KWIN_ROOT:-}" ]]; then
    root=$DICTRA_KWIN_ROOT
    own_root=
else
    root=$(mktemp -d /tmp/dictra-kwinenv.XXXXXX)
    chmod 700 "$root"
    copy_into "$root/bin"
    own_root=1
fi
unset DICTRA_KWIN_ROOT
pids=()

cleanup() {
    local status=$?
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 1 40); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -9 "$pid" 2>/dev/null || true
    done
    if [[ -n "$own_root" && -z "${DICTRA_ENV_KEEP:-}" ]]; then
        rm -rf "$root"
    elif [[ -n "$own_root" ]]; then
        echo "test-env-kwin: kept $root" >&2
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # wait_for SECONDS COMMAND...
    local limit=$(($1 * 20))
    shift
    for _ in $(seq 1 "$limit"); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.05
    done
    echo "test-env-kwin: timed out waiting for: $*" >&2
    return 1
}

mkdir -p "$root"/{home,config,data,state,cache,runtime,log,tmp,bin}
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_STATE_HOME="$root/state"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export DICTRADESK_DEBUG_LOG="$root/log/dictradesk_debug.log"
export DICTRA_ENV_ROOT="$root"
export DICTRA_WAYLAND_BIN="$root/bin"
export TMPDIR="$root/tmp"
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION
unset GNOME_KEYRING_CONTROL HYPRLAND_INSTANCE_SIGNATURE
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING
unset DICTRADESK_BACKEND_KEYS DICTRADESK_BACKEND_PASTE DICTRADESK_BACKEND_CLIPBOARD DICTRADESK_BACKEND_PILL
unset OPENAI_API_KEY DICTRADESK_API_BASE_URL DICTRADESK_SERVICE_KIND
# The app's own model checks would reach OpenAI's service at the default address (see test-env.sh).
export DICTRADESK_MODEL_CHECK=off

session_name=test-env-kwin
# shellcheck source=scripts/session-services.sh
source "$(dirname "$script")/session-services.sh"

# --- The desktop entries KWin's permission check reads -----------------------------------------
command_path=""
if (($# > 0)) && [[ "$1" == */* ]]; then
    command_path=$(readlink -f "$1")
fi
mkdir -p "$root/share/applications"
export XDG_DATA_DIRS="$root/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for entry in ${DICTRA_KWIN_ENTRIES:-}; do
    [[ -f "$entry" ]] || { echo "test-env-kwin: no desktop entry $entry" >&2; exit 1; }
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry" | head -n 1)
    [[ -n "$program" ]] || { echo "test-env-kwin: $entry has no Exec line" >&2; exit 1; }
    name=$(basename "$program")
    if [[ -x "$DICTRA_WAYLAND_BIN/$name" ]]; then
        program="$DICTRA_WAYLAND_BIN/$name"
    elif [[ -n "$command_path" && "$(basename "$command_path")" == "$name" ]]; then
        program=$command_path
    fi
    sed "s|^Exec=[^ ]*|Exec=$program|" "$entry" >"$root/share/applications/$(basename "$entry")"
done
unset DICTRA_KWIN_ENTRIES

# --- KWin, virtual output ----------------------------------------------------------------------
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=KDE KDE_SESSION_VERSION=5
"$root/bin/kwin_wayland" --virtual --no-lockscreen --no-kactivities \
    --width 1280 --height 720 >"$root/log/kwin.log" 2>&1 &
pids+=($!)
bus_has() { busctl --user status "$1"; }
wait_for 20 test -S "$XDG_RUNTIME_DIR/wayland-0" || { cat "$root/log/kwin.log" >&2; exit 1; }
wait_for 20 bus_has org.kde.kglobalaccel || { cat "$root/log/kwin.log" >&2; exit 1; }
export WAYLAND_DISPLAY=wayland-0

# --- The portal, with the KDE backend started by hand (the bus starts nothing) ----------------
/usr/libexec/xdg-permission-store >"$root/log/permission-store.log" 2>&1 &
pids+=($!)
QT_QPA_PLATFORM=wayland /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde >"$root/log/xdp-kde.log" 2>&1 &
pids+=($!)
wait_for 20 bus_has org.freedesktop.impl.portal.desktop.kde || { cat "$root/log/xdp-kde.log" >&2; exit 1; }
/usr/libexec/xdg-desktop-portal >"$root/log/xdp.log" 2>&1 &
pids+=($!)
wait_for 20 bus_has org.freedesktop.portal.Desktop || { cat "$root/log/xdp.log" >&2; exit 1; }

if (($# == 0)); then
    echo "test-env-kwin: inside the headless KWin session (WAYLAND_DISPLAY=$WAYLAND_DISPLAY); exit the shell to stop it." >&2
    set -- "${SHELL:-bash}"
fi
set +e
"$@"
status=$?
set -e
exit "$status"
