#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command inside DictraDesk's own headless Wayland session:
#   - sway (wlroots) with the headless backend, one 1280x720 output, no XWayland, and a virtual
#     keyboard kept on the seat for the whole session (wtype), so that applications always have a
#     keyboard bound before the first synthetic key,
#   - a private D-Bus session bus (no service activation) with gnome-keyring unlocked,
#   - PulseAudio with a virtual microphone "vmic" fed from the null sink "vspk",
#   - XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, HOME and the debug log
#     in a temporary folder, so nothing touches a user's settings, keyring or recordings.
# Everything started here is stopped by its PID when the command ends; the command's exit status
# is returned. DICTRA_ENV_KEEP=1 keeps the temporary folder.
#
#   scripts/test-env-wayland.sh COMMAND [ARGS...]
#   scripts/test-env-wayland.sh                   an interactive shell inside the session
#
# sway refuses to run as root. Run as root (as CI does), the script copies into a folder of its
# own the command's executable (when COMMAND is a path) and every file named in
# DICTRA_WAYLAND_COPY (space-separated paths, e.g. helper programs, or the app and its codec
# module, which must stay side by side), hands the folder to uid 65534 and runs again as that
# user with the copy of the command. The other arguments are passed as they are: they must make
# sense to that user (absolute paths it can read). The working directory is the temporary folder.
#
# Inside, WAYLAND_DISPLAY and SWAYSOCK name the compositor (tests add key bindings with
# `swaymsg bindsym ...`), DICTRA_WAYLAND_BIN the folder holding the copies, DICTRA_ENV_ROOT the
# temporary folder and VSPK_SINK the sink to play speech into. DISPLAY and QT_QPA_PLATFORM are
# unset, so Qt applications started inside run on Wayland.
set -euo pipefail

script=$(readlink -f "$0")

copy_into() { # copy_into FOLDER: the files named in DICTRA_WAYLAND_COPY
    local folder=$1 file
    mkdir -p "$folder"
    for file in ${DICTRA_WAYLAND_COPY:-}; do
        cp "$file" "$folder/"
    done
}

# --- As root: run again as uid 65534 in a folder that user owns ------------------------------
if [[ $(id -u) -eq 0 ]]; then
    root=$(mktemp -d /tmp/dictra-wlenv.XXXXXX)
    copy_into "$root/bin"
    cp "$script" "$root/bin/test-env-wayland.sh"
    cp "$(dirname "$script")/session-services.sh" "$root/bin/session-services.sh"
    command=("$@")
    if (($# > 0)) && [[ "$1" == */* ]]; then
        cp "$1" "$root/bin/"
        command[0]="$root/bin/$(basename "$1")"
    fi
    chown -R 65534:65534 "$root"
    chmod 700 "$root"
    cd "$root"
    DICTRA_WAYLAND_ROOT="$root" setpriv --reuid=65534 --regid=65534 --clear-groups \
        bash "$root/bin/test-env-wayland.sh" "${command[@]}" &
    child=$!
    trap 'kill -TERM "$child" 2>/dev/null || true' INT TERM
    # A signal interrupts wait; wait again until the session has really ended.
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
        echo "test-env-wayland: kept $root" >&2
    fi
    exit "$status"
fi

# --- The session, as an unprivileged user ----------------------------------------------------
if [[ -n "${DICTRA_WAYLAND_ROOT:-}" ]]; then
    root=$DICTRA_WAYLAND_ROOT # made, and removed afterwards, by the root part above
    own_root=
else
    root=$(mktemp -d /tmp/dictra-wlenv.XXXXXX)
    chmod 700 "$root"
    copy_into "$root/bin"
    own_root=1
fi
unset DICTRA_WAYLAND_ROOT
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
        echo "test-env-wayland: kept $root" >&2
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
    echo "test-env-wayland: timed out waiting for: $*" >&2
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
# Nothing from the calling desktop may change which platform the tests run on.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION
unset GNOME_KEYRING_CONTROL
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING
unset DICTRADESK_BACKEND_KEYS DICTRADESK_BACKEND_PASTE DICTRADESK_BACKEND_CLIPBOARD DICTRADESK_BACKEND_PILL
unset OPENAI_API_KEY DICTRADESK_API_BASE_URL DICTRADESK_SERVICE_KIND
# The app's own model checks would reach OpenAI's service at the default address (see test-env.sh).
export DICTRADESK_MODEL_CHECK=off

session_name=test-env-wayland
# shellcheck source=scripts/session-services.sh
source "$(dirname "$script")/session-services.sh"

# --- sway, headless ---------------------------------------------------------------------------
cat >"$root/sway.conf" <<'CONF'
output HEADLESS-1 resolution 1280x720
xwayland disable
CONF
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$root/sway.conf" \
    >"$root/log/sway.log" 2>&1 &
pids+=($!)
sway_socket() { compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock"; }
wayland_socket() { compgen -G "$XDG_RUNTIME_DIR/wayland-*" | grep -v '\.lock$'; }
wait_for 10 sway_socket || { cat "$root/log/sway.log" >&2; exit 1; }
wait_for 10 wayland_socket || { cat "$root/log/sway.log" >&2; exit 1; }
SWAYSOCK=$(sway_socket | head -n 1)
WAYLAND_DISPLAY=$(basename "$(wayland_socket | head -n 1)")
export SWAYSOCK WAYLAND_DISPLAY
wait_for 10 swaymsg -t get_version

# Without a keyboard on the seat between synthetic keystrokes, an application binds its keyboard
# only after the first key went by, and that key is lost.
wtype -s 3600000 >"$root/log/wtype.log" 2>&1 &
pids+=($!)
seat_keyboard() { swaymsg -t get_inputs | grep -q '"type": "keyboard"'; }
wait_for 10 seat_keyboard

if (($# == 0)); then
    echo "test-env-wayland: inside the headless session (WAYLAND_DISPLAY=$WAYLAND_DISPLAY); exit the shell to stop it." >&2
    set -- "${SHELL:-bash}"
fi
set +e
"$@"
status=$?
set -e
exit "$status"
