#!/bin/sh
# Builds the program, TeskBase and the tests (installing what they need) and
# runs the whole test suite. Network tests run in private network
# namespaces, which needs root.
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
scripts/install-deps.sh --test
echo "test: building in build-test/ ..."
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build-test -j"$(nproc)"
echo "test: running the suite"
# Most tests wait on real timers, so more run side by side than there are cores.
ctest --test-dir build-test --output-on-failure -j12 "$@"
