#!/usr/bin/env bash
# The run command: sets everything up, builds optimised, and runs the frame stand-in kvframe on
# the build tree's registry (every deliverable registered there by the build).
#   bash scripts/run.sh [kvframe arguments...]   (default: upload --device sim)
#   bash scripts/run.sh --window [--dtm fake] [--open ID...] [--grab DIR]
# kvframe --help lists the commands and options. Every deliverable is built: the DTM and its controls
# are created from the build tree's registry. --window runs offscreen without a display (useful with
# --grab).
set -euo pipefail
here=$PWD
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

bash scripts/setup.sh

build=${KV_RUN_BUILD_DIR:-build-run}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF > /dev/null
args=("$@")
window=0
for a in "${args[@]}"; do
  [ "$a" = "--window" ] && window=1
done
cmake --build "$build"
if [ $window -eq 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

if [ ${#args[@]} -eq 0 ]; then
  args=(upload --device sim)
fi
export KV_REGISTRY="$repo/$build/registry.reg"
cd "$here"
exec "$repo/$build/bin/kvframe" "${args[@]}"
