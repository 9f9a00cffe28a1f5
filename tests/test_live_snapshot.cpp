// Live snapshots that reread only what can have changed, against a full read
// of the same tree at the same moment; the full read on several threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "app/proc/proc_read.h"
#include "app/proc/process_details.h"
#include "app/proc/snapshot.h"
#include "support/as_user.h"
#include "support/dropped_child.h"
#include "support/fake_proc.h"
#include "support/pid_choice.h"
#include "support/sleepers.h"

namespace {

// The record the snapshots here fill, kept as the window keeps its own.
ProcessSnapshot& keptSnapshot() {
    static ProcessSnapshot snapshot;
    return snapshot;
}

// What a snapshot shows: the count, then pid, STARTED and command of the first
// n rows (the AGE text follows from STARTED and the clock).
std::string shownRows(bool ok, const std::string& message, long n) {
    if (!ok) return "failed: " + message;
    const std::vector<ProcessInfo>& table = keptSnapshot().rows;
    const SnapshotCounts& counts = keptSnapshot().counts;
    std::string text = counts.filtered ? std::to_string(counts.matching) + " matching of " +
                                             std::to_string(counts.processes) + " processes\n"
                                       : std::to_string(table.size()) + " processes\n";
    for (size_t i = 0; i < table.size() && i < size_t(n); ++i) {
        const ProcessInfo& info = table[i];
        text += std::to_string(info.pid) + "  " + info.started + "  " + info.command +
                (info.unread ? "  (unread)" : "") + "\n";
    }
    return text;
}

// A full read in a child process, so that this process's snapshots keep
// what they have learnt.
std::string fullReadElsewhere(const std::string& root, bool hide, long n,
                              const ProcessFilter* filter = nullptr, int32_t leaveOut = 0) {
    const ForkedAnswer answer = runForked([&] {
        SnapshotRequest request;
        request.proc_root = root.c_str();
        request.hide_kernel_threads = hide;
        request.filter = filter;
        request.leave_out_pid = leaveOut;
        std::string message;
        const bool ok = take_snapshot(request, keptSnapshot(), message);
        return shownRows(ok, message, n);
    });
    return answer.text;
}

std::string liveSnapshot(const std::string& root, bool hide, long n,
                         const ProcessFilter* filter = nullptr, int32_t leaveOut = 0) {
    SnapshotRequest request;
    request.proc_root = root.c_str();
    request.hide_kernel_threads = hide;
    request.incremental = true;
    request.rows_shown = n;
    request.filter = filter;
    request.leave_out_pid = leaveOut;
    std::string message;
    const bool ok = take_snapshot(request, keptSnapshot(), message);
    return shownRows(ok, message, n);
}

// A name from a letter and a number ("p12").
std::string named(const char* letter, int number) {
    return std::string(letter).append(std::to_string(number));
}

// One edit of the fake tree; the text goes into the trace of a failing comparison. Edits add up: a
// step finds the tree as the steps before it left it.
struct Step {
    const char* what;
    std::function<void(const FakeProc&)> change;
};

}  // namespace

// Each mix of hiding and row count gets a tree of its own and runs through the whole list of
// steps, with a comparison before the first step and after every one. The steps must keep their
// order: pid 10 can only come back after it has ended, and pid 45 has to be born before it is
// recycled.
TEST(LiveSnapshot, EachStepShowsWhatAFullReadShows) {
    // Ticks at 100 a second after btime: pids 10 and 11 share a second, as do
    // 20 and 21.
    auto start = [](const FakeProc& proc) {
        proc.write("stat", "btime 1700000000\n");
        // Pids 1, 2 and 3 share a second too: ticks 100, 150 and 155 all fall into second 1 after
        // btime, so their rows go by pid.
        proc.process(1, "init", "100");
        proc.kernelThread(2, "kthreadd", "150");
        proc.kernelThread(3, "kworker/0:0", "155");
        proc.process(10, "sshd", "1000");
        proc.process(11, "cron", "1050");
        proc.process(20, "bash", "5000");
        proc.process(21, "vim", "5050");
        proc.process(30, "make", "9000");
    };
    // Numbers behind some steps: pid 5 at tick 9150 falls into second 91 like pid 40 at 9100, so
    // the lower pid puts the younger process first. Pid 20 moves from second 50 to second 49 with
    // tick 4990, while pid 21 stays in second 50.
    const Step steps[] = {
        {"nothing changed", [](const FakeProc&) {}},
        {"a process is born", [](const FakeProc& p) { p.process(40, "cc1", "9100"); }},
        {"born in the youngest second with a lower pid (pids wrapped)",
         [](const FakeProc& p) { p.process(5, "ld", "9150"); }},
        {"the oldest process is renamed", [](const FakeProc& p) { p.process(1, "systemd", "100"); }},
        {"a young process is renamed", [](const FakeProc& p) { p.process(40, "cc1plus", "9100"); }},
        {"an old process ends", [](const FakeProc& p) { p.end(10); }},
        {"a pid is recycled with a later start time",
         [](const FakeProc& p) { p.process(11, "cron2", "9500"); }},
        {"a pid is recycled with an earlier start time",
         [](const FakeProc& p) { p.process(20, "zsh", "4990"); }},
        {"a kernel thread is born", [](const FakeProc& p) { p.kernelThread(45, "kworker/1:2", "9600"); }},
        {"a kernel thread ends", [](const FakeProc& p) { p.end(3); }},
        {"an ended pid comes back", [](const FakeProc& p) { p.process(10, "sshd", "9700"); }},
        {"many are born at once",
         [](const FakeProc& p) {
             // Pids 100 to 129 get ticks 9900 to 9929, all in second 99, so thirty new rows are
             // ordered by pid alone.
             for (int pid = 100; pid < 130; ++pid)
                 p.process(pid, "job" + std::to_string(pid), std::to_string(9800 + pid));
         }},
        {"a pid is recycled by a kernel thread (a new directory)",
         [](const FakeProc& p) { p.renew(21, kernelStatLine(21, "kworker/2:0", "9990")); }},
        {"a kernel thread's pid is recycled by a process (a new directory)",
         [](const FakeProc& p) { p.renew(45, statLine(45, "sh", "9995")); }},
        {"the oldest ones end", [](const FakeProc& p) {
             // With both gone, pid 20 at tick 4990 is the oldest left. A snapshot of one row must
             // now show a process that stood past the shown rows until this step.
             p.end(1);
             p.end(2);
         }},
    };
    for (bool hide : {false, true}) {
        // The tree starts with eight processes, six of them not kernel threads, so 1 and 3 cut the
        // table short, 6 cuts it only when kernel threads are listed, and 1000 is more than any
        // step reaches.
        for (long n : {1L, 3L, 6L, 1000L}) {
            SCOPED_TRACE(std::string(hide ? "hiding kernel threads" : "all") + ", top " +
                         std::to_string(n));
            FakeProc proc;
            start(proc);
            EXPECT_EQ(liveSnapshot(proc.root, hide, n), fullReadElsewhere(proc.root, hide, n));
            for (const Step& step : steps) {
                SCOPED_TRACE(step.what);
                step.change(proc);
                // The two arguments may be evaluated in either order: the tree stands still
                // between them, and the full read changes only its child's memory.
                EXPECT_EQ(liveSnapshot(proc.root, hide, n), fullReadElsewhere(proc.root, hide, n));
            }
        }
    }
}

