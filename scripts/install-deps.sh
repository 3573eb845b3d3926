#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need.
#   scripts/install-deps.sh        the build and the tests
#   scripts/install-deps.sh fuzz   also clang and its runtime, for the fuzz targets (scripts/fuzz.sh)
set -euo pipefail
packages=(cmake make g++ pkg-config libsqlite3-dev libicu-dev libsodium-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev sqlite3)
[ "${1:-}" = fuzz ] && packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
