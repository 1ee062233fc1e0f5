#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds DictraDesk in release mode and runs every benchmark (bench/*/bench_*) inside the
# headless session, printing "figure NAME VALUE UNIT" lines (medians, with their spread where a
# benchmark reports one) and, at the end, the ratios that matter side by side.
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
scripts/test-env.sh bash -c '
    status=0
    for bench in build/release/bench/*/bench_*; do
        [[ -x "$bench" && -f "$bench" && "$(basename "$bench")" != bench_wayland ]] || continue
        echo "== $(basename "$bench")" >&2
        "$bench" "$@" || { echo "bench: $(basename "$bench") failed" >&2; status=1; }
    done
    exit $status' bench "$@" | tee "$out"

# The Wayland path runs on a headless sway as an unprivileged user, with its own copies of the app.
echo "== bench_wayland" >&2
DICTRA_WAYLAND_COPY="build/release/src/app/dictradesk build/release/src/app/dictradesk-gui
    build/release/src/audio/codec/libdictra_codec.so
    build/release/bench/dictation/dictation_paste_target" \
    scripts/test-env-wayland.sh build/release/bench/wayland/bench_wayland "$@" | tee -a "$out" ||
    echo "bench: bench_wayland failed" >&2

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
grep -E '^figure (press_to_first_sample_ms|m4a_bytes_per_second|hotkey_handler_ns|release_to_text_ms|release_to_text_ms_live_rtt100_300s|live_first_word_ms|streaming_cpu_percent|wayland_release_to_text_ms|command_to_first_sample_ms|startup_ms|idle_cpu_percent|idle_rss_mb|history_add_ms_10000) ' "$out" || true