// Keeps a model of the tree in "alive", applies up to three random changes to model and tree, then
// compares a live snapshot with a full read. The model only serves to choose valid changes; the
// expected rows come from the full read.
TEST(LiveSnapshot, RandomChangesWithAFixedSeed) {
    // The C++ standard fixes the sequence of this generator for a given seed, and pick takes a
    // plain remainder instead of a library distribution, so a failing step number names the same
    // changes on another machine.
    std::mt19937 random(20261226);
    // Gives 0 to below - 1. The bound must be above zero, since a remainder by zero is undefined.
    auto pick = [&random](int below) { return int(random() % unsigned(below)); };
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    struct Alive {
        std::string name;
        long ticks;
        bool kernel;
    };
    std::map<int, Alive> alive;
    // Start tick of the latest birth. It never goes down, but pick may add 0, so two processes can
    // share a tick as well as a second.
    long youngest = 0;
    // Writes model and tree together so that they can't drift apart. For a pid already there it
    // rewrites the entry in the directory it has, which is how renames and the recycling in an old
    // directory are made.
    auto put = [&](int pid, const std::string& name, long ticks, bool kernel) {
        alive[pid] = {name, ticks, kernel};
        if (kernel)
            proc.kernelThread(pid, name, std::to_string(ticks));
        else
            proc.process(pid, name, std::to_string(ticks));
    };
    // Needs at least one living process, because pick(0) is not allowed. The map is ordered by
    // pid, so the same draw gives the same pid on each run.
    auto anyPid = [&] {
        auto it = alive.begin();
        std::advance(it, pick(int(alive.size())));
        return it->first;
    };
    for (int pid = 1; pid <= 60; ++pid) {
        youngest += pick(300);
        put(pid, named("p", pid), youngest, pick(5) == 0);
    }
    int nextPid = 61;
    const long tops[] = {1, 2, 5, 20, 100000};
    for (int step = 0; step < 300; ++step) {
        // One draw in four makes no change at all, so snapshots of an untouched tree are mixed in.
        const int changes = pick(4);
        for (int c = 0; c < changes; ++c) {
            switch (pick(6)) {
                case 0: {  // born; now and then on a low pid, as after a wrap
                    youngest += pick(150);
                    // The low pids run from 1 to 400 and can overtake nextPid, which starts at 61.
                    // A birth on a pid already in use is dropped by the check below, though
                    // youngest and nextPid have moved on.
                    const int pid = pick(4) == 0 ? 1 + pick(400) : nextPid++;
                    if (!alive.count(pid))
                        put(pid, named("n", pid), youngest, pick(6) == 0);
                    break;
                }
                case 1:
                    // Leaves at least three processes, which keeps anyPid usable in the changes
                    // that follow.
                    if (alive.size() > 3) {
                        const int pid = anyPid();
                        alive.erase(pid);
                        proc.end(pid);
                    }
                    break;
                case 2: {
                    const int pid = anyPid();
                    // A rename keeps start tick and kind, so the name is the only thing in the
                    // stat line that tells the process has changed.
                    const Alive a = alive[pid];
                    put(pid, named("r", step), a.ticks, a.kernel);
                    break;
                }
                case 3: {  // recycled: a new process, so younger than all, in a new directory
                    const int pid = anyPid();
                    youngest += pick(150);
                    // Drawn afresh, so a pid can pass from a process to a kernel thread or back,
                    // which matters to a snapshot that hides one of the two.
                    const bool kernel = pick(3) == 0;
                    const std::string name = named("c", step);
                    // The model is set by hand here because put would reuse the old directory,
                    // while this case needs the new one that renew makes.
                    alive[pid] = {name, youngest, kernel};
                    const std::string ticks = std::to_string(youngest);
                    proc.renew(pid, kernel ? kernelStatLine(pid, name, ticks)
                                           : statLine(pid, name, ticks));
                    break;
                }
                default: {  // recycled in the old directory: only its stat tells
                    const int pid = anyPid();
                    youngest += pick(150);
                    // The old kind is read while the arguments are evaluated, before put replaces
                    // the entry. Draws 4 and 5 both end up here, so this is a third of all
                    // changes.
                    put(pid, named("s", step), youngest, alive[pid].kernel);
                    break;
                }
            }
        }
        // Hiding and row count change from one step to the next, so what was learnt under one
        // setting has to serve another, such as 100000 rows right after 1.
        const bool hide = pick(2) == 0;
        const long n = tops[pick(int(std::size(tops)))];
        SCOPED_TRACE("step " + std::to_string(step) + ", top " + std::to_string(n) +
                     (hide ? ", hiding kernel threads" : ""));
        // ASSERT ends the test at the first difference; later steps build on the same memory and
        // would only repeat the failure.
        ASSERT_EQ(liveSnapshot(proc.root, hide, n), fullReadElsewhere(proc.root, hide, n));
    }
}

// Rows a live snapshot did not need stand last, count and order kept.
TEST(LiveSnapshot, YoungProcessesItDidNotNeedAreCountedNotRead) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "init", "0");
    proc.process(2, "old", "100");
    ASSERT_EQ(liveSnapshot(proc.root, false, 1), fullReadElsewhere(proc.root, false, 1));
    proc.process(50, "young", "900");
    proc.process(7, "younger", "1000");
    liveSnapshot(proc.root, false, 1);
    const std::vector<ProcessInfo>& table = keptSnapshot().rows;
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].pid, 1);
    EXPECT_FALSE(table[0].unread);
    EXPECT_STREQ(table[1].command, "old");
    EXPECT_TRUE(table[2].unread && table[3].unread);
    EXPECT_EQ(table[2].pid, 7);
    EXPECT_EQ(table[3].pid, 50);
    // Asked for every row, the same memory reads them.
    EXPECT_EQ(liveSnapshot(proc.root, false, 4), fullReadElsewhere(proc.root, false, 4));
}

