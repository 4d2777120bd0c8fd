#!/bin/sh
# Builds and runs the working-latency benchmark (the program's --check
# against its --serve over a deep and a shallow queue, on a quiet machine
# and beside a CPU hog, the full check beside the quick one) inside a
# private network namespace (needs root). With --before REV it first
# measures the program as it was at git revision REV (today's driver; the
# old program knows no --quick, so it runs the full check only), then
# today's.
#
# Usage: scripts/bench-latency.sh [--before REV] [build dir] [driver options]
#   driver options: --runs N (5), --queues 400,10 (ms), --modes full,quick,
#   --loads idle,busy, --hogs N (1), --down 20, --up 8 (Mbit/s)
# A full check takes about 85 s, a quick one about 30 s; the default takes
# about an hour, longer with --before.
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
before=
if [ "$1" = "--before" ]; then
    before=$2
    shift 2
fi
build=${1:-build-bench}
[ $# -gt 0 ] && shift
configure() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORSEL_BUILD_BENCH=ON -DBUILD_TESTING=ON >/dev/null
}
configure . "$build"
cmake --build "$build" --target bench_latency DorselDiagnosisTool -j"$(nproc)"

if [ -n "$before" ]; then
    old=$build-before
    scripts/bench-old-tree.sh "$before" "$old"
    cmake --build "$old/build" --target DorselDiagnosisTool -j"$(nproc)"
    echo "== before: the program at $before"
    tests/harness/netns-run "$build/bench/bench_latency" --program "$old/build/app/DorselDiagnosisTool" \
        --modes full "$@"
    echo "== after: the program at $(git rev-parse --short HEAD)"
fi
exec tests/harness/netns-run "$build/bench/bench_latency" --program "$build/app/DorselDiagnosisTool" "$@"
