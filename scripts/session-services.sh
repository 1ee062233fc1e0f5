# SPDX-License-Identifier: MIT
# The services both headless sessions share: a private D-Bus session bus (no service activation),
# gnome-keyring unlocked with a random password, PulseAudio with the virtual microphone "vmic" fed
# from the null sink "vspk". Sourced by scripts/test-env.sh and scripts/test-env-wayland.sh after
# they set root (the session folder with log/ and runtime/), XDG_RUNTIME_DIR, the pids array,
# wait_for and session_name; it starts the services, adds their PIDs and exports
# DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER and VSPK_SINK.

# --- D-Bus session bus without activation ---------------------------------------------------
cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
exec {bfd}<> <(:)
dbus-daemon --config-file="$root/bus.conf" --nofork --print-address="$bfd" >"$root/log/dbus.log" 2>&1 &
pids+=($!)
read -r -t 5 -u "$bfd" DBUS_SESSION_BUS_ADDRESS || { echo "$session_name: dbus-daemon did not start" >&2; exit 1; }
exec {bfd}<&-
export DBUS_SESSION_BUS_ADDRESS

# --- Secret Service (gnome-keyring, unlocked) ------------------------------------------------
keyring_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
gnome-keyring-daemon --foreground --unlock --components=secrets \
    < <(printf '%s' "$keyring_password") >"$root/log/keyring.log" 2>&1 &
pids+=($!)
unset keyring_password
secrets_ready() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
}
wait_for 10 secrets_ready

# --- PulseAudio with a virtual microphone ----------------------------------------------------
cat >"$root/pulse.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=vspk rate=16000 channels=1
load-module module-remap-source master=vspk.monitor source_name=vmic
set-default-source vmic
set-default-sink vspk
PA
pulseaudio -n -F "$root/pulse.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no --enable-memfd=no \
    >"$root/log/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
wait_for 10 pactl info
# An idle null sink renders in 2 s blocks; a silent stream keeps it running in small ones.
pacat --playback --device=vspk --latency-msec=20 --raw --format=s16le --rate=16000 --channels=1 /dev/zero \
    >"$root/log/pacat.log" 2>&1 &
pids+=($!)
sleep 0.1
pactl suspend-sink vspk 1 && pactl suspend-sink vspk 0
export VSPK_SINK=vspk