// ---- Threads ---------------------------------------------------------------------

TEST(FullRead, OneAndEightThreadsGiveTheSameTable) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    for (int pid = 1; pid <= 10000; ++pid) {
        const std::string ticks = std::to_string((pid * 7919) % 100000);
        if (pid % 97 == 0)
            proc.kernelThread(pid, "kworker/" + std::to_string(pid), ticks);
        else
            proc.process(pid, "worker-" + std::to_string(pid), ticks);
    }
    proc.write("4711/stat", "4711 broken\n");  // skipped by every reader
    auto table = [&](int threads, bool hide) {
        SnapshotRequest request;
        request.proc_root = proc.root.c_str();
        request.hide_kernel_threads = hide;
        request.threads = threads;
        std::string message;
        EXPECT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
        std::string text;
        for (const ProcessInfo& info : keptSnapshot().rows)
            text += std::to_string(info.pid) + " " + std::to_string(info.start_time) + " " +
                    info.started + " " + info.command + (info.kernel_thread ? " k" : "") + "\n";
        return text;
    };
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        const std::string one = table(1, hide);
        EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), hide ? 10000 - 1 - 103 : 10000 - 1);
        EXPECT_EQ(table(8, hide), one);
    }
}

// A tree that is no proc file system cannot be split by pid ranges: the
// readers share the listing in contiguous parts. With a count no number of
// threads divides, every part is read, whether the threaded read comes
// first (nothing remembered) or after a single-thread one.
TEST(FullRead, ThreadsWithoutTheSplitReadEveryPart) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    constexpr int count = 1001;
    for (int pid = 1; pid <= count; ++pid) {
        const std::string ticks = std::to_string((pid * 7919) % 100000);
        if (pid % 97 == 0)
            proc.kernelThread(pid, named("kworker/", pid), ticks);
        else
            proc.process(pid, named("worker-", pid), ticks);
    }
    auto table = [&](int threads) {
        SnapshotRequest request;
        request.proc_root = proc.root.c_str();
        request.threads = threads;
        std::string message;
        EXPECT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
        std::string text;
        for (const ProcessInfo& info : keptSnapshot().rows)
            text += std::to_string(info.pid) + " " + std::to_string(info.start_ticks) + " " +
                    info.command + (info.unread ? " unread" : "") + "\n";
        return text;
    };
    // A snapshot of a tree that is not there leaves nothing remembered.
    auto forget = [] {
        SnapshotRequest request;
        request.proc_root = "/nonexistent/graytop-proc";
        std::string message;
        EXPECT_FALSE(take_snapshot(request, keptSnapshot(), message));
    };
    forget();
    const std::string one = table(1);
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), count);
    EXPECT_EQ(one.find("unread"), std::string::npos);
    for (int threads : {2, 3, 7, 8, 64, 2000}) {
        SCOPED_TRACE(threads);
        forget();
        EXPECT_EQ(table(threads), one) << "threaded first";
        EXPECT_EQ(table(1), one) << "single-thread second";
        EXPECT_EQ(table(threads), one) << "threaded second";
    }
}

// One thread for every 2000 processes, at most one a core, at least one.
TEST(FullRead, ThreadsByTheProcessCount) {
    struct Case {
        size_t processes;
        unsigned cores;
        int threads;
    } cases[] = {
        {0, 8, 1},          {1999, 8, 1},       {3999, 8, 1},     {4000, 8, 2},
        {5999, 8, 2},       {6000, 8, 3},       {16000, 8, 8},    {30000, 8, 8},
        {10000000, 8, 8},   {30000, 16, 15},    {32000, 16, 16},  {34000, 16, 16},
        {10000000, 1, 1},   {4000, 1, 1},       {0, 0, 1},        {100000, 0, 1},
        {10000000, 64, 64}, {127999, 64, 63},
    };
    for (const Case& c : cases)
        EXPECT_EQ(full_read_threads(c.processes, c.cores), c.threads)
            << c.processes << " processes, " << c.cores << " cores";
    // Without cores, this machine's: never more than it has, nor less than one.
    const unsigned here = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(full_read_threads(10000000), int(here));
    EXPECT_EQ(full_read_threads(3999), 1);
}

// ---- The real /proc ----------------------------------------------------------------

namespace {

// A child that names itself, then renames itself on request; killed at the end.
struct RenamingChild {
    // Pid is -1 while no child is running, and a descriptor is -1 until its pipe is set up. Tests
    // must check pid after construction, since a constructor can't return an error.
    pid_t pid = -1;
    int ask = -1;
    int done = -1;

    // A child made by fork, or by clone3 on the given pid.
    explicit RenamingChild(const char* name, pid_t on_pid = 0) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid = on_pid > 0 ? forkOnPid(on_pid) : fork();
        if (pid == 0) {
            // Only calls that are safe in a child of a threaded process.
            prctl(PR_SET_NAME, name, 0, 0, 0);
            char byte = 'r';
            (void)!::write(fromChild[1], &byte, 1);
            char next[16];
            if (read(toChild[0], next, sizeof next) > 0) {
                next[sizeof next - 1] = '\0';
                prctl(PR_SET_NAME, next, 0, 0, 0);
                (void)!::write(fromChild[1], &byte, 1);
            }
            for (;;) pause();
        }
        close(toChild[0]);
        close(fromChild[1]);
        ask = toChild[1];
        done = fromChild[0];
        char byte;
        if (pid > 0 && read(done, &byte, 1) != 1) pid = -1;
    }
    void rename(const char* name) const {
        char next[16] = {};
        std::snprintf(next, sizeof next, "%s", name);
        char byte;
        if (::write(ask, next, sizeof next) == ssize_t(sizeof next)) (void)!read(done, &byte, 1);
    }
    void end() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~RenamingChild() {
        end();
        if (ask >= 0) close(ask);
        if (done >= 0) close(done);
    }
};

long rowOf(pid_t pid) {
    const std::vector<ProcessInfo>& table = keptSnapshot().rows;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].pid == pid) return long(i);
    return -1;
}

// Goes through the program's own stat parser. It gives 0 when the process is gone or its line
// can't be parsed, so callers have to ask while the process is alive.
uint64_t startTicksOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    char line[1024] = {};
    const size_t length = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    ParsedStat parsed{};
    return parse_stat_line(line, length, parsed) ? parsed.start_ticks : 0;
}

