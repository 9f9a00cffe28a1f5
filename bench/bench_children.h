// Idle children that make the process table larger for a benchmark.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Children that block on a pipe until it is closed: they make the process
// table larger without using any CPU during the measurement.
struct IdleChildren {
    std::vector<pid_t> pids;
    int release = -1;

    explicit IdleChildren(int count) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pids.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[1]);
                char byte;
                while (read(fds[0], &byte, 1) > 0) {
                }
                _exit(0);
            }
            if (pid < 0) break;
            pids.push_back(pid);
        }
        close(fds[0]);
        release = fds[1];
    }
    ~IdleChildren() {
        if (release >= 0) close(release);  // every child reads end of file and exits
        for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
};

// True when every child the benchmark's first argument asks for runs; the
// benchmark is skipped otherwise.
inline bool idleChildrenStarted(benchmark::State& state, const IdleChildren& extra) {
    if (extra.pids.size() == static_cast<size_t>(state.range(0))) return true;
    state.SkipWithError("could not start the idle children");
    return false;
}
