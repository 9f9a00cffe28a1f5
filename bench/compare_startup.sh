#!/bin/sh
# Exec-to-MapNotify of graytop beside the smallest Xlib client (xmin) and
# xclock, timed by time-to-map in the same run on one private Xvfb, the
# clients taking turns in every round; then graytop's peak RSS after its
# first paint, without and with a theme.
#
# usage: bench/compare_startup.sh BUILD_DIR [ROUNDS]
#   BUILD_DIR holds graytop (a Release build).
#   xmin.c and time-to-map.c come from bench/reference/, or from the folder
#   GRAYTOP_BENCH_REFERENCE names.
set -eu

build=${1:?usage: compare_startup.sh BUILD_DIR [ROUNDS]}
rounds=${2:-15}
script=compare_startup
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/graytop
[ -x "$exe" ] || { echo "compare_startup: $exe not built" >&2; exit 2; }
. "$here/common.sh"

bench_reference xmin time-to-map
bench_start_xvfb

ttm=$tmp/time-to-map
# timed FILE NAME -- COMMAND...: one time-to-map run, its figure appended to
# FILE; one that fails says why before the script ends.
timed() {
    out=$1
    shift
    "$ttm" -t 10 "$@" 2>"$tmp/ttm.err" >>"$out" ||
        { echo "compare_startup: no window \"$1\" timed (status $?):" >&2; cat "$tmp/ttm.err" >&2; exit 1; }
}
# One warm-up run each, so that no client pays for a cold page cache.
timed /dev/null "graytop - marrowsuite" -- "$exe"
timed /dev/null xmin -- "$tmp/xmin"
timed /dev/null xclock -- xclock

r=0
while [ $r -lt "$rounds" ]; do
    timed "$tmp/graytop" "graytop - marrowsuite" -- "$exe"
    timed "$tmp/xmin.ms" xmin -- "$tmp/xmin"
    timed "$tmp/xclock" xclock -- xclock
    r=$((r + 1))
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
g=$(median "$tmp/graytop")
x=$(median "$tmp/xmin.ms")
c=$(median "$tmp/xclock")
echo "exec -> MapNotify, median of $rounds rounds (ms): graytop $g  xmin $x  xclock $c"
awk -v g="$g" -v x="$x" -v c="$c" 'BEGIN {
    printf "graytop / xmin = %.2f (target <= 2)   graytop / xclock = %.2f (target <= 1)\n", g / x, g / c }'

# Peak RSS half a second after the map, when the first frame is drawn.
plain=$("$ttm" -m -w 500 -t 10 "graytop - marrowsuite" -- "$exe" 2>/dev/null)
themed=$("$ttm" -m -w 500 -t 10 "graytop - marrowsuite" -- "$exe" --theme nord 2>/dev/null)
echo "graytop peak RSS: $plain (no theme; target hwm <= 10240 KiB)"
echo "graytop peak RSS: $themed (--theme nord, rounded look)"
