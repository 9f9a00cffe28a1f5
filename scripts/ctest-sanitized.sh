#!/bin/sh
# Runs the suite of a sanitizer build and fails on any sanitizer report, even
# one in a child process whose test would otherwise have passed.
set -u
dir=$1
jobs=${2:-2}
log=$dir/ctest-sanitized.log
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$dir" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log"
status=$(tail -n 50 "$log" | grep -c '100% tests passed')
if grep -E -q 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
    echo "sanitizer report found in $log" >&2
    exit 1
fi
[ "$status" -ge 1 ] || exit 1