// Returns once a process born from now on starts in a later second than pid.
// Rows of one second go by pid, and a lower pid used again (another test's
// clone3, a wrapped pid counter) would stand before it though born after.
void waitPastStartSecondOf(pid_t pid) {
    const long rate = sysconf(_SC_CLK_TCK);
    // At 100 ticks a second, tick 12345 lies in second 123, and the loop below returns when the
    // clock since boot shows 124. Start ticks count time spent suspended, as CLOCK_BOOTTIME does.
    const uint64_t second = startTicksOf(pid) / uint64_t(rate > 0 ? rate : 100);
    timespec now{};
    while (clock_gettime(CLOCK_BOOTTIME, &now) == 0 && uint64_t(now.tv_sec) <= second)
        usleep(10000);
}

bool liveRealSnapshot(long n) {
    SnapshotRequest request;
    request.incremental = true;
    request.rows_shown = n;
    std::string message;
    return take_snapshot(request, keptSnapshot(), message);
}

}  // namespace

TEST(LiveSnapshot, RealProcRenameOfAShownProcess) {
    RenamingChild shown("before");
    ASSERT_GT(shown.pid, 0);
    usleep(20000);  // a later start tick than the shown child
    RenamingChild younger("young");
    ASSERT_GT(younger.pid, 0);
    waitPastStartSecondOf(shown.pid);
    std::string message;
    ASSERT_TRUE(collect_processes(keptSnapshot(), message)) << message;
    const long row = rowOf(shown.pid);
    ASSERT_GE(row, 0);
    ASSERT_LT(row, rowOf(younger.pid));

    shown.rename("after");
    younger.rename("renamed too");
    ASSERT_TRUE(liveRealSnapshot(row + 1));
    const long now = rowOf(shown.pid);
    ASSERT_GE(now, 0);
    ASSERT_LE(now, row);  // older processes may have ended, none born since goes before
    EXPECT_STREQ(keptSnapshot().rows[size_t(now)].command, "after");
    // A row past the shown ones keeps what was read of it: only the shown
    // rows were read (older processes that ended meanwhile bring more in).
    const long youngerRow = rowOf(younger.pid);
    ASSERT_GE(youngerRow, 0);
    EXPECT_STREQ(keptSnapshot().rows[size_t(youngerRow)].command,
                 youngerRow <= row ? "renamed too" : "young");

    ASSERT_TRUE(liveRealSnapshot(LONG_MAX));
    EXPECT_STREQ(keptSnapshot().rows[size_t(rowOf(younger.pid))].command, "renamed too");
}

TEST(LiveSnapshot, RealProcRecycledPidAmongTheShownRows) {
    RenamingChild first("first");
    ASSERT_GT(first.pid, 0);
    usleep(20000);
    RenamingChild next("next");
    ASSERT_GT(next.pid, 0);
    const pid_t pid = first.pid;
    const uint64_t firstTicks = startTicksOf(pid);
    std::string message;
    ASSERT_TRUE(collect_processes(keptSnapshot(), message)) << message;
    const long row = rowOf(pid);
    const long nextRow = rowOf(next.pid);
    ASSERT_GE(row, 0);
    ASSERT_GT(nextRow, row);

    first.end();
    // The new process starts in a later second than "next", so that its row
    // moves behind it.
    usleep(1100000);
    RenamingChild second("second", pid);
    if (second.pid < 0 && (errno == EPERM || errno == ENOSYS))
        GTEST_SKIP() << "clone3 with set_tid refused: " << std::strerror(errno);
    ASSERT_EQ(second.pid, pid);
    const uint64_t secondTicks = startTicksOf(pid);
    ASSERT_GT(secondTicks, firstTicks);

    // The recycled row leaves the shown ones: the next candidate, renamed
    // meanwhile, takes its place and is read.
    next.rename("next renamed");
    ASSERT_TRUE(liveRealSnapshot(nextRow));
    const long nextNow = rowOf(next.pid);
    ASSERT_GE(nextNow, 0);
    // Only rows older than "next" can stand before it; when the machine
    // shows more of them than the first read did (thousands of other tests'
    // processes at once), the shown rows no longer reach it.
    if (nextNow >= nextRow && keptSnapshot().rows.size() > size_t(nextRow) + 1000)
        GTEST_SKIP() << nextNow - nextRow << " rows older than the child appeared meanwhile";
    ASSERT_LT(nextNow, nextRow);
    EXPECT_STREQ(keptSnapshot().rows[size_t(nextNow)].command, "next renamed");
    const long now = rowOf(pid);
    ASSERT_GT(now, nextNow);
    const ProcessInfo& info = keptSnapshot().rows[size_t(now)];
    EXPECT_STREQ(info.command, "second");
    EXPECT_EQ(info.start_ticks, secondTicks);
    EXPECT_FALSE(info.unread);
    // Exactly one row for the pid, and the shown rows in order.
    const std::vector<ProcessInfo>& table = keptSnapshot().rows;
    EXPECT_EQ(std::count_if(table.begin(), table.end(),
                            [pid](const ProcessInfo& p) { return p.pid == pid; }),
              1);
    for (size_t i = 1; i < size_t(nextRow) && i < table.size(); ++i)
        EXPECT_FALSE(older_first(table[i], table[i - 1])) << i;
}

