#!/usr/bin/env bash
# Every test suite: native, 32-bit under emulation, the PE file, the Windows files
# in an emulated Windows process (needs windows first), the release package
# built twice elsewhere and compared byte for byte, sanitizers, fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native i386 windows emulated release sanitize fuzz)

for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  if [ "$preset" = release ]; then
    tests/release/reproducible.sh
    continue
  fi
  if [ "$preset" = emulated ]; then
    # It runs the windows preset's files: make sure they are built and current.
    cmake --preset windows -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
    cmake --build --preset windows -j "$jobs"
  fi
  # Warnings are errors here (the strict set applies to text/, module/, tools/).
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
