#!/bin/sh
# Exec-to-MapNotify of graytop beside the smallest Xlib client (xmin.c) and
# xclock, timed by time-to-map.c in the same run on one private Xvfb, the
# clients taking turns in every round; then graytop's peak RSS after its
# first paint, without and with a theme.
#
# usage: bench/compare_startup.sh BUILD_DIR [ROUNDS]
#   BUILD_DIR holds graytop (a Release build).
#   GRAYTOP_SHARED_BENCH may point to the folder of xmin.c and time-to-map.c.
set -eu

build=${1:?usage: compare_startup.sh BUILD_DIR [ROUNDS]}
rounds=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
shared=${GRAYTOP_SHARED_BENCH:-$here/../../shared/bench}
exe=$build/graytop
[ -x "$exe" ] || { echo "compare_startup: $exe not built" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
cc -O2 -o "$tmp/xmin" "$shared/xmin.c" -lX11
cc -O2 -o "$tmp/time-to-map" "$shared/time-to-map.c" -lX11

Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/display" 2>/dev/null &
xvfb=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || { echo "compare_startup: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY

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