// On the real /proc a full read after a first one splits the listing by the
// pid ranges the first one found: every process in exactly one part.
TEST(FullRead, RealProcSplitByPidRangesListsEveryProcessOnce) {
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    std::vector<pid_t> idle;
    for (int i = 0; i < 600; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(release[1]);
            char byte;
            while (read(release[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        idle.push_back(pid);
    }
    close(release[0]);
    // The readers take descriptor tables of their own; the calling thread
    // must keep sharing its table with the program's other threads.
    std::promise<int> later_fd;
    std::promise<ssize_t> written;
    std::thread other([&] {
        const int fd = later_fd.get_future().get();
        written.set_value(write(fd, "x", 1));
    });
    auto rows = [&](int threads) {
        SnapshotRequest request;
        request.threads = threads;
        std::string message;
        EXPECT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
        std::map<int, std::string> byPid;
        for (const ProcessInfo& info : keptSnapshot().rows) {
            EXPECT_TRUE(byPid.emplace(info.pid, std::to_string(info.start_ticks) + " " +
                                                    info.command).second)
                << "pid " << info.pid << " listed twice";
        }
        const std::vector<ProcessInfo>& table = keptSnapshot().rows;
        for (size_t i = 1; i < table.size(); ++i) EXPECT_FALSE(older_first(table[i], table[i - 1]));
        return byPid;
    };
    const auto one = rows(1);
    for (int threads : {8, 3}) {
        SCOPED_TRACE(threads);
        const auto split = rows(threads);
        for (pid_t pid : idle) {
            ASSERT_TRUE(one.count(pid) && split.count(pid)) << pid;
            EXPECT_EQ(split.at(pid), one.at(pid));
        }
    }
    int later[2];
    const bool piped = pipe(later) == 0;
    EXPECT_TRUE(piped);
    later_fd.set_value(piped ? later[1] : -1);
    other.join();
    EXPECT_EQ(written.get_future().get(), 1);
    if (piped) {
        char byte = 0;
        EXPECT_EQ(read(later[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'x');
        close(later[0]);
        close(later[1]);
    }
    close(release[1]);
    for (pid_t pid : idle) waitpid(pid, nullptr, 0);
}

// ---- Finding ---------------------------------------------------------------------

namespace {

// A tree with command lines and owners: root's sshd and its session, nobody's
// web server, a kernel thread and a process without a command line file.
void findingTree(const FakeProc& proc) {
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "systemd", "0");
    // The length is given because the text contains NULs, at which a string made from the bare
    // literal would stop. Here 10 + 1 + 6 + 1 makes 18, closing NUL included.
    proc.commandLine(1, std::string("/sbin/init\0splash\0", 18));
    proc.process(812, "sshd", "100");
    proc.commandLine(812, std::string("sshd: /usr/sbin/sshd -D -p 2222\0", 32));
    proc.process(900, "bash", "200");
    proc.commandLine(900, std::string("-bash\0", 6));
    proc.process(950, "python3", "300");
    proc.commandLine(950, std::string("python3\0-m\0http.server\0", 24));
    // The case that looks for "NoBoDy" depends on the system's user database giving this uid the
    // name nobody.
    proc.owner(950, 65534);
    proc.kernelThread(2, "kworker/0:1-events", "5");
    proc.process(960, "gone-cmdline", "400");
}

std::vector<int> pidsOfTable() {
    std::vector<int> pids;
    for (const ProcessInfo& info : keptSnapshot().rows) pids.push_back(info.pid);
    return pids;
}

}  // namespace

TEST(Filter, MatchesNameCommandLineOrUserAndCountsTheRest) {
    FakeProc proc;
    findingTree(proc);
    struct Case {
        const char* what;
        std::string text;
        bool byUser;
        uint32_t uid;
        std::vector<int> pids;
        // clang-format off
    } cases[] = {
        {"the command name, either case", "SSHD", false, 0, {812}},
        {"the command line, its NULs as spaces", "-m http", false, 0, {950}},
        {"a command line's start", "/sbin/in", false, 0, {1}},
        {"a kernel thread's bracketed name", "[kworker/0:1", false, 0, {2}},
        {"a process without a command line file by its bracketed name", "[gone", false, 0, {960}},
        {"the owner's user name", "NoBoDy", false, 0, {950}},
        {"root owns the rest", "root", false, 0, {1, 2, 812, 900, 960}},
        {"nothing", "no such text", false, 0, {}},
        {"a user alone", "", true, 65534, {950}},
        {"a user and a text", "bash", true, 0, {900}},
        {"a user and a text of another's process", "python", true, 0, {}},
        {"control bytes are only bytes", "\x1b[31m", false, 0, {}},
        {"4 KB of text", std::string(4096, 'a'), false, 0, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessFilter filter{c.text, c.byUser, c.uid};
        SnapshotRequest request;
        request.proc_root = proc.root.c_str();
        request.filter = &filter;
        std::string message;
        ASSERT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
        EXPECT_EQ(pidsOfTable(), c.pids);
        EXPECT_EQ(keptSnapshot().counts.processes, 6u);
        EXPECT_EQ(keptSnapshot().counts.matching, c.pids.size());
        EXPECT_TRUE(keptSnapshot().counts.filtered);
        for (const ProcessInfo& info : keptSnapshot().rows) {
            EXPECT_TRUE(info.has_owner);
            EXPECT_EQ(info.uid, info.pid == 950 ? 65534u : 0u);
        }
    }
}

TEST(Filter, CommandLineAndOwnerOfTheShownRowsOnly) {
    FakeProc proc;
    findingTree(proc);
    SnapshotRequest request;
    request.proc_root = proc.root.c_str();
    request.detail_rows = 2;
    std::string message;
    ASSERT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
    const std::vector<ProcessInfo>& table = keptSnapshot().rows;
    ASSERT_EQ(table.size(), 6u);
    EXPECT_FALSE(keptSnapshot().counts.filtered);
    EXPECT_EQ(process_command_line(table[0]), "/sbin/init splash");
    EXPECT_EQ(process_command_line(table[1]), "[kworker/0:1-events]");
    EXPECT_TRUE(table[1].has_owner);
    EXPECT_EQ(process_command_line(table[2]), "");  // not shown: not read
    EXPECT_FALSE(table[2].has_owner);
}

// Filtering the last snapshot again reads what it lacked, and gives what a
// filtered snapshot gives; an empty filter gives the unfiltered table back.
TEST(Filter, RefilteringTheLastSnapshot) {
    FakeProc proc;
    findingTree(proc);
    ASSERT_EQ(liveSnapshot(proc.root, false, 2), fullReadElsewhere(proc.root, false, 2));
    proc.process(970, "sshd", "500");  // listed next, but not read: not needed for 2 rows
    proc.commandLine(970, std::string("sshd: alice [priv]\0", 19));
    const std::string unfiltered = liveSnapshot(proc.root, false, 2);
    ASSERT_TRUE(keptSnapshot().rows.back().unread);

    ASSERT_TRUE(refilter_last_snapshot(ProcessFilter{"sshd:", false, 0}, keptSnapshot(), 10));
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{812, 970}));
    EXPECT_EQ(keptSnapshot().counts.processes, 7u);
    EXPECT_EQ(process_command_line(keptSnapshot().rows[1]), "sshd: alice [priv]");
    ASSERT_TRUE(refilter_last_snapshot(ProcessFilter{"S", false, 0}, keptSnapshot(), 10));
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 2, 812, 900, 950, 970}));

    ASSERT_TRUE(refilter_last_snapshot(ProcessFilter{}, keptSnapshot(), 2));
    EXPECT_FALSE(keptSnapshot().counts.filtered);
    EXPECT_EQ(shownRows(true, "", 2), unfiltered);
    EXPECT_EQ(keptSnapshot().rows.size(), 7u);
}

