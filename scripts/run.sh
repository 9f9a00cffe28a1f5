#!/bin/sh
# Runs graytop on the user's display. Where no display can be opened (a
# server, a container, CI) it runs graytop once inside a private Xvfb with
# --screenshot, so the console table and a picture of the window show either way.
set -u
exe=$1
shift

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$exe" "$@"
fi

shot=${GRAYTOP_SCREENSHOT:-$(pwd)/graytop-screenshot.png}
echo "run: no display could be opened; running graytop in a private Xvfb" >&2
fdfile=$(mktemp)
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$fdfile" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$fdfile"' EXIT INT TERM
i=0
while [ ! -s "$fdfile" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if [ ! -s "$fdfile" ]; then
    echo "run: Xvfb did not start" >&2
    exit 1
fi
DISPLAY=:$(head -n 1 "$fdfile") "$exe" --screenshot "$shot" "$@"
status=$?
[ $status -eq 0 ] && echo "run: the window's picture is in $shot" >&2
exit $status
