#!/bin/sh
# The source tree of an earlier revision, with today's benchmark drivers
# and test harness, configured for the benchmarks: for the benchmarks'
# --before, so that only the measured code differs. Kept while the revision
# stays the same.
#
# Usage: scripts/bench-old-tree.sh REV DIR   (the tree in DIR/src, its build in DIR/build)
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
rev=$(git rev-parse "$1")
old=$2
if [ "$(cat "$old/src/.rev" 2>/dev/null)" != "$rev" ]; then
    rm -rf "$old/src"
    mkdir -p "$old/src"
    git archive "$rev" | tar -x -C "$old/src"
    echo "$rev" > "$old/src/.rev"
fi
cp -r bench "$old/src/"
cp -r tests/harness "$old/src/tests/"
cmake -S "$old/src" -B "$old/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORSEL_BUILD_BENCH=ON -DBUILD_TESTING=ON >/dev/null