// A process left out (graytop's own under a filter's text) is no row and
// is not counted, whether the snapshot reads all, reads incrementally or
// filters the last one again; the model remembers it all the same, so the
// snapshots without it list it in its place. sshd (812) is the third
// oldest: an incremental read of three rows that forgot it would take it
// for a young process it need not read, and one that read it again as a
// row would leave the next row unread (its new name unseen).
TEST(Filter, ALeftOutProcessIsRememberedInItsPlace) {
    FakeProc proc;
    findingTree(proc);
    const ProcessFilter text{"s", false, 0};
    const ProcessFilter none;
    struct Step {
        const char* what;
        const ProcessFilter* filter;
        int32_t leaveOut;
        bool incremental;
        bool change;  // bash ends and python3 renames itself first
    } steps[] = {
        {"a full read with a text, leaving sshd out", &text, 812, false, false},
        {"incremental without a filter", &none, 0, true, false},
        {"incremental, leaving sshd out, after a change", &none, 812, true, true},
        {"incremental again without", &none, 0, true, false},
        {"a full read with a text, leaving sshd out, again", &text, 812, false, false},
        {"incremental with the text, not leaving it out", &text, 0, true, false},
    };
    size_t processes = 6;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.change) {
            proc.end(900);
            proc.process(950, "python4", "300");
            --processes;
        }
        if (step.incremental) {
            EXPECT_EQ(liveSnapshot(proc.root, false, 3, step.filter, step.leaveOut),
                      fullReadElsewhere(proc.root, false, 3, step.filter, step.leaveOut));
        } else {
            SnapshotRequest request;
            request.proc_root = proc.root.c_str();
            request.filter = step.filter;
            request.leave_out_pid = step.leaveOut;
            std::string message;
            ASSERT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
        }
        const std::vector<int> pids = pidsOfTable();
        EXPECT_EQ(std::count(pids.begin(), pids.end(), 812), step.leaveOut == 812 ? 0 : 1);
        EXPECT_EQ(keptSnapshot().counts.processes, processes - (step.leaveOut == 812));
    }

    // Filtered again from the last snapshot: out with the pid, back without.
    ASSERT_TRUE(refilter_last_snapshot(text, keptSnapshot(), 10, 812));
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 2, 950}));
    EXPECT_EQ(keptSnapshot().counts.processes, 4u);
    ASSERT_TRUE(refilter_last_snapshot(none, keptSnapshot(), 10));
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 2, 812, 950, 960}));
    EXPECT_EQ(liveSnapshot(proc.root, false, 3), fullReadElsewhere(proc.root, false, 3));
}

