// Cost of one live snapshot of /proc and of printing a large console table
// against a hand-formatted writer of the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/proc/console_table.h"
#include "app/proc/snapshot.h"
#include "bench_children.h"

namespace {

// The record the snapshots here fill, reused as the window reuses its own.
ProcessSnapshot& benchSnapshot() {
    static ProcessSnapshot snapshot;
    return snapshot;
}

// The extra idle processes the snapshot benchmarks run among; the
// comparison scripts' EXTRAS must be among them.
void everyExtraCount(benchmark::internal::Benchmark* b) {
    for (int extra : {0, 1000, 5000, 10000, 20000, 30000}) b->Arg(extra);
}

void BM_collect_processes(benchmark::State& state) {
    IdleChildren extra(static_cast<int>(state.range(0)));
    if (!idleChildrenStarted(state, extra)) return;
    std::string message;
    for (auto _ : state) {
        if (!collect_processes(benchSnapshot(), message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(benchSnapshot().rows.data());
    }
    state.counters["processes"] = static_cast<double>(benchSnapshot().rows.size());
}
BENCHMARK(BM_collect_processes)->Apply(everyExtraCount)->Unit(benchmark::kMicrosecond);

// A full read on the threads the process count gives (one below 4,000).
void BM_collect_processes_threads(benchmark::State& state) {
    IdleChildren extra(static_cast<int>(state.range(0)));
    if (!idleChildrenStarted(state, extra)) return;
    SnapshotRequest request;
    request.threads = 0;
    std::string message;
    for (auto _ : state) {
        if (!take_snapshot(request, benchSnapshot(), message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(benchSnapshot().rows.data());
    }
    state.counters["processes"] = static_cast<double>(benchSnapshot().rows.size());
    state.SetLabel("threads=" + std::to_string(full_read_threads(benchSnapshot().rows.size())));
}
// CPU time of every reader thread, not only the one that waits for them.
BENCHMARK(BM_collect_processes_threads)
    ->Apply(everyExtraCount)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A full read on one thread with a filter active: every process's command
// line and owner are read too, and none matches, so every text is looked at.
void BM_collect_processes_filtered(benchmark::State& state) {
    IdleChildren extra(static_cast<int>(state.range(0)));
    if (!idleChildrenStarted(state, extra)) return;
    const ProcessFilter filter{"no process is called this", false, 0};
    SnapshotRequest request;
    request.filter = &filter;
    std::string message;
    for (auto _ : state) {
        if (!take_snapshot(request, benchSnapshot(), message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(benchSnapshot().rows.data());
    }
    state.counters["processes"] = static_cast<double>(benchSnapshot().counts.processes);
}
BENCHMARK(BM_collect_processes_filtered)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// A live snapshot after a first one in the same process, with the window's
// ten rows: the listing, the shown rows and what changed meanwhile.
void BM_collect_processes_again(benchmark::State& state) {
    IdleChildren extra(static_cast<int>(state.range(0)));
    if (!idleChildrenStarted(state, extra)) return;
    SnapshotRequest request;
    request.incremental = true;
    request.rows_shown = 10;
    request.threads = 0;
    std::string message;
    if (!take_snapshot(request, benchSnapshot(), message)) {
        state.SkipWithError(message.c_str());
        return;
    }
    for (auto _ : state) {
        if (!take_snapshot(request, benchSnapshot(), message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(benchSnapshot().rows.data());
    }
    state.counters["processes"] = static_cast<double>(benchSnapshot().rows.size());
}
BENCHMARK(BM_collect_processes_again)->Apply(everyExtraCount)->Unit(benchmark::kMicrosecond);

// The same snapshot with kernel threads left out (--hide-kernel-threads),
// to set beside BM_collect_processes at the same process counts.
void BM_collect_processes_hiding_kernel_threads(benchmark::State& state) {
    IdleChildren extra(static_cast<int>(state.range(0)));
    if (!idleChildrenStarted(state, extra)) return;
    std::string message;
    for (auto _ : state) {
        if (!collect_processes(benchSnapshot(), message, "/proc", true)) {
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(benchSnapshot().rows.data());
    }
    state.counters["processes"] = static_cast<double>(benchSnapshot().rows.size());
}
BENCHMARK(BM_collect_processes_hiding_kernel_threads)
    ->Arg(0)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// A fixed tree of 2000 user processes in a scratch directory, so that both
// settings read the same bytes and keep every row: what is left between
// hide = 0 and hide = 1 is the filter itself.
struct FixedTree {
    std::string root;
    explicit FixedTree(int processes) {
        char pattern[] = "/tmp/graytop-bench-proc-XXXXXX";
        if (!mkdtemp(pattern)) return;
        root = pattern;
        write("stat", "btime 1700000000\n");
        for (int pid = 1; pid <= processes; ++pid) {
            const std::string dir = std::to_string(pid);
            ::mkdir((root + "/" + dir).c_str(), 0755);
            write(dir + "/stat", dir + " (worker-" + dir +
                                     ") S 1 1 1 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 " +
                                     std::to_string(pid * 37) + " 0 0 18446744073709551615\n");
        }
    }
    ~FixedTree() {
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    void write(const std::string& relative, const std::string& text) const {
        if (FILE* f = std::fopen((root + "/" + relative).c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
};

void BM_collect_fixed_tree(benchmark::State& state) {
    FixedTree tree(2000);
    const bool hide = state.range(0) != 0;
    std::string message;
    for (auto _ : state) {
        if (tree.root.empty() ||
            !collect_processes(benchSnapshot(), message, tree.root.c_str(), hide)) {
            state.SkipWithError("no snapshot of the scratch tree");
            break;
        }
        benchmark::DoNotOptimize(benchSnapshot().rows.data());
    }
    state.counters["processes"] = static_cast<double>(benchSnapshot().rows.size());
}
BENCHMARK(BM_collect_fixed_tree)->ArgName("hide")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The console table at Top = all with 30,000 rows, into /dev/null (arg 0) or
// into a pipe that a thread drains (arg 1). BM_print_process_table is
// graytop's; BM_HandFormattedTable is the floor it is measured against: the
// same bytes formatted by hand into one buffer and written 1 MiB at a time.
constexpr int kTableRows = 30000;

void fillBenchTable() {
    std::vector<ProcessInfo>& table = benchSnapshot().rows;
    table.clear();
    for (int i = 0; i < kTableRows; ++i) {
        ProcessInfo info{};
        info.pid = 1 + i * 7;
        std::snprintf(info.command, sizeof info.command, "worker-%d", i);
        std::snprintf(info.started, sizeof info.started, "2026-10-23 08:%02d:%02d", i / 60 % 60,
                      i % 60);
        info.age = 3895860 - i;
        table.push_back(info);
    }
    fill_age_texts(table);
}

// What a writer into the table's sink needs: a stream and its descriptor.
struct TableSink {
    FILE* out = nullptr;
    int readEnd = -1;
    std::thread drain;

    explicit TableSink(bool pipeSink) {
        if (!pipeSink) {
            out = std::fopen("/dev/null", "w");
            return;
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        readEnd = fds[0];
        drain = std::thread([fd = fds[0]] {
            static char buffer[1 << 20];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        });
        out = fdopen(fds[1], "w");
    }
    ~TableSink() {
        if (out) std::fclose(out);
        if (drain.joinable()) drain.join();
        if (readEnd >= 0) close(readEnd);
    }
};

char* appendText(char* p, const char* text) {
    size_t length = std::strlen(text);
    std::memcpy(p, text, length);
    return p + length;
}

// The floor: every row by hand, no padding logic beyond what the columns need.
size_t handFormattedTable(std::vector<char>& buffer) {
    const std::vector<ProcessInfo>& table = benchSnapshot().rows;
    buffer.resize(64 + table.size() * 400);
    char* p =
        appendText(buffer.data(), "    PID  STARTED              AGE             COMMAND\n");
    for (const ProcessInfo& info : table) {
        char digits[12];
        int count = 0;
        for (unsigned v = static_cast<unsigned>(info.pid); v > 0 || count == 0; v /= 10)
            digits[count++] = static_cast<char>('0' + v % 10);
        for (int pad = count; pad < 7; ++pad) *p++ = ' ';
        while (count > 0) *p++ = digits[--count];
        *p++ = ' ';
        *p++ = ' ';
        p = appendText(p, info.started);
        *p++ = ' ';
        *p++ = ' ';
        char* age = p;
        p = appendText(p, info.age_text);
        while (p - age < 14) *p++ = ' ';
        *p++ = ' ';
        *p++ = ' ';
        p = appendText(p, info.command);
        *p++ = '\n';
    }
    return static_cast<size_t>(p - buffer.data());
}

void BM_print_process_table(benchmark::State& state) {
    fillBenchTable();
    TableSink sink(state.range(0) == 1);
    if (!sink.out) {
        state.SkipWithError("no sink");
        return;
    }
    for (auto _ : state) {
        print_process_table(benchSnapshot().rows, kTableRows, sink.out);
        std::fflush(sink.out);
    }
    state.counters["rows"] = static_cast<double>(benchSnapshot().rows.size());
}
BENCHMARK(BM_print_process_table)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HandFormattedTable(benchmark::State& state) {
    fillBenchTable();
    TableSink sink(state.range(0) == 1);
    if (!sink.out) {
        state.SkipWithError("no sink");
        return;
    }
    // The floor must write what graytop writes.
    std::vector<char> buffer;
    char* data = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&data, &size);
    print_process_table(benchSnapshot().rows, kTableRows, memory);
    std::fclose(memory);
    const bool same =
        std::string(data, size) == std::string(buffer.data(), handFormattedTable(buffer));
    std::free(data);
    if (!same) {
        state.SkipWithError("the hand-formatted table differs from graytop's");
        return;
    }
    const int fd = fileno(sink.out);
    for (auto _ : state) {
        size_t length = handFormattedTable(buffer);
        for (size_t done = 0; done < length;) {
            ssize_t written =
                write(fd, buffer.data() + done, std::min<size_t>(length - done, 1 << 20));
            if (written <= 0) break;
            done += static_cast<size_t>(written);
        }
    }
    state.counters["rows"] = static_cast<double>(benchSnapshot().rows.size());
}
BENCHMARK(BM_HandFormattedTable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
