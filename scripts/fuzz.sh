#!/bin/bash
# Runs every fuzz target of a fuzz build for SECONDS each, JOBS at a time.
# Seeds come from fuzz/corpus/<target> (read only); what a run learns is kept
# in BUILD/corpus/<target> for the next run, and an input that fails is saved
# as BUILD/artifacts/<target>-crash-... .
# usage: scripts/fuzz.sh BUILD SECONDS JOBS
set -eu

build=$1
seconds=$2
jobs=$3
seeds=$(dirname "$0")/../fuzz/corpus

mkdir -p "$build/logs" "$build/artifacts"
targets=$(cd "$build" && ls fuzz_* | grep -v '\.' || true)
[ -n "$targets" ] || { echo "fuzz: no targets in $build" >&2; exit 1; }

run_one() {
    name=$1
    # New inputs go to the first folder only; the seeds are read, never
    # written, and a target without seeds starts from nothing.
    mkdir -p "$build/corpus/$name"
    set -- "$build/corpus/$name"
    [ -d "$seeds/$name" ] && set -- "$@" "$seeds/$name"
    if "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
        "$@" >"$build/logs/$name.log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/logs/$name.log")
        echo "fuzz: $name: $runs runs in ${seconds} s, $rate per second"
    else
        echo "fuzz: $name FAILED; the end of $build/logs/$name.log:" >&2
        tail -n 40 "$build/logs/$name.log" >&2
        return 1
    fi
}

failed=0
# A plain job pool, so the targets share the machine's cores.
running=0
for name in $targets; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit $failed
