#!/bin/sh
# What --prometheus FILE adds to a run with --refresh 1: graytop's CPU time
# over SECONDS of wall time without and with it, both with --batch (MODE=window
# runs them as windows on a private X server instead). The two runs go side
# by side among the same extra idle processes, so both meet the same
# machine; ROUNDS pairs are summed. The file is replaced after
# every snapshot in PROMETHEUS_DIR (default: a scratch folder under /tmp).
#
# usage: bench/measure_prometheus_cpu.sh BUILD_DIR [SECONDS]
#   BUILD_DIR holds graytop (a Release build). SECONDS defaults to 30.
#   ROUNDS (default 3) pairs of runs at each of EXTRAS (default "0 2000")
#   extra process counts.
set -eu

build=${1:?usage: measure_prometheus_cpu.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
rounds=${ROUNDS:-3}
script=measure_prometheus_cpu
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/graytop
[ -x "$exe" ] || { echo "measure_prometheus_cpu: $exe not built" >&2; exit 2; }
. "$here/common.sh"

bench_helpers
if [ "${MODE:-batch}" = window ]; then
    bench_start_xvfb
    mode_flag=""
else
    mode_flag="--batch"
fi
folder=${PROMETHEUS_DIR:-$tmp/textfile}

# Among the idle processes: both runs at once, each ended by SIGTERM after
# SECONDS; their "wall cpu" lines in $tmp/plain and $tmp/prom, then the
# process count.
measure() {
    "$tmp/idle" "$1" sh -c '
        "$1" -s "$2" "$3" $6 --refresh 1 >"$5/plain" & plain=$!
        "$1" -s "$2" "$3" $6 --refresh 1 --prometheus "$4" >"$5/prom" & prom=$!
        wait $plain && wait $prom &&
        ls /proc | grep -c "^[0-9]"' - "$tmp/runtime" "$seconds" "$exe" "$folder/graytop.prom" "$tmp" "$mode_flag"
}

echo "extra  processes  rounds  wall_s  plain_cpu_s  prometheus_cpu_s  cpu_ratio"
for extra in ${EXTRAS:-0 2000}; do
    : >"$tmp/sums"
    round=0
    while [ "$round" -lt "$rounds" ]; do
        processes=$(measure "$extra")
        [ -s "$folder/graytop.prom" ] || { echo "$script: no $folder/graytop.prom written" >&2; exit 1; }
        echo "$(cat "$tmp/plain") $(cat "$tmp/prom") $processes" >>"$tmp/sums"
        round=$((round + 1))
    done
    awk -v e="$extra" -v r="$rounds" '{ w += $1; p += $2; q += $4; n = $5 }
        END { printf "%5d  %9d  %6d  %6.1f  %11.3f  %16.3f  %9.3f\n", e, n, r, w, p, q, (p > 0 ? q / p : 0) }' \
        "$tmp/sums"
done
