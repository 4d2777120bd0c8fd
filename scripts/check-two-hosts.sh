#!/bin/sh
# The program on two hosts, by hand: two private network namespaces joined
# by a veth pair (192.0.2.10 and 192.0.2.20), one Xvfb display, the program
# in host A and, in host B, the program's window checking A from Start to
# the last result. Prints B's results and the lines A logged while serving;
# leaves a picture of B's window in build-test/two-hosts.png. Needs root;
# everything it creates goes when it ends.
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
scripts/install-deps.sh --test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build-test --target DorselDiagnosisTool e2e_checkside -j"$(nproc)"

exec tests/harness/netns-run sh -c '
set -e
build=$PWD/build-test
unshare --net sleep 300 & hostA=$!
unshare --net sleep 300 & hostB=$!
sleep 0.5
nsA=/proc/$hostA/ns/net
nsB=/proc/$hostB/ns/net
ip link add vA type veth peer name vB
ip link set vA netns $nsA
ip link set vB netns $nsB
nsenter --net=$nsA sh -c "ip link set lo up && ip link set vA up && ip addr add 192.0.2.10/24 dev vA && ip route add 224.0.0.0/4 dev vA"
nsenter --net=$nsB sh -c "ip link set lo up && ip link set vB up && ip addr add 192.0.2.20/24 dev vB && ip route add 224.0.0.0/4 dev vB"

display=90
while [ -e /tmp/.X11-unix/X$display ]; do display=$((display + 1)); done
Xvfb :$display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
export DISPLAY=:$display
homeA=$(mktemp -d)
homeB=$(mktemp -d)
trap "kill \$xvfb \$hostA \$hostB 2>/dev/null; rm -rf \$homeA \$homeB" EXIT

HOME=$homeA XDG_CONFIG_HOME=$homeA/.config nsenter --net=$nsA $build/app/DorselDiagnosisTool 2>/dev/null & programA=$!
sleep 2
echo "two-hosts: host B (192.0.2.20) checks host A (192.0.2.10), about 45 s"
HOME=$homeB XDG_CONFIG_HOME=$homeB/.config DORSEL_LAB_HOST=$(stat -L -c %i $nsB) nsenter --net=$nsB \
    $build/tests/app/e2e_checkside 192.0.2.10 --whole $build/two-hosts.png 2>/dev/null
kill -TERM $programA
wait $programA || true
echo "two-hosts: host A served:"
grep -hE "M-Search success|response to|send data to|udp bandwidth test|stop sending" $homeA/Documents/Tesk/Log/Common/*.log
'
