#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them.
#   bash scripts/bench.sh [NAME...]     (default every bench_* program; NAME without the prefix)
# Extra Google Benchmark flags go in KV_BENCH_FLAGS, e.g. KV_BENCH_FLAGS=--benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${KV_BENCH_BUILD_DIR:-build-bench}
# Tests are configured too (only the benchmarks are built): a benchmark may use a layer's test rig.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(ninja -C "$build" -t targets all | sed -n 's/^bench_\([A-Za-z0-9_]*\): .*/\1/p' | sort -u)
fi
[ ${#names[@]} -gt 0 ] || { echo "no benchmarks"; exit 0; }
cmake --build "$build" --target "${names[@]/#/bench_}"
export QT_QPA_PLATFORM=offscreen
for n in "${names[@]}"; do
  echo "== bench_$n"
  (cd "$build" && "bin/bench_$n" ${KV_BENCH_FLAGS:-})
done
