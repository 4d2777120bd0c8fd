#!/bin/sh
# Builds the program, TeskBase and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checking on) in build-asan/ and runs the
# whole test suite there; any sanitizer report fails its test. Network tests
# run in private network namespaces, which needs root.
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
scripts/install-deps.sh --test
echo "test-sanitizers: building in build-asan/ ..."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DDORSEL_ASAN=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
echo "test-sanitizers: running the suite under ASan+UBSan"
# Instrumented tests mostly wait on timers too, so more run side by side.
# The load tests stay with the normal build: they push thousands of
# connections and datagrams against time bounds that an instrumented build,
# several times slower, would measure rather than the code.
ctest --test-dir build-asan --output-on-failure -j8 -LE load "$@"
