#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command inside DictraDesk's own headless desktop session:
#   - Xvfb (1280x800x24) with openbox as window manager and trayer as system tray,
#   - a private D-Bus session bus (no service activation) with gnome-keyring unlocked,
#   - the AT-SPI accessibility bus (at-spi-bus-launcher) for screen-reader tests,
#   - PulseAudio with a virtual microphone "vmic" fed from the null sink "vspk",
#   - XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, HOME and the debug log
#     in a temporary folder, so nothing touches a user's settings, keyring or recordings.
# Everything started here is stopped by its PID when the command ends.
#
#   scripts/test-env.sh COMMAND [ARGS...]   (e.g. scripts/test-env.sh ctest --test-dir build/ci)
#   scripts/test-env.sh                     an interactive shell inside the session
#
# Inside, DICTRA_ENV_ROOT names the temporary folder and VSPK_SINK the sink to play speech into
# (paplay --device=vspk speech.wav).
set -euo pipefail

root=$(mktemp -d /tmp/dictra-env.XXXXXX)
chmod 700 "$root"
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
    if [[ -z "${DICTRA_ENV_KEEP:-}" ]]; then
        rm -rf "$root"
    else
        echo "test-env: kept $root" >&2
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
    echo "test-env: timed out waiting for: $*" >&2
    return 1
}

mkdir -p "$root"/{home,config,data,state,cache,runtime,log,tmp}
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_STATE_HOME="$root/state"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export DICTRADESK_DEBUG_LOG="$root/log/dictradesk_debug.log"
export DICTRA_ENV_ROOT="$root"
export TMPDIR="$root/tmp"
# Nothing from the calling desktop may change which platform the tests run on.
unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE WAYLAND_DISPLAY DESKTOP_SESSION GNOME_KEYRING_CONTROL
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING
unset DICTRADESK_BACKEND_KEYS DICTRADESK_BACKEND_PASTE DICTRADESK_BACKEND_CLIPBOARD DICTRADESK_BACKEND_PILL
unset OPENAI_API_KEY DICTRADESK_API_BASE_URL DICTRADESK_SERVICE_KIND
# The running app asks the service about its model by itself (at start and hourly); with the
# default address that is OpenAI's own service, which tests never reach. A test that wants the
# check points the app at its own server and removes this.
export DICTRADESK_MODEL_CHECK=off

# --- X server, window manager, tray -------------------------------------------------------
exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1280x800x24 -nolisten tcp >"$root/log/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 1 100); do
    if read -r -t 0.1 -u "$dfd" display && [[ -n "$display" ]]; then break; fi
done
exec {dfd}<&-
[[ -n "$display" ]] || { echo "test-env: Xvfb did not start" >&2; cat "$root/log/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

session_name=test-env
# shellcheck source=scripts/session-services.sh
source "$(dirname "$(readlink -f "$0")")/session-services.sh"

# --- accessibility bus (AT-SPI) --------------------------------------------------------------
# Screen-reader tests walk the accessible tree of DictraDesk's windows over the AT-SPI bus; the
# launcher registers it on the session bus and stops the bus's daemon when it ends.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$root/log/at-spi.log" 2>&1 &
pids+=($!)
a11y_ready() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | grep -q unix
}
wait_for 10 a11y_ready

# --- window manager and tray -----------------------------------------------------------------
openbox --sm-disable >"$root/log/openbox.log" 2>&1 &
pids+=($!)
# trayer can die on an X error when a test process that owns a tray icon ends abruptly; a dead tray
# would fail every later test that looks for the icon, so it is restarted whenever it exits.
keep_tray() {
    set +e
    local child=""
    trap '[[ -n "$child" ]] && kill "$child" 2>/dev/null && wait "$child"; exit 0' TERM
    while :; do
        trayer --edge top --align left --widthtype request --height 32 --SetDockType true --transparent false \
            >>"$root/log/trayer.log" 2>&1 &
        child=$!
        wait "$child"
        echo "test-env: trayer exited with status $?; restarting it" >>"$root/log/trayer.log"
        sleep 0.2
    done
}
keep_tray &
pids+=($!)
tray_ready() { xprop -root _NET_SUPPORTING_WM_CHECK && xwininfo -root -tree | grep -qi 'panel\|trayer'; }
wait_for 5 tray_ready || true

if (($# == 0)); then
    echo "test-env: inside the headless session (DISPLAY=$DISPLAY); exit the shell to stop it." >&2
    set -- "${SHELL:-bash}"
fi
set +e
"$@"
status=$?
set -e
exit "$status"
