#!/bin/sh
# The metrics endpoint's goals, between two private network namespaces
# joined by a veth pair: 192.0.2.10 runs --serve --metrics and probes
# 192.0.2.20, which runs --serve. A driver in the first namespace asks
# /probe N times in a row (each check measuring SECONDS each way) and,
# while each probe runs, /metrics every 100 ms. Prints:
#   - each probe's answer time beyond its check's own duration
#     (goal: within 1 s),
#   - /metrics' answer times while probes run (goal: within 50 ms),
#   - the resident memory after 10 probes and after N (goal: within 2 MB).
# Needs root; everything it creates goes when it ends.
#     bench/exporter-goals.sh [build dir, default build-test] [N, default 100] [SECONDS, default 2]
set -e
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-test}" && pwd)
exec tests/harness/netns-run sh -c '
build=$1; probes=$2; seconds=$3; driver=$4
work=$(mktemp -d)
trap "kill \$(cat \$work/pids) 2>/dev/null; rm -rf \$work" EXIT
# A host is a sleeping process in a namespace of its own.
host() { unshare --net sleep 100000 >/dev/null 2>&1 & echo $! >>$work/pids; echo /proc/$!/ns/net; }
a=$(host); b=$(host); sleep 0.3
ip link add vA type veth peer name vB
ip link set vA netns $a
ip link set vB netns $b
nsenter --net=$a sh -c "ip link set lo up && ip link set vA up && ip addr add 192.0.2.10/24 dev vA && ip route add 224.0.0.0/4 dev vA"
nsenter --net=$b sh -c "ip link set lo up && ip link set vB up && ip addr add 192.0.2.20/24 dev vB && ip route add 224.0.0.0/4 dev vB"
mkdir -p $work/a $work/b

HOME=$work/b nsenter --net=$b $build/app/DorselDiagnosisTool --serve >/dev/null 2>&1 & echo $! >>$work/pids
HOME=$work/a nsenter --net=$a $build/app/DorselDiagnosisTool --serve --metrics 9559 --length $seconds >/dev/null 2>&1 & echo $! >>$work/pids
sleep 2
nsenter --net=$a python3 "$driver" 127.0.0.1:9559 192.0.2.20 "$probes"
' exporter-goals "$build" "${2:-100}" "${3:-2}" "$(pwd)/bench/exporter-goals.py"
