#!/bin/sh
# CPU time graytop spends with --refresh 1 over a stretch of wall time, as a
# share of one core, at the machine's own process count and with 2000 extra
# idle processes; beside it, the CPU time of as many bare snapshots by the
# floor rawproc.c, taken in the same run with the same idle processes.
#
# usage: bench/measure_refresh_cpu.sh BUILD_DIR [SECONDS]
#   BUILD_DIR holds graytop (a Release build). SECONDS defaults to 60.
#   RAWPROC_C may point to rawproc.c; by default the shared reference copy.
set -eu

build=${1:?usage: measure_refresh_cpu.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
rawsrc=${RAWPROC_C:-$here/../../shared/bench/rawproc.c}
exe=$build/graytop
[ -x "$exe" ] || { echo "measure_refresh_cpu: $exe not built" >&2; exit 2; }
[ -f "$rawsrc" ] || { echo "measure_refresh_cpu: $rawsrc not found" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
cc -O2 -o "$tmp/rawproc" "$rawsrc"

# hold N SECONDS K RAWPROC GRAYTOP...: keeps N extra processes blocked on a
# pipe; runs GRAYTOP... for SECONDS of wall time and ends it with SIGTERM,
# then times "RAWPROC 0" and "RAWPROC K". Prints graytop's wall and CPU
# seconds, the CPU seconds of K bare snapshots, and the process count.
cat >"$tmp/hold.c" <<'EOF'
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static double cpu(const struct rusage *u)
{
    return u->ru_utime.tv_sec + u->ru_stime.tv_sec +
           (u->ru_utime.tv_usec + u->ru_stime.tv_usec) / 1e6;
}

static pid_t start(char **argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execv(argv[0], argv);
        _exit(127);
    }
    return pid;
}

static double rawproc(const char *exe, const char *k)
{
    char *argv[] = {(char *)exe, (char *)k, NULL};
    struct rusage use;
    int status = 0;
    wait4(start(argv), &status, 0, &use);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "hold: %s %s failed\n", exe, k);
        exit(1);
    }
    return cpu(&use);
}

int main(int argc, char **argv)
{
    if (argc < 6) return 2;
    int n = atoi(argv[1]);
    double seconds = atof(argv[2]);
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
        if (kids[i] < 0) { fprintf(stderr, "hold: fork failed\n"); return 1; }
    }
    close(fds[0]);

    double a = now();
    pid_t app = start(argv + 5);
    struct timespec wait = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
    while (nanosleep(&wait, &wait) != 0) {}
    kill(app, SIGTERM);
    struct rusage use;
    int status = 0;
    wait4(app, &status, 0, &use);
    double wall = now() - a;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) {
        fprintf(stderr, "hold: graytop ended early (status %d)\n", status);
        return 1;
    }
    double floor = rawproc(argv[4], argv[3]) - rawproc(argv[4], "0");
    FILE *count = popen("ls /proc | grep -c '^[0-9]'", "r");
    int processes = 0;
    if (count) {
        if (fscanf(count, "%d", &processes) != 1) processes = 0;
        pclose(count);
    }
    printf("%.2f %.3f %.3f %d\n", wall, cpu(&use), floor, processes);
    close(fds[1]);
    for (int i = 0; i < n; i++) waitpid(kids[i], NULL, 0);
    return 0;
}
EOF
cc -O2 -o "$tmp/hold" "$tmp/hold.c"

Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/display" 2>/dev/null &
xvfb=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || { echo "measure_refresh_cpu: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY

# One snapshot a second, so the floor takes as many snapshots as seconds.
echo "extra  processes  wall_s  graytop_cpu_s  share_of_core  rawproc_cpu_s(${seconds} snapshots)  cpu_ratio"
for extra in 0 2000; do
    "$tmp/hold" "$extra" "$seconds" "$seconds" "$tmp/rawproc" "$exe" --refresh 1 >"$tmp/out"
    read -r wall used floor processes <"$tmp/out"
    awk -v e="$extra" -v n="$processes" -v w="$wall" -v c="$used" -v f="$floor" \
        'BEGIN {printf "%5d  %9d  %6.1f  %13.3f  %12.4f%%  %30.3f  %9.2f\n", e, n, w, c, 100 * c / w, f, (f > 0 ? c / f : 0)}'
done
