#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a while.
#   scripts/fuzz.sh [target ...]     (default: all of them)
#   FUZZ_SECONDS=180 per target; FUZZ_JOBS targets at once (default: CPUs).
# Corpora grow in build-fuzz/corpus/<target>, starting from fuzz/corpus/<target>;
# a crash or a broken property leaves its input in build-fuzz/artifacts/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --fuzz

out=build-fuzz
seconds=${FUZZ_SECONDS:-180}
jobs=${FUZZ_JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(ssh_target known_hosts challenge shell_words helper_output commit_graph ignore_patterns)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 "${launcher[@]}" >/dev/null
cmake --build "$out"

run_one() {
  local name=$1 corpus=$out/corpus/$1 artifacts=$out/artifacts/$1/
  mkdir -p "$corpus" "$artifacts"
  cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  if "$out/fuzz_$name" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts" >"$out/$name.log" 2>&1; then
    echo "fuzz $name: ok, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$') runs in ${seconds} s, corpus $(ls "$corpus" | wc -l) inputs"
  else
    echo "fuzz $name: FAILED, see $out/$name.log and $artifacts"
    grep -m3 -E 'property broken|ERROR: |runtime error' "$out/$name.log" || true
    return 1
  fi
}

failed=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
