#!/bin/sh
# How long --check takes to its verdict when the cause is certain, each case
# between private network namespaces joined by a veth pair (192.0.2.10 checks):
#   not-running  the peer 192.0.2.20 is up but does not run the program
#   nobody       nobody has the address 192.0.2.30 (no answer to ARP)
#   no-network   this machine has no IPv4 address at all
# Prints, per case, the seconds to the exit, the exit status and the terminal
# lines. Needs root; everything it creates goes when it ends.
#     bench/verdict-times.sh [build dir, default build-test]
set -e
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-test}" && pwd)
exec tests/harness/netns-run sh -c '
build=$1
work=$(mktemp -d)
trap "kill \$(cat \$work/pids) 2>/dev/null; rm -rf \$work" EXIT
# A host is a sleeping process in a namespace of its own.
host() { unshare --net sleep 600 >/dev/null 2>&1 & echo $! >>$work/pids; echo /proc/$!/ns/net; }
pair() {
    a=$(host); b=$(host); sleep 0.3
    ip link add vA$3 type veth peer name vB$3
    ip link set vA$3 netns $a
    ip link set vB$3 netns $b
    nsenter --net=$a sh -c "ip link set lo up && ip link set vA$3 up && ip addr add 192.0.2.10/24 dev vA$3 && ip route add 224.0.0.0/4 dev vA$3"
    nsenter --net=$b sh -c "ip link set lo up && ip link set vB$3 up && ip addr add 192.0.2.20/24 dev vB$3"
    eval "$1=\$a; $2=\$b"
}
timed() {
    name=$1; ns=$2; peer=$3
    mkdir -p $work/$name/home
    start=$(date +%s.%N)
    status=0
    HOME=$work/$name/home nsenter --net=$ns $build/app/DorselDiagnosisTool --check $peer >$work/$name/out 2>&1 || status=$?
    end=$(date +%s.%N)
    printf "%s: %.1f s, exit %s\n" $name $(echo "$end - $start" | bc) $status >$work/$name/summary
    sed "s/^/    /" $work/$name/out >>$work/$name/summary
}
pair checkA peerA 1
pair checkB peerB 2
lonely=$(host); sleep 0.3
nsenter --net=$lonely ip link set lo up
timed not-running $checkA 192.0.2.20 & t1=$!
timed nobody $checkB 192.0.2.30 & t2=$!
timed no-network $lonely 192.0.2.20 & t3=$!
wait $t1 $t2 $t3
for name in not-running nobody no-network; do cat $work/$name/summary; done
' verdict-times "$build"
