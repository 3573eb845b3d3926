#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
#   scripts/test.sh            the normal build, in build/
#   scripts/test.sh sanitize   a build with AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
if [ "${1:-}" = "sanitize" ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON -DQUARN_WERROR=ON
  cmake --build build-sanitize -j"$jobs"
  cd build-sanitize
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_WERROR=ON
  cmake --build build -j"$jobs"
  cd build
fi
ctest --output-on-failure -j"$jobs" --timeout 600
