#!/bin/sh
# CPU time graytop spends with --refresh 1 over a stretch of wall time, as a
# share of one core, at the machine's own process count and with 2000 extra
# idle processes; beside it, the CPU time of as many bare snapshots by the
# floor rawproc, taken in the same run with the same idle processes.
#
# usage: bench/measure_refresh_cpu.sh BUILD_DIR [SECONDS]
#   BUILD_DIR holds graytop (a Release build). SECONDS defaults to 60.
#   EXTRAS lists the extra process counts (default "0 2000").
#   rawproc.c comes from bench/reference/, or from the folder
#   GRAYTOP_BENCH_REFERENCE names.
set -eu

build=${1:?usage: measure_refresh_cpu.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
script=measure_refresh_cpu
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/graytop
[ -x "$exe" ] || { echo "measure_refresh_cpu: $exe not built" >&2; exit 2; }
. "$here/common.sh"

bench_reference rawproc
bench_helpers
bench_start_xvfb

# Among the idle processes: graytop for SECONDS, ended by SIGTERM (wall and
# CPU seconds), then "rawproc SECONDS" and "rawproc 0" (CPU seconds), then
# the process count.
measure() {
    "$tmp/idle" "$1" sh -c '
        "$1" -s "$2" "$3" --refresh 1 &&
        "$1" "$4" "$2" && "$1" "$4" 0 &&
        ls /proc | grep -c "^[0-9]"' - "$tmp/runtime" "$seconds" "$exe" "$tmp/rawproc"
}

# One snapshot a second, so the floor takes as many snapshots as seconds.
echo "extra  processes  wall_s  graytop_cpu_s  share_of_core  rawproc_cpu_s(${seconds} snapshots)  cpu_ratio"
for extra in ${EXTRAS:-0 2000}; do
    measure "$extra" >"$tmp/out"
    awk -v e="$extra" 'NR == 1 { w = $1; c = $2 } NR == 2 { k = $2 } NR == 3 { f = k - $2 } NR == 4 { n = $1 }
        END { printf "%5d  %9d  %6.1f  %13.3f  %12.4f%%  %30.3f  %9.2f\n", e, n, w, c, 100 * c / w, f, (f > 0 ? c / f : 0) }' \
        "$tmp/out"
done
