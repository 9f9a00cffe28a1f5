# What the comparison scripts share; sourced, never run. Before sourcing, a
# script sets `script` (its name for messages) and `here` (the bench folder).
#
#   bench_reference PROGRAM...  builds reference programs into $tmp from
#                               bench/reference/PROGRAM.c, or from the folder
#                               GRAYTOP_BENCH_REFERENCE names (for example the
#                               copies outside checks compare with)
#   bench_start_xvfb            a private Xvfb (1280x1024x24); sets DISPLAY
#   bench_helpers               builds $tmp/idle and $tmp/runtime:
#     idle N COMMAND...           runs COMMAND while N extra processes sit
#                                 blocked on a pipe, then ends them
#     runtime [-s S] COMMAND...   prints COMMAND's wall and CPU (user + system)
#                                 seconds, its standard output to /dev/null;
#                                 with -s, ends it with SIGTERM after S seconds
#                                 and fails when it ended before, or other than
#                                 by the signal or with status 0 on it
#   bench_check_pid_room EXTRA... exits 2 when an extra process count cannot
#                                 fit below kernel.pid_max
#
# $tmp is a scratch folder, removed at exit with the Xvfb this shell started.

reference=${GRAYTOP_BENCH_REFERENCE:-$here/reference}
tmp=$(mktemp -d)
bench_xvfb=""

# Under set -e a failing kill or wait (a server already gone, or one ended
# by the signal) would end the cleanup before the scratch folder is removed.
bench_cleanup() {
    if [ -n "$bench_xvfb" ]; then
        kill "$bench_xvfb" 2>/dev/null || true
        wait "$bench_xvfb" 2>/dev/null || true
        bench_xvfb=""
    fi
    rm -rf "$tmp"
}
trap bench_cleanup EXIT
trap 'bench_cleanup; exit 130' INT TERM

bench_reference() {
    for program in "$@"; do
        [ -f "$reference/$program.c" ] || { echo "$script: $reference/$program.c not found" >&2; exit 2; }
        case $program in
            rawproc) cc -O2 -o "$tmp/$program" "$reference/$program.c" ;;
            *) cc -O2 -o "$tmp/$program" "$reference/$program.c" -lX11 ;;
        esac
    done
}

# Every extra process takes a pid beside every task already running; a
# count that cannot fit fails here instead of in the middle of the run.
bench_check_pid_room() {
    pid_max=$(cat /proc/sys/kernel/pid_max)
    tasks=$(cut -d' ' -f4 /proc/loadavg | cut -d/ -f2)
    for extra in "$@"; do
        if [ $((extra + tasks + 1000)) -gt "$pid_max" ]; then
            echo "$script: $extra extra processes do not fit below kernel.pid_max $pid_max ($tasks tasks run)" >&2
            exit 2
        fi
    done
}

bench_start_xvfb() {
    Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/display" 2>/dev/null &
    bench_xvfb=$!
    i=0
    while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    [ -s "$tmp/display" ] || { echo "$script: Xvfb did not start" >&2; exit 1; }
    DISPLAY=:$(head -n 1 "$tmp/display")
    export DISPLAY
}

bench_helpers() {
    cat >"$tmp/idle.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    const int n = atoi(argv[1]);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t *kids = calloc((size_t)n + 1, sizeof *kids);
    if (!kids) return 1;
    int started = 0;
    for (; started < n; started++) {
        kids[started] = fork();
        if (kids[started] == 0) {
            char c;
            close(fds[1]);
            while (read(fds[0], &c, 1) > 0) {}
            _exit(0);
        }
        if (kids[started] < 0) break;
    }
    close(fds[0]);
    int status = 1;
    if (started == n) {
        pid_t command = fork();
        if (command == 0) {
            close(fds[1]);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        if (command > 0) waitpid(command, &status, 0);
        status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    } else {
        fprintf(stderr, "idle: fork failed after %d processes\n", started);
    }
    close(fds[1]); /* every child reads the end of the pipe and ends */
    for (int i = 0; i < started; i++) waitpid(kids[i], NULL, 0);
    return status;
}
EOF
    cat >"$tmp/runtime.c" <<'EOF'
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

int main(int argc, char **argv)
{
    double seconds = -1;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "-s") == 0) {
        seconds = atof(argv[2]);
        first = 3;
    }
    if (first >= argc) return 2;
    const double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    if (pid < 0) return 1;
    int status = 0;
    struct rusage use;
    int early = 0;
    if (seconds >= 0) {
        struct timespec wait = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
        while (nanosleep(&wait, &wait) != 0) {}
        early = wait4(pid, &status, WNOHANG, &use) == pid;
        if (!early) kill(pid, SIGTERM);
    }
    if (!early) wait4(pid, &status, 0, &use);
    const double wall = now() - start;
    /* Stopped by SIGTERM: its default action, or a run that ends on it with 0. */
    const int ended_well = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const int ok = seconds >= 0
                       ? !early && ((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || ended_well)
                       : ended_well;
    if (!ok) {
        fprintf(stderr, "runtime: %s ended %s (status %d)\n", argv[first],
                seconds >= 0 ? "before its time" : "with a failure", status);
        return 1;
    }
    printf("%.6f %.6f\n", wall,
           use.ru_utime.tv_sec + use.ru_stime.tv_sec +
               (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6);
    return 0;
}
EOF
    cc -O2 -o "$tmp/idle" "$tmp/idle.c"
    cc -O2 -o "$tmp/runtime" "$tmp/runtime.c"
}
