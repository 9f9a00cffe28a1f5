// Cost of one live snapshot of /proc and of printing a large console table.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/process_table.h"

namespace {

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
        if (release >= 0) close(release); // every child reads end of file and exits
        for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
};

void BM_collect_processes(benchmark::State& state) {
    IdleChildren extra(static_cast<int>(state.range(0)));
    if (extra.pids.size() != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("could not start the idle children");
        return;
    }
    std::string message;
    for (auto _ : state) {
        if (!collect_processes(message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(process_table().data());
    }
    state.counters["processes"] = static_cast<double>(process_table().size());
}
BENCHMARK(BM_collect_processes)->Arg(0)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_print_process_table(benchmark::State& state) {
    std::vector<ProcessInfo>& table = process_table();
    table.clear();
    for (int i = 0; i < 5000; ++i) {
        ProcessInfo info{};
        info.pid = 1 + i * 7;
        std::snprintf(info.command, sizeof info.command, "worker-%d", i);
        std::snprintf(info.started, sizeof info.started, "2026-10-23 08:%02d:%02d", i / 60 % 60, i % 60);
        info.age = 3895860 - i;
        table.push_back(info);
    }
    fill_age_texts();
    FILE* sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state) {
        print_process_table(static_cast<long>(table.size()), sink);
        std::fflush(sink);
    }
    std::fclose(sink);
    state.counters["rows"] = static_cast<double>(table.size());
}
BENCHMARK(BM_print_process_table)->Unit(benchmark::kMicrosecond);

} // namespace
