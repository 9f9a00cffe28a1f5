/*
 * Both the polling and the killing paths end in a waitpid that reaps the child, after which its
 * pid may belong to another process and must not be signalled again.
 */
#include "support/reap.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

bool reapWithin(pid_t pid, double seconds, int& status) {
    const double deadline = now() + seconds;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        // A clock that only runs forward keeps the limit right when the system time is set.
        if (now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(2000);
    }
    return true;
}

bool stillRunning(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void endChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}
