#!/usr/bin/env bash
# Runs every benchmark; each prints its own figures and ratios.
set -euo pipefail
build=${1:-build}
"$build/bench/frame_bench"
"$build/bench/screens_bench"
"$build/bench/fetch_bench"
"$build/bench/input_latency_bench" "$build/bench-data"
"$build/bench/snapshot_bench" "${@:2}"
