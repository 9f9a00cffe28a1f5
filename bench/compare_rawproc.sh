#!/bin/sh
# Compares the cost of one graytop snapshot (BM_collect_processes) with the
# bare-syscall floor rawproc, at the machine's own process count and with
# 1000 and 5000 extra idle processes, alternating the two in every repetition.
#
# usage: bench/compare_rawproc.sh BUILD_DIR [REPETITIONS]
#   BUILD_DIR holds bench/graytop-bench (a Release build).
#   EXTRAS lists the extra process counts (default "0 1000 5000"; each must
#   be an argument of the benchmarks) and BENCHES the snapshot benchmarks set
#   beside rawproc (default BM_collect_processes; also
#   BM_collect_processes_threads, BM_collect_processes_again,
#   BM_collect_processes_filtered).
#   rawproc.c comes from bench/reference/, or from the folder
#   GRAYTOP_BENCH_REFERENCE names. 30000 extra processes need a
#   kernel.pid_max above the default 32768 (sysctl -w kernel.pid_max=131072
#   as root, and back afterwards).
set -eu

build=${1:?usage: compare_rawproc.sh BUILD_DIR [REPETITIONS]}
reps=${2:-5}
script=compare_rawproc
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/bench/graytop-bench
[ -x "$bench" ] || { echo "compare_rawproc: $bench not built" >&2; exit 2; }
. "$here/common.sh"

bench_reference rawproc
bench_helpers

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Both columns are medians over the repetitions; on a busy machine the CPU
# time ratio is the steadier one.
extras=${EXTRAS:-0 1000 5000}
benches=${BENCHES:-BM_collect_processes}

# shellcheck disable=SC2086
bench_check_pid_room $extras

echo "extra  processes  rawproc_us  graytop_us  wall_ratio  rawproc_cpu_us  graytop_cpu_us  cpu_ratio  benchmark   (medians of $reps)"
for extra in $extras; do
    case $extra in 0) k=2000 ;; 1000) k=400 ;; 5000) k=80 ;; *) k=30 ;; esac
    : >"$tmp/raw"
    for b in $benches; do : >"$tmp/gt-$b"; done
    i=0
    while [ "$i" -lt "$reps" ]; do
        # "rawproc 0" and "rawproc K" among the idle processes: microseconds
        # per snapshot, wall clock and CPU time. A first "rawproc 1" makes
        # the new processes' /proc entries, as the benchmarks' children have
        # theirs before the measurement.
        "$tmp/idle" "$extra" sh -c '"$1" "$2" 1 >/dev/null && "$1" "$2" 0 && "$1" "$2" "$3"' - \
            "$tmp/runtime" "$tmp/rawproc" "$k" >"$tmp/pair"
        awk -v k="$k" 'NR == 1 { w = $1; c = $2 }
            NR == 2 { printf "%.1f %.1f\n", ($1 - w) * 1e6 / k, ($2 - c) * 1e6 / k }' \
            "$tmp/pair" >>"$tmp/raw"
        # real_time, cpu_time and the processes counter of the one result row
        for b in $benches; do
            "$bench" --benchmark_filter="^$b/$extra(/|\$)" --benchmark_format=csv \
                --benchmark_min_time=1 2>/dev/null |
                awk -F, -v b="\"$b/" 'index($1, b) == 1 {print $3, $4, $NF}' >>"$tmp/gt-$b"
        done
        i=$((i + 1))
    done
    rawWall=$(cut -d' ' -f1 "$tmp/raw" | median)
    rawCpu=$(cut -d' ' -f2 "$tmp/raw" | median)
    for b in $benches; do
        gtWall=$(cut -d' ' -f1 "$tmp/gt-$b" | median)
        gtCpu=$(cut -d' ' -f2 "$tmp/gt-$b" | median)
        n=$(cut -d' ' -f3 "$tmp/gt-$b" | median)
        awk -v e="$extra" -v n="$n" -v rw="$rawWall" -v gw="$gtWall" -v rc="$rawCpu" -v gc="$gtCpu" -v b="$b" \
            'BEGIN {printf "%5d  %9d  %10.1f  %10.1f  %10.3f  %14.1f  %14.1f  %9.3f  %s\n", e, n, rw, gw, gw / rw, rc, gc, gc / rc, b}'
    done
done
