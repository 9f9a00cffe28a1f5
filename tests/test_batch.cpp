// graytop --batch from the outside: the real binary without a display,
// against the real /proc read before and after it, a /proc it cannot read,
// its signals and a reader that stops reading; and the one-shot status as
// batch_snapshot decides it, on small fake trees.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/batch_run.h"
#include "app/proc/column_formats.h"
#include "app/proc/snapshot.h"
#include "expected_texts.h"
#include "support/args_text.h"
#include "support/child.h"
#include "support/console_text.h"
#include "support/fake_proc.h"
#include "support/files.h"
#include "support/prometheus_text.h"
#include "support/reap.h"
#include "support/sleepers.h"

namespace {

// ---- /proc, read here on its own ----------------------------------------------

// Each process's start time in seconds since the epoch, by the rule of
// proc(5): btime + starttime / clock ticks, whole seconds; and whether its
// flags (field 9) mark it a kernel thread.
struct Proc {
    time_t start;
    bool kernel;
    bool operator==(const Proc&) const = default;
};
using Procs = std::map<int, Proc>;

long bootTime() {
    const std::string stat = readFile("/proc/stat");
    const size_t at = stat.find("\nbtime ");
    return at == std::string::npos ? 0 : std::atol(stat.c_str() + at + 7);
}

Procs procNow() {
    Procs procs;
    const long boot = bootTime();
    const long rate = sysconf(_SC_CLK_TCK);
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return procs;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile("/proc/" + name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> f(1);  // f[i]: field i + 2
        for (std::string field; f.size() < 21 && fields >> field;) f.push_back(field);
        if (f.size() < 21) continue;
        procs[std::stoi(name)] = {time_t(boot + std::stoll(f[20]) / rate),
                                  (std::stoul(f[7]) & 0x00200000u) != 0};
    }
    closedir(dir);
    return procs;
}

// The processes that ran all along: in both readings with one start time.
Procs aliveThroughout(const Procs& before, const Procs& after) {
    Procs both;
    for (const auto& [pid, proc] : before) {
        auto it = after.find(pid);
        if (it != after.end() && it->second == proc) both[pid] = proc;
    }
    return both;
}

std::string utcText(time_t when) {
    char text[32];
    struct tm t {};
    gmtime_r(&when, &t);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

// ---- The table it printed -----------------------------------------------------

struct Row {
    int pid;
    std::string started;
};

// The rows of a table that is the whole of text; a failed check when it is not.
std::vector<Row> tableRows(const std::string& text) {
    std::vector<Row> rows;
    std::string bad;
    EXPECT_EQ(countWholeTables(text, bad), 1) << bad;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
        rows.push_back({std::atoi(line.c_str()), line.substr(9, 19)});
    return rows;
}

// The real graytop, no DISPLAY, started and waited for; its pid stays known.
struct BatchRun {
    pid_t pid = -1;
    ChildResult result;
};

BatchRun runBatch(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"--batch"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child;
    BatchRun run;
    if (!startChild(graytopArgv(argv), baseEnvironment({"TZ=UTC"}), child)) return run;
    run.pid = child.pid;
    run.result = waitChild(child, 30.0);
    return run;
}

// A repeating run that a failed check leaves behind is ended with it.
// (Until waitChild has reaped it, its pid is its own.)
struct KillOnExit {
    Child& child;
    ~KillOnExit() {
        if (child.pid > 0) waitChild(child, 0.0);
    }
};

// A child that sleeps, started now: younger than any AGE below.
struct YoungChild {
    pid_t pid = fork();
    YoungChild() {
        if (pid == 0) {
            execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~YoungChild() {
        kill(pid, SIGKILL);
        int status = 0;
        reapWithin(pid, 5.0, status);
    }
};

}  // namespace

// Every process that ran all along is listed, at its start time, oldest
// first; graytop itself is not, as pgrep leaves itself out.
TEST(Batch, ListsEveryProcessOnceOldestFirst) {
    const Procs before = procNow();
    const BatchRun run = runBatch({"--top", "100000000"});
    const Procs both = aliveThroughout(before, procNow());
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    const std::vector<Row> rows = tableRows(run.result.out);
    std::map<int, std::string> listed;
    for (const Row& row : rows)
        EXPECT_TRUE(listed.emplace(row.pid, row.started).second) << row.pid;
    for (const auto& [pid, proc] : both) {
        ASSERT_TRUE(listed.count(pid)) << "pid " << pid << " is not listed";
        EXPECT_EQ(listed[pid], utcText(proc.start)) << pid;
    }
    EXPECT_FALSE(listed.count(run.pid));
    EXPECT_GE(rows.size(), both.size());
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1].started, rows[i].started) << rows[i].pid;
    // Without --top, the window's ten.
    EXPECT_EQ(tableRows(runBatch({}).result.out).size(),
              size_t(std::min<size_t>(10, rows.size())));
}

// --older-than AGE keeps exactly the processes at least AGE old at the
// snapshot, with the other options or alone.
TEST(Batch, OlderThanListsOnlyThoseOldEnough) {
    struct Case {
        std::vector<std::string> args;
        long age;
        bool hideKernel;
    } cases[] = {
        {{"--older-than", "3s"}, 3, false},
        {{"--older-than=1m", "--hide-kernel-threads"}, 60, true},
        {{"--older-than", "0s"}, 0, false},
    };
    YoungChild young;
    ASSERT_GT(young.pid, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--top", "100000000"});
        const Procs before = procNow();
        const time_t start = time(nullptr);
        const BatchRun run = runBatch(args);
        const time_t end = time(nullptr);
        const Procs both = aliveThroughout(before, procNow());
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        std::map<int, std::string> listed;
        for (const Row& row : tableRows(run.result.out)) listed[row.pid] = row.started;
        size_t old = 0;
        for (const auto& [pid, proc] : both) {
            // Old enough when the run began, so at its snapshot; too young
            // still when it ended.
            const bool shown = !(c.hideKernel && proc.kernel);
            if (start - proc.start >= c.age && shown) {
                EXPECT_TRUE(listed.count(pid)) << "pid " << pid << " is old enough";
                ++old;
            }
            if (end - proc.start < c.age || !shown) {
                EXPECT_FALSE(listed.count(pid)) << "pid " << pid;
            }
        }
        EXPECT_GT(old, 0u);
        EXPECT_EQ(listed.count(young.pid), c.age == 0 ? 1u : 0u);
    }
}

// Status 1, and nothing on stderr, when nothing matches; the table keeps its
// header as the window's does.
TEST(Batch, NothingMatchingEndsWithStatus1) {
    const std::vector<std::vector<std::string>> cases = {
        {"--filter", "no process holds this text"},
        {"--older-than", "100000d"},
        {"--filter", "init", "--older-than", "99999d"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(argsText(args));
        const BatchRun run = runBatch(args);
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.result.out, tableHeader);
        EXPECT_EQ(run.result.err, "");
    }
}

// A /proc it cannot read: in a mount namespace of its own the run finds, in
// place of /proc, a folder with nothing but its own entries, "self" and its
// pid (which the sanitizers read, and which --batch leaves out), and for the
// second case a stat file with a boot time.
TEST(Batch, NoProcIsAFailureWithStatus3) {
    const std::string scratch = makeScratchDir("graytop-noproc");
    struct Case {
        const char* stat;
        const char* message;
    } cases[] = {
        {"", "graytop: cannot read boot time from /proc/stat\n"},
        {"echo btime 1700000000 >/proc/stat && ", "graytop: no processes found in /proc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string script =
            "mkdir -p \"$1/real\" && mount --bind /proc \"$1/real\" && "
            "mount -t tmpfs none /proc && ln -s \"$1/real/self\" /proc/self && "
            "ln -s \"$1/real/$$\" /proc/$$ && " +
            std::string(c.stat) + "exec \"$2\" --batch";
        const ChildResult r = runChild({"/usr/bin/unshare", "--mount", "--propagation", "private",
                                        "/bin/sh", "-c", script, "sh", scratch, GRAYTOP_EXE},
                                       baseEnvironment(), 30.0);
        if (r.status != 3 && r.err.find("graytop") == std::string::npos)
            GTEST_SKIP() << "no mount namespace here: " << r.err;
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

// The status of a one-shot run as batch_snapshot gives it, with the app
// options' filter, on trees made here.
TEST(Batch, SnapshotStatusOfEveryOutcome) {
    FakeProc proc;
    proc.write("stat", "btime " + std::to_string(time(nullptr) - 3640) + "\n");
    proc.process(1, "init", "0");
    proc.process(50, "sshd", "5000");  // 3590 s old
    FakeProc empty;
    empty.write("stat", "btime 1700000000\n");
    struct Case {
        const char* what;
        std::string root;
        std::string filter;
        long olderThan;
        BatchStatus status;
        size_t rows;
    } cases[] = {
        {"every process", proc.root, "", 0, batch_listed, 2},
        {"a match by name", proc.root, "SSH", 0, batch_listed, 1},
        {"old enough", proc.root, "", 3600, batch_listed, 1},
        {"a name, but too young", proc.root, "ssh", 3600, batch_nothing, 0},
        {"nothing by name", proc.root, "zzz", 0, batch_nothing, 0},
        {"no boot time", proc.root + "/1", "", 0, batch_failed, 0},
        {"no folder", proc.root + "/missing", "", 0, batch_failed, 0},
        {"no process", empty.root, "", 0, batch_failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_options().filter = c.filter;
        app_options().older_than = c.olderThan;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const BatchStatus status = batch_snapshot(c.root.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err.empty(), c.status != batch_failed) << err;
        if (c.status != batch_failed) {
            EXPECT_EQ(tableRows(out).size(), c.rows);
        }
    }
    app_options() = AppOptions{};
}

// With --refresh: a table every period until SIGTERM or SIGINT, then status
// 0 and, with a log, its samples and the shutdown row.
TEST(Batch, RefreshPrintsTablesUntilAStopSignal) {
    const std::string dir = makeScratchDir("graytop-batch-log");
    struct Case {
        int signal;
        bool logging;
    } cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGTERM, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.logging ? " with a log" : ""));
        const std::string log = dir + "/" + std::to_string(c.signal) + ".csv";
        std::vector<std::string> args = {"--batch", "--refresh", "0.2", "--top", "5"};
        if (c.logging) args.insert(args.end(), {"--logging", log, "--interval", "0.3"});
        Child child;
        ASSERT_TRUE(startChild(graytopArgv(args), baseEnvironment(), child));
        const KillOnExit guard{child};
        EXPECT_TRUE(waitUntil([&] {
            std::string bad;
            return countWholeTables(readFile(child.outPath), bad) >= 4;
        }));
        kill(child.pid, c.signal);
        const ChildResult r = waitChild(child, 10.0);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string bad;
        EXPECT_GE(countWholeTables(r.out, bad), 4) << bad;
        if (!c.logging) continue;
        const std::string rows = maskTimes(readFile(log));
        EXPECT_EQ(
            rows.rfind("timestamp,app,event,process_count,procs_running\nT,graytop,sample,", 0),
            0u)
            << rows;
        EXPECT_GE(std::count(rows.begin(), rows.end(), '\n'), 4) << rows;  // header, samples
        const size_t last = rows.rfind('\n', rows.size() - 2);
        EXPECT_EQ(rows.substr(last + 1), "T,graytop,shutdown,,\n") << rows;
    }
}

// A reader that stops reading never holds the run up: with the pipe full and
// tables waiting, a stop signal still ends it at once. What the pipe took is
// whole tables, but for the one the stop found half written.
TEST(Batch, StalledReaderNeverHoldsItUp) {
    Child child;
    child.pipedStdout = true;
    ASSERT_TRUE(
        startChild(graytopArgv({"--batch", "--refresh", "0.1"}), baseEnvironment(), child));
    const KillOnExit guard{child};
    // Tables of ten rows, well under a kilobyte: full after four.
    ASSERT_EQ(fcntl(child.stdoutReader, F_SETPIPE_SZ, 4096), 4096);
    ASSERT_TRUE(waitUntil([&] {
        int held = 0;
        return ioctl(child.stdoutReader, FIONREAD, &held) == 0 && held > 3000;
    }));
    usleep(1000000);  // ten tables more than the pipe takes
    kill(child.pid, SIGTERM);
    const ChildResult r = waitChild(child, 5.0);
    const std::string text = readUntilEnd(child.stdoutReader);
    close(child.stdoutReader);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "far from full: nothing is dropped";
    std::string bad;
    EXPECT_GE(countWholeTables(text.substr(0, text.rfind(tableHeader)), bad), 2) << bad;
}

// One batch run writes the metrics of its one snapshot: the table's rows are
// the file's start-time series, pid for pid, each with its owner, and nothing
// else is left in the folder it made.
TEST(Batch, PrometheusFileHoldsTheTablesRows) {
    const std::string dir = makeScratchDir("graytop-batch-prom");
    const std::string path = dir + "/textfile/graytop.prom";
    const BatchRun run = runBatch({"--top", "5", "--prometheus", path});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::vector<Row> rows = tableRows(run.result.out);
    ASSERT_EQ(rows.size(), 5u);
    PrometheusExposition metrics;
    std::string bad;
    ASSERT_TRUE(parsePrometheusText(readFile(path), metrics, bad)) << bad;
    std::vector<int> series;
    for (const PrometheusSample& s : samplesOf(metrics, "graytop_process_start_time_seconds")) {
        series.push_back(std::atoi(s.labels.at("pid").c_str()));
        EXPECT_NE(s.labels.at("user"), "") << s.labels.at("pid");  // the owner was read
    }
    std::vector<int> listed;
    for (const Row& row : rows) listed.push_back(row.pid);
    EXPECT_EQ(series, listed);
    ASSERT_EQ(samplesOf(metrics, "graytop_processes").size(), 1u);
    EXPECT_GE(samplesOf(metrics, "graytop_processes")[0].number, 5.0);
    EXPECT_EQ(folderNames(dir + "/textfile"), std::vector<std::string>{"graytop.prom"});
}

// --columns and --sort in a batch: three sleepers of a name of their own,
// started a second apart, in each order, their cells as /proc has them;
// the metrics file still names the oldest.
TEST(Batch, ChosenColumnsAndSortFollowProc) {
    std::vector<pid_t> sleepers;  // oldest first
    for (int i = 0; i < 3; ++i) {
        if (i > 0) usleep(1100 * 1000);
        sleepers.push_back(startSleeper("1000", "colsprobe"));
        ASSERT_GT(sleepers.back(), 0);
    }
    struct EndAll {
        std::vector<pid_t>& pids;
        ~EndAll() {
            for (pid_t pid : pids) endChild(pid);
        }
    } endAll{sleepers};
    const pid_t a = sleepers[0], b = sleepers[1], c = sleepers[2];
    std::vector<pid_t> byPidDown = sleepers;
    std::sort(byPidDown.begin(), byPidDown.end(), std::greater<pid_t>());
    struct Case {
        const char* sort;
        std::vector<pid_t> pids;
    };
    const Case cases[] = {
        {"age", {a, b, c}},
        {"-age", {c, b, a}},
        {"started", {a, b, c}},
        {"-pid", byPidDown},
    };
    const std::string dir = makeScratchDir("graytop-batch-sort");
    const std::string path = dir + "/graytop.prom";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sort);
        const BatchRun run = runBatch({"--columns", "pid,user,state,rss,args", "--sort", k.sort,
                                       "--filter", "colsprobe", "--top", "2", "--prometheus",
                                       path});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        std::istringstream lines(run.result.out);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "    PID  USER          S     RSS  ARGS");
        std::vector<pid_t> shown;
        while (std::getline(lines, line)) {
            ASSERT_GE(line.size(), 34u) << line;
            const pid_t pid = std::atoi(line.c_str());
            shown.push_back(pid);
            const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
            std::istringstream fields(stat.substr(stat.rfind(')') + 2));
            std::vector<std::string> f(3);  // f[i]: field i
            for (std::string field; f.size() < 25 && fields >> field;) f.push_back(field);
            ASSERT_EQ(f.size(), 25u);
            char rss[32];
            const double kib = double(std::stoull(f[24]) * uint64_t(sysconf(_SC_PAGESIZE) / 1024));
            rss[format_resident(kib, rss)] = '\0';
            char expected[128];
            std::snprintf(expected, sizeof expected, "%7d  %-12s  %s  %6s  %s", pid, "root",
                          f[3].c_str(), rss, "colsprobe 1000");
            EXPECT_EQ(line, expected);
        }
        EXPECT_EQ(shown, (std::vector<pid_t>{k.pids[0], k.pids[1]}));
        PrometheusExposition metrics;
        std::string bad;
        ASSERT_TRUE(parsePrometheusText(readFile(path), metrics, bad)) << bad;
        std::vector<pid_t> series;
        for (const PrometheusSample& s : samplesOf(metrics, "graytop_process_start_time_seconds"))
            series.push_back(std::atoi(s.labels.at("pid").c_str()));
        EXPECT_EQ(series, (std::vector<pid_t>{a, b}));
    }
}
