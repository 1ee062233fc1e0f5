#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package from build to removal, as a user would meet it: builds it with
# scripts/package.sh (lintian included), installs it with apt, runs the installed binary
# (--version, a transcription against a server on 127.0.0.1, the GUI in the headless session of
# scripts/test-env.sh with its tray icon and one whole dictation through the installed codec
# module; the GUI in the headless KDE Plasma session of scripts/test-env-kwin.sh, where KWin's
# permission check grants it fake input through the installed desktop entry), validates the
# installed desktop entries and AppStream file, then purges the package and checks that none of
# its files remain.
#   scripts/test-package.sh
# For CI, which runs as root on a throwaway machine (sudo is used otherwise). A dictradesk package
# that is already installed is left alone: the script then stops with an error.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "test-package: FAIL: $*" >&2
    exit 1
}

wait_for() { # wait_for SECONDS COMMAND... : polls every 0.1 s until the command succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# --- inside the headless session ------------------------------------------------------------

# A stand-in for the transcription service on 127.0.0.1: checks the bearer key (read from its
# standard input, never from argv or the environment), keeps each uploaded file and its type in
# $1, and answers with plain text.
serve_transcriptions() {
    python3 -c '
import email.parser, email.policy, http.server, os, sys
key = sys.stdin.readline().strip()
folder = sys.argv[1]
count = 0

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        global count
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path != "/v1/audio/transcriptions" or self.headers.get("Authorization") != "Bearer " + key:
            self.send_response(401)
            self.end_headers()
            return
        head = ("Content-Type: " + self.headers.get("Content-Type", "") + "\r\n\r\n").encode()
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        for part in message.iter_parts():
            if part.get_param("name", header="content-disposition") == "file":
                count += 1
                with open(os.path.join(folder, "upload-%d" % count), "wb") as f:
                    f.write(part.get_payload(decode=True))
                with open(os.path.join(folder, "upload-%d.type" % count), "w") as f:
                    f.write(part.get_content_type())
        reply = ("transcribed %d" % count).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
' "$1"
}

log_has() { grep -qF -- "$1" "$DICTRADESK_DEBUG_LOG"; }

# The tray host (trayer) has embedded a window of the dictradesk process.
tray_icon_present() {
    local panel
    panel=$(xwininfo -root -tree | awk '/"panel"/ { print $1; exit }')
    [[ -n "$panel" ]] && xwininfo -id "$panel" -tree | grep -qi '"dictradesk"'
}

server="" gui="" # the loopback server and the GUI, stopped when the session part ends
gui_gone() { [[ ! -e "/proc/$1" ]] || grep -q '^[0-9]* (.*) Z' "/proc/$1/stat"; }

in_session() {
    local version=$1 work="$DICTRA_ENV_ROOT/package" key text module
    mkdir -p "$work/uploads"
    # A key of this run only. It goes to the server and the keyring through standard input, and
    # to grep as a pattern file: never in an argument list or an environment.
    key="sk-package-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"

    serve_transcriptions "$work/uploads" <<<"$key" &
    server=$!
    trap 'kill ${server:+"$server"} ${gui:+"$gui"} 2>/dev/null || true' EXIT
    wait_for 10 test -s "$work/uploads/port" || fail "the loopback server did not start"
    DICTRADESK_API_BASE_URL="http://127.0.0.1:$(cat "$work/uploads/port")"
    export DICTRADESK_API_BASE_URL

    # The key in the session's keyring, stored the way QtKeychain stores it (printf is a builtin:
    # the key goes through a pipe, with no newline after it).
    printf '%s' "$key" | secret-tool store --label="DictraDesk API key" xdg:schema org.qt.keychain \
        user dictradesk_api_key server org.dictradesk.DictraDesk type plaintext ||
        fail "could not store the key in the session's keyring"

    espeak-ng -w "$work/speech.wav" "Package check." || fail "espeak-ng could not make a test recording"
    text=$(/usr/bin/dictradesk transcribe "$work/speech.wav") || fail "dictradesk transcribe failed"
    [[ "$text" == "transcribed 1" ]] || fail "dictradesk transcribe printed '$text'"
    cmp -s "$work/speech.wav" "$work/uploads/upload-1" || fail "the server did not receive the file as it is"
    echo "test-package: transcribe: ok" >&2

    /usr/bin/dictradesk >"$work/gui.out" 2>&1 &
    gui=$!
    wait_for 20 log_has "=== DictraDesk Started ===" || fail "the installed GUI did not log its start"
    wait_for 10 tray_icon_present || fail "no tray icon of dictradesk on the tray host"
    echo "test-package: GUI started, tray icon present" >&2

    # One dictation: recorded from the session's virtual microphone, compressed by the installed
    # codec module, sent to the loopback server.
    /usr/bin/dictradesk start || fail "dictradesk start did not reach the GUI"
    wait_for 10 log_has "Command start received" || fail "the GUI did not take the start command"
    paplay --device="$VSPK_SINK" "$work/speech.wav"
    /usr/bin/dictradesk stop || fail "dictradesk stop did not reach the GUI"
    wait_for 30 test -s "$work/uploads/upload-2.type" || fail "the dictation never reached the server"
    [[ "$(cat "$work/uploads/upload-2.type")" == audio/mp4 ]] ||
        fail "the dictation was sent as $(cat "$work/uploads/upload-2.type"), not compressed"
    [[ "$(head -c 8 "$work/uploads/upload-2" | tail -c 4)" == ftyp ]] || fail "the upload is not an M4A file"
    module=$(grep -o '/[^ ]*/libdictra_codec\.so$' "/proc/$gui/maps" | sort -u)
    [[ "$module" == /usr/lib/dictradesk/libdictra_codec.so || "$module" == /usr/lib/*/dictradesk/libdictra_codec.so ]] ||
        fail "the GUI loaded the codec module from '${module:-nowhere}'"
    echo "test-package: dictation compressed by $module: ok" >&2

    kill -TERM "$gui"
    wait_for 10 gui_gone "$gui" || fail "the GUI did not quit on SIGTERM"
    wait "$gui" || true
    secret-tool clear user dictradesk_api_key server org.dictradesk.DictraDesk || true
    if grep -qFf <(printf '%s\n' "$key") "$DICTRADESK_DEBUG_LOG" "$work/gui.out"; then
        fail "the API key appears in the clear in the debug log or the GUI's output"
    fi
}

# In the headless KWin session, its permission check on as on Plasma: KWin offers fake input (the
# paste) to the installed Qt program, which it recognises by the hidden entry that names its path.
# Run as `bash -c` so that it needs no file of the tree (the session runs as uid 65534 under root).
kwin_grant_check='
log_has() { grep -qF -- "$1" "$DICTRADESK_DEBUG_LOG" 2>/dev/null; }
/usr/bin/dictradesk >"$DICTRA_ENV_ROOT/log/gui.out" 2>&1 &
gui=$!
deadline=$((SECONDS + 30))
until log_has "=== DictraDesk Started ==="; do
    if ((SECONDS >= deadline)); then
        echo "test-package: FAIL: the installed GUI did not start in the KWin session" >&2
        cat "$DICTRA_ENV_ROOT/log/gui.out" >&2
        kill "$gui"
        exit 1
    fi
    sleep 0.1
done
status=0
if ! log_has "KWin fake input ready"; then
    echo "test-package: FAIL: KWin did not grant fake input to the installed GUI:" >&2
    grep -F "Desktop backends" "$DICTRADESK_DEBUG_LOG" >&2
    status=1
fi
kill -TERM "$gui"
wait "$gui" 2>/dev/null
exit "$status"'

# Checks of the installed files, run between the install and the purge.
check_installed() {
    local version=$1 files=$2 path metainfo=/usr/share/metainfo/org.dictradesk.DictraDesk.metainfo.xml
    local gui_entry=/usr/share/applications/org.dictradesk.DictraDesk.Gui.desktop
    [[ "$(/usr/bin/dictradesk --version)" == "dictradesk $version" ]] ||
        fail "/usr/bin/dictradesk --version does not print $version"
    for path in /usr/share/applications/org.dictradesk.DictraDesk.desktop "$gui_entry" \
        /usr/share/dictradesk/autostart/org.dictradesk.DictraDesk.desktop "$metainfo" \
        /usr/share/icons/hicolor/scalable/apps/org.dictradesk.DictraDesk.svg \
        /usr/share/man/man1/dictradesk.1.gz /usr/share/doc/dictradesk/copyright; do
        [[ -f "$path" ]] || fail "$path is not installed"
    done
    grep -q '/dictradesk/libdictra_codec\.so$' "$files" || fail "the codec module is not in its private folder"
    [[ -x /usr/libexec/dictradesk/dictradesk-gui ]] || fail "the Qt program is not in /usr/libexec/dictradesk"
    desktop-file-validate /usr/share/applications/org.dictradesk.DictraDesk.desktop "$gui_entry" \
        /usr/share/dictradesk/autostart/org.dictradesk.DictraDesk.desktop
    grep -qx 'Exec=/usr/libexec/dictradesk/dictradesk-gui' "$gui_entry" || fail "$gui_entry does not name the Qt program"
    grep -qx 'NoDisplay=true' "$gui_entry" || fail "$gui_entry is shown in menus"
    appstreamcli validate --no-net --pedantic "$metainfo"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo lists no release $version"
    echo "test-package: installed files: ok" >&2
    scripts/test-env.sh bash scripts/test-package.sh --in-session "$version"
    scripts/test-env-kwin.sh bash -c "$kwin_grant_check"
    echo "test-package: KWin fake input granted to the installed GUI: ok" >&2
}

# --- outside: build, install, check, purge ----------------------------------------------------

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

purge_and_check() {
    local files=$1 left=()
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq dictradesk >/dev/null
    if dpkg-query -W -f='${Status}' dictradesk 2>/dev/null | grep -q 'installed'; then
        fail "dictradesk is still installed after the purge"
    fi
    # Every file of the package is gone; a folder may stay only while another package owns it.
    while IFS= read -r path; do
        [[ -e "$path" || -L "$path" ]] || continue
        if [[ -d "$path" && ! -L "$path" ]] && dpkg-query -S "$path" >/dev/null 2>&1; then
            continue
        fi
        left+=("$path")
    done <"$files"
    ((${#left[@]} == 0)) || fail "left behind after the purge: ${left[*]}"
    echo "test-package: purged, no file left" >&2
}

files="" # what dpkg lists of the installed package
installed() { dpkg-query -W -f='${Status}' dictradesk 2>/dev/null | grep -q 'installed'; }

outside() {
    installed && fail "a dictradesk package is installed already; remove it first (this test installs and purges its own)"
    local deb version status=0
    deb=$(scripts/package.sh | tail -n 1)
    version=$(dpkg-deb --field "$deb" Version)
    files=$(mktemp)
    # However the checks end, the package does not stay installed.
    trap 'if installed; then "${sudo[@]}" apt-get purge -y -qq dictradesk >/dev/null; fi; rm -f "${files:-}"' EXIT

    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
    dpkg-query -L dictradesk >"$files"
    # A process of its own, so that set -e holds in it.
    bash scripts/test-package.sh --installed "$version" "$files" || status=$?
    purge_and_check "$files"
    ((status == 0)) || fail "the installed package failed a check (see above)"
    echo "test-package: dictradesk $version: ok" >&2
}

case "${1:-}" in
--in-session) in_session "$2" ;;
--installed) check_installed "$2" "$3" ;;
*) outside ;;
esac
