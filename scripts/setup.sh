#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Does nothing when they are all present. With --fuzz or --profile, also what scripts/fuzz.sh or
# scripts/profile.sh needs.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  lld  # the faster linker, taken when present
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libxerces-c-dev fonts-dejavu-core
  libboost-context-dev  # the fibers' context switch (platform/loop/Fiber.cpp)
  clang-format  # scripts/format-check.sh, run by scripts/test.sh
  python3 clang-tools-14  # scripts/failure-check.py (clang-query where the text cannot tell), run by scripts/test.sh
  locales  # locale sources: a test builds a decimal-comma locale from them with localedef
)
# --fuzz: also clang and its runtimes, for the libFuzzer build of scripts/fuzz.sh.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# --profile: also what scripts/profile.sh needs.
if [ "${1:-}" = "--profile" ]; then
  packages+=(valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
$sudo apt-get update -qq
# -q, not -qq: a line per package unpacked and set up, so a slow install shows that it moves.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
