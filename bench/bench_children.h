// Idle children that make the process table larger for a benchmark.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Children that block on a pipe until it is closed: they make the process
// table larger without using any CPU during the measurement. A small helper
// program (idle_children.c) forks them: forking tens of thousands of times
// from this large, multi-threaded process copies its page tables every time
// and takes minutes, while the helper, started with posix_spawn (no copy of
// this process), forks 30,000 in seconds. The children are then ordinary
// processes with their own address space, like those around a user's
// graytop; the helper reaps them once the release pipe is closed, and this
// process reaps the helper.
struct IdleChildren {
    std::vector<pid_t> pids;
    int release = -1;
    pid_t helper = -1;

    explicit IdleChildren(int count) {
        if (count <= 0) return;
        int release_pipe[2];
        int report_pipe[2];
        if (pipe2(release_pipe, O_CLOEXEC) != 0) return;
        if (pipe2(report_pipe, O_CLOEXEC) != 0) {
            close(release_pipe[0]);
            close(release_pipe[1]);
            return;
        }
        // Above 4, so that neither end is overwritten by the other's dup2.
        const int child_release = fcntl(release_pipe[0], F_DUPFD_CLOEXEC, 10);
        const int child_report = fcntl(report_pipe[1], F_DUPFD_CLOEXEC, 10);
        close(release_pipe[0]);
        close(report_pipe[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, child_release, 3);
        posix_spawn_file_actions_adddup2(&actions, child_report, 4);
        std::string number = std::to_string(count);
        char program[] = GRAYTOP_BENCH_IDLE;
        char* argv[] = {program, number.data(), nullptr};
        if (child_release < 0 || child_report < 0 ||
            posix_spawn(&helper, program, &actions, nullptr, argv, environ) != 0)
            helper = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (child_release >= 0) close(child_release);
        if (child_report >= 0) close(child_report);
        release = release_pipe[1];
        if (helper > 0) {
            // The pids, until every child has closed its copy of the pipe.
            pids.reserve(static_cast<size_t>(count));
            pid_t got[1024];
            size_t held = 0;  // bytes of a pid not yet whole
            for (;;) {
                const ssize_t n =
                    read(report_pipe[0], reinterpret_cast<char*>(got) + held, sizeof got - held);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                held += static_cast<size_t>(n);
                const size_t whole = held / sizeof(pid_t);
                pids.insert(pids.end(), got, got + whole);
                held -= whole * sizeof(pid_t);
                if (held) std::memmove(got, got + whole, held);
            }
        }
        close(report_pipe[0]);
        // The first read of a process's stat makes its /proc entries; a
        // process that has run for a while has them already, so that cost
        // is paid here, outside every measurement.
        char path[64];
        char line[1024];
        for (pid_t pid : pids) {
            std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
            const int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            [[maybe_unused]] const ssize_t got = read(fd, line, sizeof line);
            close(fd);
        }
    }
    ~IdleChildren() {
        if (release >= 0) close(release);  // every child reads end of file and exits
        if (helper > 0) waitpid(helper, nullptr, 0);
    }
    IdleChildren(const IdleChildren&) = delete;
    IdleChildren& operator=(const IdleChildren&) = delete;
};

// True when every child the benchmark's first argument asks for runs; the
// benchmark is skipped otherwise.
inline bool idleChildrenStarted(benchmark::State& state, const IdleChildren& extra) {
    if (extra.pids.size() == static_cast<size_t>(state.range(0))) return true;
    state.SkipWithError("could not start the idle children");
    return false;
}
