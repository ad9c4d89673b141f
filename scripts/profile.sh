#!/usr/bin/env bash
# Profiles with valgrind what the costs a frame meets consist of:
#   bash scripts/profile.sh transaction [N]   kvframe's upload at latency 0: a project with 1 + N uploads
#                                             (default 10) against one with 1, per device transaction
#   bash scripts/profile.sh reads             the plant's read cycles of two DTMs at latency 0: 6 cycles
#                                             against 2, per device transaction (bench_plant's count)
#   bash scripts/profile.sh first-dtm         the first and the second DTM of a fresh process (the probe)
#   bash scripts/profile.sh touched           the cache lines and pages that one read cycle of a DTM touches
#                                             (valgrind's lackey; some minutes)
#   bash scripts/profile.sh hot-functions     writes cmake/hot-functions.txt: the build's functions that
#                                             the plant's reads and kvframe's uploads run, which an
#                                             optimised build links next to each other
# Instruction counts do not move with the machine's speed, unlike the benchmarks' times; page faults,
# which cost much on some virtual machines, are not in them. Builds optimised in build-bench (or
# KV_BENCH_BUILD_DIR); needs valgrind and python3 (scripts/setup.sh --profile installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --profile

build=${KV_BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target kvframe kv_first_dtm_probe bench_plant kv_touched_memory
export QT_QPA_PLATFORM=offscreen KV_REGISTRY="$(realpath "$build")/registry.reg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "${1:-}" in
  transaction)
    further=${2:-10}
    uploads=()
    for ((i = 0; i <= further; ++i)); do uploads+=(upload); done
    for run in one many; do
      if [ $run = one ]; then set -- upload; else set -- "${uploads[@]}"; fi
      valgrind --tool=callgrind --callgrind-out-file="$work/$run.cg" "$build/bin/kvframe" --latency 0 --verbose \
        project "$work/$run.kvp" "$@" > "$work/$run.log" 2> "$work/$run.err" ||
        { cat "$work/$run.err" "$work/$run.log" >&2; exit 1; }
    done
    python3 scripts/callgrind_per_unit.py --unit transaction \
      --count-lines '> ' "$work/one.log" "$work/many.log" "$work/one.cg" "$work/many.cg"
    ;;
  reads)
    "$build/bin/bench_plant" --kv-plant-save "$work" 2
    for cycles in 2 6; do
      valgrind --tool=callgrind --callgrind-out-file="$work/$cycles.cg" --toggle-collect='*MeasuredPlantReads*' \
        "$build/bin/bench_plant" --kv-plant-reads "$work" $cycles > "$work/$cycles.out" 2> "$work/$cycles.err" ||
        { cat "$work/$cycles.err" >&2; exit 1; }
      # One line per transaction, as the upload's log has.
      seq "$(sed -n 's/^transactions=//p' "$work/$cycles.out")" | sed 's/^/> /' > "$work/$cycles.log"
    done
    python3 scripts/callgrind_per_unit.py --unit transaction \
      --count-lines '> ' "$work/2.log" "$work/6.log" "$work/2.cg" "$work/6.cg"
    ;;
  first-dtm)
    valgrind --tool=callgrind --callgrind-out-file="$work/probe.cg" --toggle-collect='*::Start(kv::frame*' \
      "$build/bin/kv_first_dtm_probe" > "$work/probe.log" 2> "$work/probe.err" ||
      { cat "$work/probe.err" >&2; exit 1; }
    python3 scripts/callgrind_per_unit.py --unit "both DTMs" "$work/probe.cg"
    ;;
  touched)
    "$build/bin/bench_plant" --kv-plant-save "$work" 2
    valgrind --tool=lackey --trace-mem=yes --log-fd=2 "$build/bin/bench_plant" --kv-plant-touch "$work" \
      "$work/maps" 2>&1 > /dev/null | "$build/bin/kv_touched_memory" "$work/maps"
    ;;
  hot-functions)
    "$build/bin/bench_plant" --kv-plant-save "$work" 2
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/reads.cg" \
      --toggle-collect='*MeasuredPlantReads*' "$build/bin/bench_plant" --kv-plant-reads "$work" 4 \
      > "$work/reads.out" 2> "$work/reads.err" || { cat "$work/reads.err" >&2; exit 1; }
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/uploads.cg" \
      --toggle-collect='_ZN2kv5frame12FrameProject6UploadEv' "$build/bin/kvframe" \
      --latency 0 project "$work/uploads.kvp" upload upload upload > "$work/uploads.log" 2> "$work/uploads.err" ||
      { cat "$work/uploads.err" "$work/uploads.log" >&2; exit 1; }
    python3 scripts/hot_functions.py "$(realpath "$build")" cmake/hot-functions.txt "$work/reads.cg" "$work/uploads.cg"
    ;;
  *)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
