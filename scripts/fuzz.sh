#!/bin/sh
# Builds the libFuzzer targets (fuzz/) with clang in build-fuzz/ and runs
# each one for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target>/ with the words of fuzz/dict/<target>.dict. Any
# crash, leak or sanitizer report fails.
#   scripts/fuzz.sh [seconds per target, default 60]
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
scripts/install-deps.sh --fuzz
seconds=${1:-60}
build=build-fuzz

echo "fuzz: building in $build/ ..."
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DDORSEL_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzzers -j"$(nproc)"

# New inputs go to a scratch corpus beside the build, never into the seeds.
runs="$build/fuzz/runs"
rm -rf "$runs"
targets=$(ls fuzz/corpus)
for target in $targets; do
    mkdir -p "$runs/$target/corpus"
done

# As many targets side by side as there are cores; each records its outcome.
echo "fuzz: running each target for $seconds s:" $targets
printf '%s\n' $targets | xargs -P "$(nproc)" -I{} sh -c '
    if "$0/fuzz/$3" -max_total_time="$2" -print_final_stats=1 -artifact_prefix="$1/$3/" \
            -dict="fuzz/dict/$3.dict" "$1/$3/corpus" "fuzz/corpus/$3" >"$1/$3/log" 2>&1; then
        echo passed >"$1/$3/outcome"
    else
        echo failed >"$1/$3/outcome"
    fi' "$build" "$runs" "$seconds" {}

failed=""
for target in $targets; do
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$target/log")
    if [ "$(cat "$runs/$target/outcome")" = passed ]; then
        echo "fuzz: $target: ${executions:-?} executions, no finding"
    else
        echo "fuzz: $target FAILED (log and input in $runs/$target/):" >&2
        tail -n 60 "$runs/$target/log" >&2
        failed="$failed $target"
    fi
done
[ -z "$failed" ] || { echo "fuzz: failed:$failed" >&2; exit 1; }
