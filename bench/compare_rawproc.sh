#!/bin/sh
# Compares the cost of one graytop snapshot (BM_collect_processes) with the
# bare-syscall floor rawproc.c, at the machine's own process count and with
# 1000 and 5000 extra idle processes, alternating the two in every repetition.
#
# usage: bench/compare_rawproc.sh BUILD_DIR [REPETITIONS]
#   BUILD_DIR holds bench/graytop-bench (a Release build).
#   RAWPROC_C may point to rawproc.c; by default the shared reference copy.
set -eu

build=${1:?usage: compare_rawproc.sh BUILD_DIR [REPETITIONS]}
reps=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
rawsrc=${RAWPROC_C:-$here/../../shared/bench/rawproc.c}
bench=$build/bench/graytop-bench
[ -x "$bench" ] || { echo "compare_rawproc: $bench not built" >&2; exit 2; }
[ -f "$rawsrc" ] || { echo "compare_rawproc: $rawsrc not found" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
cc -O2 -o "$tmp/rawproc" "$rawsrc"

# idle N K RAWPROC: keeps N extra processes blocked on a pipe while it times
# "RAWPROC 0" and "RAWPROC K", then prints microseconds per snapshot.
cat >"$tmp/idle.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double run(const char *exe, const char *k)
{
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execl(exe, exe, k, (char *)NULL);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &b);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "idle: %s %s failed\n", exe, k);
        exit(1);
    }
    return (b.tv_sec - a.tv_sec) * 1e6 + (b.tv_nsec - a.tv_nsec) / 1e3;
}

int main(int argc, char **argv)
{
    if (argc != 4) return 2;
    int n = atoi(argv[1]);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t *kids = calloc((size_t)n + 1, sizeof *kids);
    for (int i = 0; i < n; i++) {
        kids[i] = fork();
        if (kids[i] == 0) {
            char c;
            close(fds[1]);
            while (read(fds[0], &c, 1) > 0) {}
            _exit(0);
        }
        if (kids[i] < 0) { fprintf(stderr, "idle: fork failed\n"); return 1; }
    }
    close(fds[0]);
    double t0 = run(argv[3], "0");
    double tk = run(argv[3], argv[2]);
    printf("%.1f\n", (tk - t0) / atof(argv[2]));
    close(fds[1]);
    for (int i = 0; i < n; i++) waitpid(kids[i], NULL, 0);
    return 0;
}
EOF
cc -O2 -o "$tmp/idle" "$tmp/idle.c"

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

echo "extra  processes  rawproc_us  graytop_us  ratio   (medians of $reps)"
for extra in 0 1000 5000; do
    case $extra in 0) k=2000 ;; 1000) k=400 ;; *) k=80 ;; esac
    : >"$tmp/raw" ; : >"$tmp/gt" ; : >"$tmp/n"
    i=0
    while [ "$i" -lt "$reps" ]; do
        "$tmp/idle" "$extra" "$k" "$tmp/rawproc" >>"$tmp/raw"
        "$bench" --benchmark_filter="BM_collect_processes/$extra\$" --benchmark_format=csv \
            --benchmark_min_time=1 2>/dev/null |
            awk -F, '/^"BM_collect_processes/ {print $3 > "'"$tmp/gt"'.last"; print $NF > "'"$tmp/n"'.last"}'
        cat "$tmp/gt.last" >>"$tmp/gt"
        cat "$tmp/n.last" >>"$tmp/n"
        i=$((i + 1))
    done
    raw=$(median <"$tmp/raw")
    gt=$(median <"$tmp/gt")
    n=$(median <"$tmp/n")
    awk -v e="$extra" -v n="$n" -v r="$raw" -v g="$gt" \
        'BEGIN {printf "%5d  %9d  %10.1f  %10.1f  %5.3f\n", e, n, r, g, g / r}'
done
