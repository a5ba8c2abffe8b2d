#!/usr/bin/env bash
# Runs every benchmark; each prints its own figures and ratios.
set -euo pipefail
build=${1:-build}
"$build/bench/frame_bench"
"$build/bench/screens_bench"
"$build/bench/fetch_bench"
"$build/bench/input_latency_bench" "$build/bench-data"
"$build/bench/snapshot_bench" "${@:2}"
"$build/bench/encoding_filter_bench"
"$build/bench/text_layout_bench"
"$build/bench/reload_soak_bench"
"$build/bench/line_staging_bench"
"$build/bench/long_line_bench"
# The generated 100,000- and 1,000,000-commit histories are cached between runs.
SELVANE_BENCH_CACHE=${SELVANE_BENCH_CACHE:-$build/bench-data} "$build/bench/history_bench"
SELVANE_BENCH_CACHE=${SELVANE_BENCH_CACHE:-$build/bench-data} "$build/bench/bounded_load_bench"
