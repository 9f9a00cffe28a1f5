#!/bin/sh
# Runs the suite of a sanitizer build and fails on any sanitizer report, even
# one in a child process whose test would otherwise have passed, and on
# ctest's own failure.
set -u
dir=$(cd "$1" && pwd)
jobs=${2:-2}
log=$dir/ctest-sanitized.log
status_file=$dir/ctest-sanitized.status
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0
# The pipe into tee would lose ctest's exit status; the subshell keeps it.
rm -f "$status_file"
(
    cd "$dir" && ctest --output-on-failure -j "$jobs"
    echo $? >"$status_file"
) 2>&1 | tee "$log"
status=$(cat "$status_file" 2>/dev/null || echo 1)
if grep -E -q 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
    echo "sanitizer report found in $log" >&2
    exit 1
fi
[ "$status" -eq 0 ] || { echo "ctest failed (status $status); see $log" >&2; exit 1; }