TEST(Filter, RealProcEveryRowMatchesAndEveryMatchIsListed) {
    // A child whose command line alone holds the token: its name is "sleep".
    const pid_t child = startSleeper("1000", "graytop-FILTER-probe");
    ASSERT_GT(child, 0);
    ProcessFilter filter{"filter-PROBE", false, 0};
    bool listed = false;
    for (int attempt = 0; attempt < 200 && !listed; ++attempt) {
        SnapshotRequest request;
        request.filter = &filter;
        request.threads = 0;
        std::string message;
        ASSERT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
        listed = pidsOfTable() == std::vector<int>{child};
        if (!listed) usleep(10000);  // until the exec is done
    }
    EXPECT_TRUE(listed);
    if (listed) {
        EXPECT_STREQ(keptSnapshot().rows[0].command, "sleep");
        EXPECT_EQ(process_command_line(keptSnapshot().rows[0]), "graytop-FILTER-probe 1000");
    }

    // --user 0: every row root's, this test's child among them.
    ProcessFilter root{"", true, 0};
    SnapshotRequest request;
    request.filter = &root;
    std::string message;
    ASSERT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
    EXPECT_LE(keptSnapshot().counts.matching, keptSnapshot().counts.processes);
    bool childListed = false;
    for (const ProcessInfo& info : keptSnapshot().rows) {
        childListed |= info.pid == child;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d", info.pid);
        struct stat entry {};
        if (::stat(path, &entry) == 0) {
            EXPECT_EQ(entry.st_uid, 0u) << info.pid;
        }
    }
    EXPECT_TRUE(childListed);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// A filtered full read split by the last snapshot's pid ranges: processes
// born since on pids above the last snapshot's highest fall past its last
// cut, and every one of them is listed.
TEST(FullRead, RealProcSplitWithAFilterListsThePidsAboveTheLastHighest) {
    auto snapshot = [](const ProcessFilter* filter) {
        SnapshotRequest request;
        request.threads = 8;
        request.filter = filter;
        std::string message;
        EXPECT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
    };
    snapshot(nullptr);
    ASSERT_GE(keptSnapshot().rows.size(), 16u) << "too few processes to split in 8";
    int32_t highest = 0;
    for (const ProcessInfo& info : keptSnapshot().rows) highest = std::max(highest, info.pid);

    // New processes on pids chosen above it (clone3 with set_tid; root may).
    const std::string token = "graytop-split-" + std::to_string(getpid());
    std::vector<pid_t> born;
    for (pid_t want = highest + 1; born.size() < 6 && want < highest + 200; want += 3) {
        const pid_t pid = forkOnPid(want);
        if (pid == 0) execSleeper(token.c_str(), "1000");
        if (pid > 0) born.push_back(pid);  // else taken meanwhile, or past pid_max
    }
    for (pid_t pid : born) (void)waitForCommandLine(pid, token + '\0');
    ProcessFilter filter{token, false, 0};
    snapshot(&filter);
    std::vector<int> listed = pidsOfTable();
    std::sort(listed.begin(), listed.end());
    for (pid_t pid : born) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (born.size() < 6) GTEST_SKIP() << "no free pids above " << highest;
    EXPECT_EQ(listed, std::vector<int>(born.begin(), born.end()));
}

// Letters match in either case and nothing else folds: a first letter met
// in the other case, before the match or after it, does not hide the match;
// the letters at both ends of the alphabet fold, the bytes beside them not.
TEST(Filter, EitherCaseOfALetterAndNoOtherByte) {
    struct Case {
        std::string line;
        std::string needle;
        bool match;
    } cases[] = {
        {"rsync backup --Bwlimit", "backup", true},
        {"rsync backup --Bwlimit", "BACKUP", true},
        {"rsync Backup b", "backup", true},
        {"rsync Backup bwlimit", "backup", true},
        {"rsync bB Backup", "backup", true},
        {"backu Backup", "backup", true},
        {"rsync backu --Bwlimit", "backup", false},
        {"ZSH", "z", true},
        {"zsh", "Z", true},
        {"fizZ", "zz", true},
        {"Apt", "a", true},
        {"apt", "A", true},
        {"`{", "@", false},
        {"`{", "[", false},
        {"@[", "`", false},
        {"@[", "{", false},
        {"@[", "@[", true},
        {"back", "backup", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " / " + c.needle);
        FakeProc proc;
        proc.write("stat", "btime 1700000000\n");
        proc.process(100, "1", "100");  // matched by neither its name nor root's
        proc.commandLine(100, c.line);
        const ProcessFilter filter{c.needle, false, 0};
        SnapshotRequest request;
        request.proc_root = proc.root.c_str();
        request.filter = &filter;
        std::string message;
        ASSERT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
        EXPECT_EQ(pidsOfTable(), c.match ? std::vector<int>{100} : std::vector<int>{});
    }
}

// ---- Owners ----------------------------------------------------------------------

namespace {

// The owner of each row a snapshot with every row in detail gives (a
// process that ended before its details were read has none).
std::map<int, uint32_t> ownersOfDetailRows(const char* root) {
    SnapshotRequest request;
    request.proc_root = root;
    request.detail_rows = LONG_MAX;
    std::string message;
    std::map<int, uint32_t> owners;
    EXPECT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
    for (const ProcessInfo& info : keptSnapshot().rows)
        if (info.has_owner) owners[info.pid] = info.uid;
    return owners;
}

std::vector<int> pidsMatching(const char* root, const ProcessFilter& filter) {
    SnapshotRequest request;
    request.proc_root = root;
    request.filter = &filter;
    std::string message;
    EXPECT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
    return pidsOfTable();
}

}  // namespace

// A root-owned entry of a process that is no kernel thread is owned by the
// effective uid its status file names; every other entry by its own owner,
// whatever its status says, and without a readable Uid line root stays.
TEST(Owner, RootEntryOfAProcessIsItsStatusEffectiveUid) {
    FakeProc proc;
    proc.write("stat", "btime 1700000000\n");
    const std::string nobody = "Uid:\t0\t65534\t65534\t65534\n";
    struct Row {
        int pid;
        bool kernel;
        uid_t entry;
        std::string status;  // "" for no status file
        uint32_t owner;
    } rows[] = {
        {10, false, 0, "Name:\tdropped\nUmask:\t0022\n" + nobody, 65534},
        {11, true, 0, "Name:\tkworker\n" + nobody, 0},
        {12, false, 1000, "Name:\tother\n" + nobody, 1000},
        {13, false, 0, "", 0},
        {14, false, 0, "Name:\troot\nUid:\t0\t0\t0\t0\n", 0},
        {15, false, 0, "Name:\tbroken\nUid:\t0\n", 0},
        {16, false, 0, "Name:\tbig\nUid:\t0\t99999999999\n", 0},
        {17, false, 0, "Name:\tsaved\nUid:\t65534\t0\t65534\t65534\n", 0},
    };
    for (const Row& r : rows) {
        if (r.kernel)
            proc.kernelThread(r.pid, named("k", r.pid), std::to_string(r.pid));
        else
            proc.process(r.pid, named("p", r.pid), std::to_string(r.pid));
        if (r.entry != 0) proc.owner(r.pid, r.entry);
        if (!r.status.empty()) proc.write(std::to_string(r.pid) + "/status", r.status);
    }
    std::map<int, uint32_t> want;
    for (const Row& r : rows) want[r.pid] = r.owner;
    EXPECT_EQ(ownersOfDetailRows(proc.root.c_str()), want);
    EXPECT_EQ(pidsMatching(proc.root.c_str(), {"", true, 65534}), std::vector<int>{10});
    EXPECT_EQ(pidsMatching(proc.root.c_str(), {"NOBODY", false, 0}), std::vector<int>{10});
}

// A real child that set its uids to nobody's without exec: its /proc files
// are root's, yet --user and the filter's user name find it as nobody's,
// and its row and its details name nobody.
TEST(Owner, RealChildThatChangedItsUidWithoutExecIsNobodys) {
    ASSERT_EQ(geteuid(), 0u) << "the child drops from root to nobody";
    DroppedChild child("uid-dropper", 65534);
    ASSERT_GT(child.pid, 0);
    // Not dumpable: its files are root's (its directory may show the uid).
    struct stat file {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(child.pid) + "/stat").c_str(), &file), 0);
    ASSERT_EQ(file.st_uid, 0u) << "a dumpable child shows its owner anyway";

    auto listed = [&](const ProcessFilter& filter) {
        const std::vector<int> pids = pidsMatching("/proc", filter);
        return std::find(pids.begin(), pids.end(), child.pid) != pids.end();
    };
    EXPECT_TRUE(listed({"", true, 65534}));
    EXPECT_FALSE(listed({"", true, 0}));
    EXPECT_TRUE(listed({"nobody", false, 0}));
    const std::map<int, uint32_t> owners = ownersOfDetailRows("/proc");
    ASSERT_EQ(owners.count(child.pid), 1u);
    EXPECT_EQ(owners.at(child.pid), 65534u);
    ProcessDetails details;
    std::string message;
    ASSERT_TRUE(read_process_details(child.pid, details, message)) << message;
    EXPECT_EQ(details.uid, 65534u);
    EXPECT_EQ(details.user_name, "nobody");
}

// ---- By age -------------------------------------------------------------------

namespace {

// A tree whose ages are set against the clock: the boot was `ago` seconds
// before now, and a process started ticks / 100 seconds after it. Every age
// below stays at least 5 seconds from the filter's hour, so a second that
// ticks between two reads changes no row.
struct AgedTree {
    FakeProc proc;
    time_t boot = time(nullptr) - 3640;

    void pass(long seconds) {  // time goes on: every age grows
        boot -= seconds;
        proc.write("stat", "btime " + std::to_string(boot) + "\n");
    }
};

}  // namespace

