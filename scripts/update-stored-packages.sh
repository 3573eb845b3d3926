#!/usr/bin/env bash
# Writes the reviewed copies of the generators' stored packages (tests/<job>/stored/*.json)
# anew from the generators of a build, then lists the copies that changed: review their
# difference (git diff) before committing them.
#   scripts/update-stored-packages.sh [BUILD_FOLDER]    (build/ by default, configured with the tests)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j4 --target stored_package_tests
QUARN_UPDATE_STORED_PACKAGES=1 "$build/tests/jobs/stored_package_tests" --gtest_brief=1 \
    --gtest_filter='Generators/StoredPackage.*'
# A copy that no generator run writes any more is named here, to be removed.
"$build/tests/jobs/stored_package_tests" --gtest_brief=1 --gtest_filter='StoredPackages.*'
git status --short -- tests/*/stored/
