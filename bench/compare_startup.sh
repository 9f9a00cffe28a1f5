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
# One warm-up run each, so that no client pays for a cold page cache.
"$ttm" -t 10 "graytop - marrowsuite" -- "$exe" >/dev/null 2>&1
"$ttm" -t 10 xmin -- "$tmp/xmin" >/dev/null 2>&1
"$ttm" -t 10 xclock -- xclock >/dev/null 2>&1

r=0
while [ $r -lt "$rounds" ]; do
    "$ttm" -t 10 "graytop - marrowsuite" -- "$exe" 2>/dev/null >>"$tmp/graytop"
    "$ttm" -t 10 xmin -- "$tmp/xmin" 2>/dev/null >>"$tmp/xmin.ms"
    "$ttm" -t 10 xclock -- xclock 2>/dev/null >>"$tmp/xclock"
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
