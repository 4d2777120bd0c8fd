#!/bin/sh
# Builds and runs the UDP bandwidth benchmark (our client and server beside
# iperf3's UDP mode on a link shaped at 2 to 300 Mbit/s) inside a private
# network namespace (needs root). With --before REV it first measures both
# sides as they were at git revision REV (today's driver built on that tree),
# then today's.
#
# Usage: scripts/bench-udp.sh [--before REV] [build dir] [driver options]
#   driver options: --runs N (3), --rates 2,5,20,80,300 (0: unshaped),
#   --upload 1 (the other direction), --upload-rate M (both directions,
#   the upload shaped to M)
# Each run takes about 90 s per rate; the default takes about 25 minutes,
# twice that with --before.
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
    cmake --build "$2" --target bench_udpbandwidth -j"$(nproc)"
}
configure . "$build"

if [ -n "$before" ]; then
    # The old tree with today's driver and harness, so that only the
    # measured code differs.
    old=$build-before
    rev=$(git rev-parse "$before")
    if [ "$(cat "$old/src/.rev" 2>/dev/null)" != "$rev" ]; then
        rm -rf "$old/src"
        mkdir -p "$old/src"
        git archive "$rev" | tar -x -C "$old/src"
        echo "$rev" > "$old/src/.rev"
    fi
    cp -r bench "$old/src/"
    cp -r tests/harness "$old/src/tests/"
    configure "$old/src" "$old/build"
    echo "== before: both sides at $before"
    tests/harness/netns-run "$old/build/bench/bench_udpbandwidth" "$@"
    echo "== after: both sides at $(git rev-parse --short HEAD)"
fi
exec tests/harness/netns-run "$build/bench/bench_udpbandwidth" "$@"
