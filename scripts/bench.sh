#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds DictraDesk in release mode and runs every benchmark (bench/*/bench_*) inside the
# headless session, printing "figure NAME VALUE UNIT" lines (medians, with their spread where a
# benchmark reports one) and, at the end, the ratios that matter side by side. Exits non-zero when
# any benchmark failed or left out a figure it declares.
#   scripts/bench.sh [--quick]      --quick: fewer repetitions (what CI could afford)
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the tree are hashed relative to it, so any clone reuses the compiler cache.
export CCACHE_BASEDIR="$PWD"

scripts/install-deps.sh
cmake --preset release -DDICTRA_BUILD_BENCH=ON >/dev/null
cmake --build --preset release -j "$(nproc)"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Each benchmark runs through bench/run-bench.sh, which fails it on a non-zero exit and on a figure
# of build/release/bench/figures.txt (what each one declares in its CMakeLists.txt) that it did not
# print with a number. This script fails when any of them failed.
figures=build/release/bench/figures.txt
status=0
scripts/test-env.sh bash -c '
    status=0
    while read -r name expected; do
        [[ "$name" != bench_wayland ]] || continue
        bench=$(find build/release/bench -type f -name "$name" -perm -u+x | head -n 1)
        echo "== $name" >&2
        if [[ -z "$bench" ]]; then
            echo "bench: $name was not built" >&2
            status=1
            continue
        fi
        bench/run-bench.sh "$expected" "$bench" "$@" </dev/null || { echo "bench: $name failed" >&2; status=1; }
    done <"$0"
    exit $status' "$figures" "$@" | tee "$out" || status=1

# The Wayland path runs on a headless sway as an unprivileged user, with its own copies of the app.
echo "== bench_wayland" >&2
DICTRA_WAYLAND_COPY="build/release/src/app/dictradesk build/release/src/app/dictradesk-gui
    build/release/src/audio/codec/libdictra_codec.so
    build/release/bench/dictation/dictation_paste_target" \
    bench/run-bench.sh "$(awk '$1 == "bench_wayland" { $1 = ""; print }' "$figures")" \
    scripts/test-env-wayland.sh build/release/bench/wayland/bench_wayland "$@" | tee -a "$out" ||
    { echo "bench: bench_wayland failed" >&2; status=1; }

figure() { awk -v n="$1" '$1 == "figure" && $2 == n { print $3 }' "$out" | tail -n 1; }
ratio() {
    local a b
    a=$(figure "$1"); b=$(figure "$2")
    if [[ -n "$a" && -n "$b" ]]; then
        awk -v a="$a" -v b="$b" -v t="$3" 'BEGIN { if (a > 0) printf "ratio %-45s %.1fx\n", t, b / a }'
    fi
}
echo
echo "== side by side"
ratio stop_to_m4a_ready_ms_60s encode_after_stop_ms_60s "stop->M4A: encode-after-stop / while-recording"
ratio release_to_text_ms release_to_text_ms_rtt100_cold "release->text: rtt100 cold / loopback"
grep -E '^figure (press_to_first_sample_ms|m4a_bytes_per_second|hotkey_handler_ns|release_to_text_ms|release_to_text_ms_rtt100_(warm|cold)|gui_stall_ms_after_release|level_meter_cpu_percent|release_to_text_ms_live_rtt100_300s|live_first_word_ms|streaming_cpu_percent|wayland_release_to_text_ms|command_to_first_sample_ms|startup_ms|idle_cpu_percent|idle_rss_mb|history_add_ms_100k) ' "$out" || true
if ((status != 0)); then
    echo "bench: at least one benchmark failed (see above)" >&2
fi
exit $status
