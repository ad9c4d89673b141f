#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds the whole tree with
# AddressSanitizer and UndefinedBehaviorSanitizer, checks that each source compiles alone, and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/format-check.sh
python3 scripts/failure-check.py --self-test

build=${KV_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)

# A dropped HRESULT fails this build (-Werror=unused-result through KV_WERROR).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_TESTS=ON -DKV_WERROR=ON -DKV_UNITY_BUILD=ON
cmake --build "$build" -j "$jobs"
# clang reads each source of the build alone: the unity build hides a source that compiles only
# beside its batch neighbours (every other build compiles source by source), and what silences the
# compiler ((void) on an HRESULT, an empty handler) is judged in the production sources.
KV_FAILURE_CHECK_JOBS=$jobs python3 scripts/failure-check.py "$build"

# Every entry sets its own environment (the sanitizers' options in cmake/KvTestProperties.cmake).
ctest --test-dir "$build" --output-on-failure -j "$jobs"
