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
# "RAWPROC 0" and "RAWPROC K", then prints microseconds per snapshot, wall
# clock and CPU (user + system) time.
cat >"$tmp/idle.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double cpu_us;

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
    struct rusage use;
    wait4(pid, &status, 0, &use);
    clock_gettime(CLOCK_MONOTONIC, &b);
    cpu_us = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e6 +
             (use.ru_utime.tv_usec + use.ru_stime.tv_usec);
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
    double c0 = cpu_us;
    double tk = run(argv[3], argv[2]);
    double ck = cpu_us;
    printf("%.1f %.1f\n", (tk - t0) / atof(argv[2]), (ck - c0) / atof(argv[2]));
    close(fds[1]);
    for (int i = 0; i < n; i++) waitpid(kids[i], NULL, 0);
    return 0;
}
EOF
cc -O2 -o "$tmp/idle" "$tmp/idle.c"

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Both columns are medians over the repetitions; on a busy machine the CPU
# time ratio is the steadier one.
echo "extra  processes  rawproc_us  graytop_us  wall_ratio  rawproc_cpu_us  graytop_cpu_us  cpu_ratio   (medians of $reps)"
for extra in 0 1000 5000; do
    case $extra in 0) k=2000 ;; 1000) k=400 ;; *) k=80 ;; esac
    : >"$tmp/raw"
    : >"$tmp/gt"
    i=0
    while [ "$i" -lt "$reps" ]; do
        "$tmp/idle" "$extra" "$k" "$tmp/rawproc" >>"$tmp/raw"
        # real_time, cpu_time and the processes counter of the one result row
        "$bench" --benchmark_filter="BM_collect_processes/$extra\$" --benchmark_format=csv \
            --benchmark_min_time=1 2>/dev/null |
            awk -F, '/^"BM_collect_processes/ {print $3, $4, $NF}' >>"$tmp/gt"
        i=$((i + 1))
    done
    rawWall=$(cut -d' ' -f1 "$tmp/raw" | median)
    rawCpu=$(cut -d' ' -f2 "$tmp/raw" | median)
    gtWall=$(cut -d' ' -f1 "$tmp/gt" | median)
    gtCpu=$(cut -d' ' -f2 "$tmp/gt" | median)
    n=$(cut -d' ' -f3 "$tmp/gt" | median)
    awk -v e="$extra" -v n="$n" -v rw="$rawWall" -v gw="$gtWall" -v rc="$rawCpu" -v gc="$gtCpu" \
        'BEGIN {printf "%5d  %9d  %10.1f  %10.1f  %10.3f  %14.1f  %14.1f  %9.3f\n", e, n, rw, gw, gw / rw, rc, gc, gc / rc}'
done
