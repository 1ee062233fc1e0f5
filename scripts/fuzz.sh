#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with the fuzz preset (clang) and runs each on its seed corpus.
#   scripts/fuzz.sh --smoke     about 15 s per target; fails on any crash (what scripts/test.sh runs)
#   scripts/fuzz.sh SECONDS     SECONDS per target; prints "figure fuzz_execs_<target> N execs"
# Run it inside scripts/test-env.sh. New corpus entries and crash files go to a temporary folder,
# never into the repository; a crash's input is copied to a folder that is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_history_json fuzz_color_hex fuzz_transcription_response fuzz_legacy_key fuzz_text_rules
         fuzz_cleanup_answer fuzz_app_styles)

seconds=15
smoke=1
case "${1:---smoke}" in
--smoke) ;;
'' | *[!0-9]*)
    echo "usage: scripts/fuzz.sh [--smoke|SECONDS]" >&2
    exit 2
    ;;
*)
    seconds=$1
    smoke=0
    ;;
esac

cmake --preset fuzz >/dev/null
scripts/check-deps.sh build/fuzz
cmake --build --preset fuzz --target "${targets[@]}" -j "$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/dictra-fuzz.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

failed=()
for target in "${targets[@]}"; do
    mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$work/$target/artifacts/")
    [[ -f "fuzz/${target#fuzz_}.dict" ]] && args+=(-dict="fuzz/${target#fuzz_}.dict")
    log="$work/$target/log"
    echo "fuzz: running $target for $seconds s"
    # The first corpus folder receives new inputs: the temporary one; the seeds are only read.
    set +e
    "build/fuzz/fuzz/$target" "${args[@]}" "$work/$target/corpus" "fuzz/corpus/$target" >"$log" 2>&1
    status=$?
    set -e
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [[ -n "$execs" ]] || execs=$(sed -n 's/^#\([0-9]*\)[[:space:]]*DONE.*/\1/p' "$log" | tail -n 1)
    if ((status != 0)) || compgen -G "$work/$target/artifacts/*" >/dev/null; then
        kept=$(mktemp -d "/tmp/dictra-fuzz-crash-$target.XXXXXX")
        cp "$log" "$work/$target/artifacts/"* "$kept/" 2>/dev/null || true
        echo "fuzz: $target FAILED (exit $status); log and inputs kept in $kept" >&2
        grep -E -A12 '^(==[0-9]+==ERROR|fuzz check failed|SUMMARY)' "$log" | head -40 >&2 || tail -n 40 "$log" >&2
        failed+=("$target")
        continue
    fi
    if ((smoke)); then
        echo "fuzz: $target ok (${execs:-?} execs)"
    else
        echo "figure fuzz_execs_$target ${execs:-0} execs"
    fi
done

if ((${#failed[@]})); then
    echo "fuzz: failures in ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: all ${#targets[@]} targets passed"