// The incremental snapshot with an age filter against a full read of the
// same tree with the same filter, while processes are born, end, are
// recycled and age into the filter, seen and never seen ones alike.
TEST(OlderThan, EachStepShowsWhatAFullReadShows) {
    const ProcessFilter hour{"", false, 0, 3600};
    auto start = [](AgedTree& t) {
        t.pass(0);
        t.proc.process(1, "init", "0");                // 3640 s old
        t.proc.kernelThread(2, "kthreadd", "100");     // 3639
        t.proc.process(10, "sshd", "2000");            // 3620
        t.proc.process(20, "bash", "5000");            // 3590: 15 s too young
        t.proc.kernelThread(25, "kworker/1", "5500");  // 3585
        t.proc.process(30, "make", "6000");            // 3580
    };
    const std::vector<std::pair<const char*, std::function<void(AgedTree&)>>> steps = {
        {"nothing changed", [](AgedTree&) {}},
        {"a young process is born", [](AgedTree& t) { t.proc.process(40, "cc1", "7000"); }},
        {"bash ages into the filter", [](AgedTree& t) { t.pass(20); }},
        {"make and the kernel thread age into it", [](AgedTree& t) { t.pass(10); }},
        {"the never-seen one could be old enough now", [](AgedTree& t) { t.pass(5); }},
        {"the never-seen one ages into it", [](AgedTree& t) { t.pass(10); }},
        {"a shown pid is recycled",
         [](AgedTree& t) { t.proc.renew(10, statLine(10, "sshd2", "8000")); }},
        {"an old process ends", [](AgedTree& t) { t.proc.end(1); }},
        {"born, then old enough at once",
         [](AgedTree& t) {
             t.proc.process(50, "late", "9000");
             t.pass(100);
         }},
        {"the oldest ones end",
         [](AgedTree& t) {
             t.proc.end(2);
             t.proc.end(20);
         }},
    };
    for (bool hide : {false, true}) {
        for (long n : {1L, 2L, 1000L}) {
            SCOPED_TRACE(std::string(hide ? "hiding kernel threads" : "all") + ", top " +
                         std::to_string(n));
            AgedTree tree;
            start(tree);
            const std::string& root = tree.proc.root;
            EXPECT_EQ(liveSnapshot(root, hide, n, &hour),
                      fullReadElsewhere(root, hide, n, &hour));
            for (const auto& [what, change] : steps) {
                SCOPED_TRACE(what);
                change(tree);
                EXPECT_EQ(liveSnapshot(root, hide, n, &hour),
                          fullReadElsewhere(root, hide, n, &hour));
            }
        }
    }
}

// What each read leaves in the table and the counts: only the old enough,
// the never-seen young ones neither listed nor counted among the matches.
TEST(OlderThan, RowsAndCountsOfEveryRead) {
    AgedTree tree;
    tree.pass(0);
    tree.proc.process(1, "init", "0");
    tree.proc.process(10, "sshd", "2000");
    tree.proc.process(20, "bash", "5000");
    const ProcessFilter hour{"", false, 0, 3600};
    liveSnapshot(tree.proc.root, false, 10, &hour);
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 10}));
    tree.proc.process(30, "young", "6000");
    liveSnapshot(tree.proc.root, false, 10, &hour);
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 10}));
    EXPECT_EQ(keptSnapshot().counts.processes, 4u);
    EXPECT_EQ(keptSnapshot().counts.matching, 2u);
    EXPECT_TRUE(keptSnapshot().counts.filtered);
    for (const ProcessInfo& info : keptSnapshot().rows) EXPECT_GE(info.age, 3600);
    // An age alone reads no more than an unfiltered snapshot: a row not
    // shown is not read again, so its new name waits for its turn.
    tree.proc.process(10, "sshd-renamed", "2000");
    liveSnapshot(tree.proc.root, false, 1, &hour);
    ASSERT_EQ(keptSnapshot().rows.size(), 2u);
    EXPECT_STREQ(keptSnapshot().rows[1].command, "sshd");

    // With a text too, everything is read; a text and an age must both pass.
    ProcessFilter both{"s", false, 0, 3600};
    liveSnapshot(tree.proc.root, false, 10, &both);
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{10}));
    // Filtering the snapshot again reads what it lacked and keeps its ages.
    ASSERT_TRUE(refilter_last_snapshot(ProcessFilter{"", false, 0, 3595}, keptSnapshot(), 10));
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 10}));
    ASSERT_TRUE(refilter_last_snapshot(ProcessFilter{"", false, 0, 1}, keptSnapshot(), 10));
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 10, 20, 30}));
    ASSERT_TRUE(refilter_last_snapshot(ProcessFilter{}, keptSnapshot(), 10));
    EXPECT_FALSE(keptSnapshot().counts.filtered);
    // "At least": a process exactly that old passes, by the snapshot's own ages.
    const long bashAge = keptSnapshot().rows[2].age;
    ASSERT_TRUE(refilter_last_snapshot(ProcessFilter{"", false, 0, bashAge}, keptSnapshot(), 10));
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 10, 20}));
    ASSERT_TRUE(
        refilter_last_snapshot(ProcessFilter{"", false, 0, bashAge + 1}, keptSnapshot(), 10));
    EXPECT_EQ(pidsOfTable(), (std::vector<int>{1, 10}));

    // No age at all passes 0, and one beyond every process lists none.
    EXPECT_FALSE(filter_active(ProcessFilter{"", false, 0, 0}));
    EXPECT_TRUE(filter_active(ProcessFilter{"", false, 0, 1}));
    const ProcessFilter never{"", false, 0, 100000L * 86400};
    EXPECT_EQ(liveSnapshot(tree.proc.root, false, 10, &never), "0 matching of 4 processes\n");
}

TEST(OlderThan, OneAndEightThreadsListTheSameRows) {
    AgedTree tree;
    tree.pass(0);
    std::vector<int> old;  // ascending
    size_t count = 0;
    for (int pid = 1; pid <= 10000; ++pid) {
        const int ticks = (pid * 7919) % 100000;  // 3640 to 2640 s old
        const int after_boot = ticks / 100;
        if (after_boot >= 630 && after_boot < 650) continue;  // no age within 10 s of 3000
        tree.proc.process(pid, "worker-" + std::to_string(pid), std::to_string(ticks));
        ++count;
        if (3640 - after_boot >= 3000) old.push_back(pid);
    }
    const ProcessFilter filter{"", false, 0, 3000};
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        SnapshotRequest request;
        request.proc_root = tree.proc.root.c_str();
        request.threads = threads;
        request.filter = &filter;
        std::string message;
        ASSERT_TRUE(take_snapshot(request, keptSnapshot(), message)) << message;
        std::vector<int> pids = pidsOfTable();
        std::sort(pids.begin(), pids.end());
        EXPECT_EQ(pids, old);
        EXPECT_EQ(keptSnapshot().counts.processes, count);
        EXPECT_EQ(keptSnapshot().counts.matching, old.size());
    }
    EXPECT_GT(old.size(), 4000u);
    EXPECT_LT(old.size(), count - 1000);
}
