#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds the whole tree with
# AddressSanitizer and UndefinedBehaviorSanitizer, checks that each source compiles alone, and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step's wall-clock and processor time (its children's included).
TIMEFORMAT="test.sh: step done in %1R s (processor: %1U s user, %1S s system)"

time bash scripts/setup.sh
time bash scripts/format-check.sh
time python3 scripts/failure-check.py --self-test

build=${KV_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)

# A dropped HRESULT fails this build (-Werror=unused-result through KV_WERROR).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_TESTS=ON -DKV_WERROR=ON -DKV_UNITY_BUILD=ON
time cmake --build "$build" -j "$jobs"
# Each source of a unity batch but the first is read once more alone by the compiler (the batch hides
# a source that compiles only beside its neighbours; every other build compiles source by source),
# and the production files are judged for what silences the compiler (a cast to void, an empty
# handler, std::ignore of an HRESULT). It prints how far it is every 30 seconds.
time KV_FAILURE_CHECK_JOBS=$jobs python3 scripts/failure-check.py "$build"

# Every entry sets its own environment (the sanitizers' options in cmake/KvTestProperties.cmake).
time ctest --test-dir "$build" --output-on-failure -j "$jobs"
