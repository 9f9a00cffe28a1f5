#!/bin/sh
# Compares `graytop --batch` as a whole process (start, one snapshot, the
# table, exit) with the bare /proc reader `rawproc 1` and with
# `ps -eo pid,lstart,etimes,comm --sort=start_time`, at the machine's own
# process count and with 10000 extra idle processes. Every round runs each
# command once, in turn, so the machine's drift touches all alike; the
# figures are medians over the rounds, and the ratios are graytop's over
# the other's (the targets: at most 1.5 over rawproc, at most 0.5 over ps).
#
# usage: bench/compare_batch.sh BUILD_DIR [ROUNDS]
#   BUILD_DIR holds graytop (a Release build); ROUNDS defaults to 30.
#   EXTRAS lists the extra process counts (default "0 10000"). The graytop
#   rows are `--batch` (the top 10, as without --top) and `--batch --top
#   1000000000` (every process, as ps and rawproc read every one).
#   OPTIONS, when set, adds a row of `--batch OPTIONS` (split at spaces),
#   such as OPTIONS="--columns pid,user,age,cpu,rss,args --sort cpu".
#   rawproc.c comes from bench/reference/, or from the folder
#   GRAYTOP_BENCH_REFERENCE names.
set -eu

build=${1:?usage: compare_batch.sh BUILD_DIR [ROUNDS]}
rounds=${2:-30}
script=compare_batch
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/graytop
[ -x "$exe" ] || { echo "$script: $exe not built" >&2; exit 2; }
command -v ps >/dev/null || { echo "$script: ps not installed" >&2; exit 2; }
. "$here/common.sh"

bench_reference rawproc
bench_helpers
unset DISPLAY  # --batch needs none

extras=${EXTRAS:-0 10000}
# shellcheck disable=SC2086
bench_check_pid_room $extras

# One round among the idle processes: "name wall cpu" per command, then the
# process count.
cat >"$tmp/rounds.sh" <<'EOF'
runtime=$1 rawproc=$2 exe=$3 rounds=$4 options=$5
i=0
while [ "$i" -lt "$rounds" ]; do
    echo "rawproc $("$runtime" "$rawproc" 1)"
    echo "batch $("$runtime" "$exe" --batch)"
    echo "batch_all $("$runtime" "$exe" --batch --top 1000000000)"
    # shellcheck disable=SC2086
    [ -z "$options" ] || echo "batch_options $("$runtime" "$exe" --batch $options)"
    echo "ps $("$runtime" ps -eo pid,lstart,etimes,comm --sort=start_time)"
    i=$((i + 1))
done
echo "count $(ls /proc | grep -c '^[0-9]')"
EOF

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
column() { awk -v n="$1" -v c="$2" '$1 == n {print $c * 1e3}' "$tmp/out" | median; }

echo "extra  processes  command                                 wall_ms  cpu_ms  wall/rawproc  wall/ps  cpu/rawproc  cpu/ps   (medians of $rounds)"
for extra in $extras; do
    "$tmp/idle" "$extra" sh "$tmp/rounds.sh" "$tmp/runtime" "$tmp/rawproc" "$exe" "$rounds" \
        "${OPTIONS:-}" >"$tmp/out"
    n=$(awk '$1 == "count" {print $2}' "$tmp/out")
    rw=$(column rawproc 2) rc=$(column rawproc 3) pw=$(column ps 2) pc=$(column ps 3)
    names="rawproc ps batch batch_all"
    [ -z "${OPTIONS:-}" ] || names="$names batch_options"
    for name in $names; do
        case $name in
            rawproc) label="rawproc 1" ;;
            ps) label="ps -eo pid,lstart,etimes,comm --sort..." ;;
            batch) label="graytop --batch" ;;
            batch_all) label="graytop --batch --top 1000000000" ;;
            batch_options) label="graytop --batch $OPTIONS" ;;
        esac
        awk -v e="$extra" -v n="$n" -v l="$label" -v w="$(column $name 2)" -v c="$(column $name 3)" \
            -v rw="$rw" -v rc="$rc" -v pw="$pw" -v pc="$pc" \
            'BEGIN {printf "%5d  %9d  %-38s  %7.2f  %6.2f  %12.3f  %7.3f  %11.3f  %6.3f\n", e, n, l, w, c, w / rw, w / pw, c / rc, c / pc}'
    done
done
