#!/bin/sh
# Builds with ThreadSanitizer in build-tsan/ and runs the tests that drive
# the threads: the log system's concurrency test and the start and stop of
# the worker threads (SSDP listener, UDP bandwidth sender thread, UDP
# bandwidth receive thread). Needs root for the network namespaces.
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
scripts/install-deps.sh --test
tests="tst_logconcurrency tst_logdiagnose tst_ssdplistener tst_udpbandwidthserver tst_udpbandwidthsilence tst_bandwidthudptester"
echo "test-tsan: building in build-tsan/ ..."
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DDORSEL_TSAN=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target $tests
echo "test-tsan: running" $tests
ctest --test-dir build-tsan --output-on-failure -j4 -R "^($(echo $tests | tr ' ' '|'))\$" "$@"
