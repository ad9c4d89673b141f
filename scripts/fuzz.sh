#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a while.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 s each, every target)
# Each target starts from the seeds its own code writes; findings land in build-fuzz/findings/.
# KV_FUZZ_FLAGS adds libFuzzer flags, e.g. KV_FUZZ_FLAGS=-entropic=0 for the targets on the real
# DTM, whose many instrumented libraries make the default schedule spend most of its time on
# coverage bookkeeping.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --fuzz

seconds=${1:-60}
shift || true
build=${KV_FUZZ_BUILD_DIR:-build-fuzz}

# Tests are configured too: the pool's suite is built and run below.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_FUZZ=ON -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=OFF
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
else
  targets=("${targets[@]/#/fuzz_}")
  targets=("${targets[@]/#fuzz_fuzz_/fuzz_}")
fi
cmake --build "$build" --target "${targets[@]}"

# intercept_tls_get_addr=0: as for the tests (cmake/KvTestProperties.cmake), the runtime's guess at
# dynamic TLS blocks can crash the exit's leak scan.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# use_poisoned=1: the model's pool keeps freed blocks poisoned, linked through their first bytes; the
# leak check libFuzzer runs between inputs must follow those links, or it takes every kept block
# but the first of a list for a leak.
export LSAN_OPTIONS=use_poisoned=1

# This build sees the model's freed objects: a read after delete of a pooled object is reported.
# Checked by the pool's own death tests, built as the targets are; no target is fuzzed without it.
cmake --build "$build" --target ddmodel_foundation_tests
if ! "$build/bin/ddmodel_foundation_tests" --gtest_filter='SmallBlockPoolDeathTest.*' --gtest_brief=1; then
  echo "fuzz: this build does not see freed pooled objects (ddmodel_foundation_tests SmallBlockPoolDeathTest.*)"
  exit 1
fi
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  echo "== $t: $seconds s"
  # shellcheck disable=SC2086
  KV_FUZZ_SEED_DIR="$corpus" "$build/bin/$t" -max_total_time="$seconds" -print_final_stats=1 ${KV_FUZZ_FLAGS:-} \
    -artifact_prefix="$findings/" "$corpus" 2>&1 | grep -E '^(Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
done
