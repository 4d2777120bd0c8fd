#!/bin/sh
# Builds and runs the TCP bandwidth sender benchmark beside iperf3, inside a
# private network namespace (needs root). Usage: scripts/bench-tcp.sh [build dir]
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORSEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_tcpbandwidth -j"$(nproc)"
exec tests/harness/netns-run "$build/bench/bench_tcpbandwidth"
