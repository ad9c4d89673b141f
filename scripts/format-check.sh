#!/usr/bin/env bash
# Fails when a C++ source of the tree is not formatted as the tree's .clang-format says, and names
# the files. Fix them with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  list() { git ls-files -- '*.cpp' '*.h'; }
else
  list() { find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print; }
fi

if ! out=$(list | xargs -r -P "$(nproc)" -n 40 clang-format --dry-run -Werror 2>&1); then
  echo "$out" | grep -E '^[^ ].*: error:' | cut -d: -f1 | sort -u | sed 's/^/format-check: not formatted: /'
  exit 1
fi
echo "format-check: every C++ source is formatted"
