// The details of a real child against what /proc/<pid>/status says of it,
// what another user may not read, and odd /proc trees made for the purpose.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/proc/process_details.h"
#include "app/proc/proc_read.h"
#include "app/proc/users.h"
#include "support/as_user.h"
#include "support/fake_proc.h"
#include "support/files.h"
#include "support/reap.h"

namespace {

// Checks what read_process_details reports, first against a live helper process and then against
// fake /proc trees handed in as its root argument. For the live case start_probe forks the helper
// and holds back until its threads sleep, so that values read twice agree; stop_probe then kills
// and reaps it. Expected values come from the probe's arguments, its scratch folder, the times
// taken around the fork and its own status file. The live tests count on running as root, since
// they expect uid 0. The last test needs no process: it feeds numbers straight to format_cpu_time
// and format_memory.
const std::string kProbe = std::string(GRAYTOP_TEST_HELPER_DIR) + "/process_probe";

// A field of /proc/<pid>/status as text, the name's colon and blanks cut.
std::string status_field(pid_t pid, const std::string& name) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/status");
    // The leading newline ties the match to a whole field name, so "Pid" cannot match inside
    // "PPid:". It also means the very first line of the file is never found and gives "".
    const size_t at = text.find("\n" + name + ":");
    if (at == std::string::npos) return "";
    // Skips the newline, the name and the colon: for "PPid" that is 4 + 2 characters. Tabs inside
    // the value stay, so Uid comes back as four tab-separated numbers.
    size_t start = text.find_first_not_of(" \t", at + name.size() + 2);
    return text.substr(start, text.find('\n', start) - start);
}

// Resolves symbolic links, because the exe and cwd links in /proc give resolved paths and a plain
// comparison would otherwise fail. Gives "" when the path cannot be resolved.
std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

struct Probe {
    pid_t pid = -1;
    std::string dir;
    // Wall-clock seconds just before the fork and just after the ready line; the reported start
    // time must fall between them, give or take a second.
    time_t before = 0;
    time_t after = 0;
};

// The probe with three extra threads, 8 MiB touched and 200 ms of CPU, in a
// folder of its own at nice 7; returns once it said "ready".
bool start_probe(Probe& probe) {
    probe.dir = real_path(makeScratchDir("details"));
    int fds[2];
    if (pipe(fds) != 0) return false;
    probe.before = time(nullptr);
    probe.pid = fork();
    // The child's stdout becomes the pipe, so its ready line reaches the parent. Folder and nice
    // value are set before exec because both survive it. If a step fails the child exits without
    // writing, and the parent's read returns 0.
    if (probe.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        if (chdir(probe.dir.c_str()) != 0 || setpriority(PRIO_PROCESS, 0, 7) != 0) _exit(126);
        execl(kProbe.c_str(), kProbe.c_str(), "3", "8", "200", "two words", "x=\t;",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop its own write end first, or the read below would block forever when the
    // child dies without writing.
    close(fds[1]);
    char buffer[16] = {};
    const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    probe.after = time(nullptr);
    // A failed fork ends up here too: no writer is left, so the read has already returned 0.
    if (probe.pid <= 0 || got <= 0 || std::string(buffer) != "ready\n") return false;
    // Settled: every thread asleep, so the counts stay as they are.
    const std::string tasks = "/proc/" + std::to_string(probe.pid) + "/task";
    return waitUntil(
        [&] {
            int asleep = 0;
            for (const auto& task : std::filesystem::directory_iterator(tasks)) {
                const std::string stat = readFile(task.path().string() + "/stat");
                // The name in parentheses may itself hold a parenthesis, so the state letter is
                // looked for after the last one.
                const size_t close_paren = stat.rfind(')');
                if (close_paren == std::string::npos || stat.substr(close_paren, 3) != ") S")
                    return false;
                ++asleep;
            }
            // The main thread plus the three asked for by the argument "3". One thread in another
            // state fails the whole round, and the folder is read again.
            return asleep == 4;
        },
        10.0);
}

void stop_probe(Probe& probe) {
    // A pid of -1 given to kill would signal every process the test may signal, and 0 its own
    // process group.
    if (probe.pid <= 0) return;
    kill(probe.pid, SIGKILL);
    int status = 0;
    reapWithin(probe.pid, 5.0, status);
    // Makes a second call do nothing; a caller that still needs the pid must copy it first.
    probe.pid = -1;
}

}  // namespace

TEST(ProcessDetails, RealChildAgreesWithProc) {
    Probe probe;
    ASSERT_TRUE(start_probe(probe));
    ProcessDetails d;
    std::string message;
    ASSERT_TRUE(read_process_details(probe.pid, d, message)) << message;

    EXPECT_EQ(d.pid, probe.pid);
    EXPECT_EQ(d.parent_pid, getpid());
    EXPECT_EQ(std::to_string(d.parent_pid), status_field(probe.pid, "PPid"));
    std::string own_name = readFile("/proc/self/comm");
    own_name.pop_back();
    EXPECT_EQ(d.parent_name, own_name);
    EXPECT_EQ(d.uid, 0u);
    // The first of the four uids is the real one; including the tab proves the number is 0 and
    // doesn't merely begin with it.
    EXPECT_EQ(status_field(probe.pid, "Uid").substr(0, 2), "0\t");
    EXPECT_EQ(d.user_name, "root");
    EXPECT_EQ(d.state_text, "S (sleeping)");
    EXPECT_EQ(d.threads, 4);
    EXPECT_EQ(std::to_string(d.threads), status_field(probe.pid, "Threads"));
    EXPECT_EQ(d.nice, 7);
    // Two separate reads of memory use, equal only because the probe has settled.
    EXPECT_EQ(std::to_string(d.resident_bytes / 1024) + " kB", status_field(probe.pid, "VmRSS"));
    EXPECT_GE(d.resident_bytes, 8u << 20);
    EXPECT_EQ(d.resident_text.substr(d.resident_text.size() - 4), " MiB");
    const long rate = sysconf(_SC_CLK_TCK);
    // At 100 ticks a second this asks for 15 ticks, or 150 ms, which leaves room for coarse tick
    // accounting.
    EXPECT_GE(d.cpu_ticks, static_cast<uint64_t>(rate) * 15 / 100);  // 200 ms of CPU spun
    EXPECT_EQ(d.cpu_text.substr(0, 4), "0:00");
    // The start time counts whole seconds from boot, so a second either way.
    EXPECT_GE(d.start_time, probe.before - 1);
    EXPECT_LE(d.start_time, probe.after + 1);
    EXPECT_EQ(d.started.size(), 19u);
    EXPECT_FALSE(d.kernel_thread);
    EXPECT_EQ(d.command, "process_probe");
    // Arguments are joined with single blanks and not quoted, so "two words" looks like two
    // arguments; the tab is kept as it is.
    EXPECT_EQ(d.command_line, kProbe + " 3 8 200 two words x=\t;");
    EXPECT_EQ(d.executable, real_path(kProbe));
    EXPECT_EQ(d.working_dir, probe.dir);

    ProcessDetails later;
    // The last argument stands in for the current time: 3725 s is 3600 + 2 * 60 + 5, hence 01h 02m
    // 05s.
    ASSERT_TRUE(read_process_details(probe.pid, later, message, "/proc", d.start_time + 3725));
    EXPECT_EQ(later.age_text, "01h 02m 05s");
    const pid_t ended = probe.pid;
    stop_probe(probe);
    // Holds because stop_probe also reaps: a zombie left uncollected would still have a stat file
    // to read.
    EXPECT_FALSE(read_process_details(ended, d, message));
    EXPECT_EQ(message, "process " + std::to_string(ended) + " has ended");
}

// Another uid may read the command line and the owner of a root process, but
// not where its executable is or which folder it works in.
TEST(ProcessDetails, OtherUserSeesNotReadable) {
    ASSERT_EQ(geteuid(), 0u) << "the test drops from root to another uid";
    Probe probe;
    ASSERT_TRUE(start_probe(probe));
    const ForkedAnswer answer = runAsUser(65534, [&] {
        ProcessDetails d;
        std::string message;
        // Runs in the forked child, so a failed read shows up as exit status 4 in the parent's
        // check.
        if (!read_process_details(probe.pid, d, message)) _exit(4);
        return d.executable + "|" + d.working_dir + "|" + d.user_name + "|" + d.command_line;
    });
    ASSERT_FALSE(answer.timedOut);
    EXPECT_EQ(answer.status, 0);
    const std::string& text = answer.text;
    EXPECT_EQ(text, "not readable|not readable|root|" + kProbe + " 3 8 200 two words x=\t;");
    stop_probe(probe);
}

// A kernel thread has no command line (its name in brackets, as ps shows it)
// and no executable.
TEST(ProcessDetails, KernelThreadInBrackets) {
    ProcessDetails d;
    std::string message;
    // Inside a pid namespace, as in a container, pid 2 may be missing or an ordinary process.
    if (!read_process_details(2, d, message) || !d.kernel_thread)
        GTEST_SKIP() << "pid 2 is no kernel thread here";
    EXPECT_EQ(d.command_line, "[" + d.command + "]");
    EXPECT_EQ(d.executable, not_readable_text);
    EXPECT_EQ(d.parent_pid, 0);
    EXPECT_EQ(d.parent_name, "");
}

// Odd trees: what is read, what is refused.
TEST(ProcessDetails, OddProcFiles) {
    struct Case {
        const char* name;
        std::string stat;
        std::string cmdline;
        bool ok;
        std::string command;
        std::string command_line;
    };
    // Appends fields 22 to 24: a start time of 500 ticks after boot, a virtual size of 0 and 25
    // resident pages.
    const std::string fields_to_rss = kStatFields3To21 + "500 0 25";
    // Lengths are given with the command lines because a plain C string would end at the first
    // NUL. "w\0-x\0\0" is 6 bytes: the inner NUL turns into a blank and the trailing ones are
    // dropped. An empty command line gives the name in brackets.
    const Case cases[] = {
        {"plain", "40 (worker)" + fields_to_rss + "\n", std::string("w\0-x\0\0", 6), true,
         "worker", "w -x"},
        {"parenthesis in the name", "40 (a) (b) c)" + fields_to_rss + "\n", "", true, "a) (b) c",
         "[a) (b) c]"},
        {"control bytes kept for the drawing to mark", "40 (w)" + fields_to_rss,
         std::string("a\x1b[2J\0b", 7), true, "w", "a\x1b[2J b"},
        {"no closing parenthesis", "40 (worker" + fields_to_rss + "\n", "", false, "", ""},
        {"cut before rss", "40 (worker)" + kStatFields3To21 + "500\n", "", false, "", ""},
        {"empty stat", "", "", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProc proc;
        proc.write("stat", "cpu 1 2 3\nbtime 1700000000\n");
        proc.write("40/stat", c.stat);
        proc.write("40/cmdline", c.cmdline);
        proc.process(1, "init", "0");
        if (c.ok) proc.write("40/status", "Name:\tw\nVmRSS:\t    1234 kB\nThreads:\t1\n");
        ProcessDetails d;
        std::string message;
        EXPECT_EQ(read_process_details(40, d, message, proc.root.c_str()), c.ok);
        if (!c.ok) {
            // A stat that cannot be parsed is reported just like a process that is gone.
            EXPECT_EQ(message, "process 40 has ended");
            continue;
        }
        EXPECT_EQ(d.command, c.command);
        EXPECT_EQ(d.command_line, c.command_line);
        EXPECT_EQ(d.parent_pid, 1);
        EXPECT_EQ(d.parent_name, "init");
        EXPECT_EQ(d.executable, not_readable_text);  // a fake tree has no links
        // Whole seconds: at 100 ticks a second, 500 ticks add 5 to the boot time.
        EXPECT_EQ(d.start_time, 1700000000 + 500 / sysconf(_SC_CLK_TCK));
        // The 1234 kB of status must win over the 25 pages in stat, which differ on purpose.
        EXPECT_EQ(d.resident_bytes, 1234u * 1024);
    }

    // The process entry itself is well formed, so the missing btime line is what makes the read
    // fail.
    FakeProc no_boot;
    no_boot.write("stat", "cpu 1 2 3\n");
    no_boot.write("40/stat", "40 (worker)" + fields_to_rss + "\n");
    ProcessDetails d;
    std::string message;
    EXPECT_FALSE(read_process_details(40, d, message, no_boot.root.c_str()));
    EXPECT_EQ(message, "graytop: cannot read boot time from /proc/stat");
    for (const int32_t bad : {0, -1, INT_MIN}) {
        EXPECT_FALSE(read_process_details(bad, d, message, no_boot.root.c_str()));
    }
}

// The boot time comes from whichever line of stat starts with "btime", the
// first one too; a "btime" inside a line is none.
TEST(ProcessDetails, BootTimeOnAnyLineOfStat) {
    const struct {
        const char* name;
        std::string stat;
        bool ok;
    } cases[] = {
        {"first line", "btime 1700000000\ncpu 1 2 3\nprocesses 9\n", true},
        {"a middle line", "cpu 1 2 3\nbtime 1700000000\nprocesses 9\n", true},
        {"the last line, without its newline", "cpu 1 2 3\nbtime 1700000000", true},
        {"the only line", "btime 1700000000\n", true},
        {"inside a line only", "cpu 1 btime 1700000000\n xbtime 1700000000\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProc proc;
        proc.write("stat", c.stat);
        proc.write("40/stat", "40 (worker)" + kStatFields3To21 + "500 0 25\n");
        ProcessDetails d;
        std::string message;
        ASSERT_EQ(read_process_details(40, d, message, proc.root.c_str()), c.ok) << message;
        if (!c.ok) {
            EXPECT_EQ(message, "graytop: cannot read boot time from /proc/stat");
            continue;
        }
        EXPECT_EQ(d.start_time, 1700000000 + 500 / sysconf(_SC_CLK_TCK));
    }
}

// The owner as ps shows it: a root entry of a process names the effective
// uid of its status file (a process that changed its uid without exec); a
// kernel thread's and another user's entry name their own.
TEST(ProcessDetails, OwnerOfARootEntryIsTheStatusEffectiveUid) {
    // Real uid 0 and effective uid 65534 differ, so taking the first number instead of the second
    // would fail the first case.
    const std::string status = "Name:\tw\nUid:\t0\t65534\t65534\t65534\nVmRSS:\t 4 kB\n";
    struct Case {
        const char* name;
        uint32_t flags;  // field 9
        uid_t entry;
        uid_t owner;
    } cases[] = {
        {"root's entry", 4194560, 0, 65534},
        {"a kernel thread's", 69238880, 0, 0},
        {"another user's entry", 4194560, 4242, 4242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProc proc;
        proc.write("stat", "cpu 1 2 3\nbtime 1700000000\n");
        proc.write("40/stat", "40 (w) S 1 1 1 0 -1 " + std::to_string(c.flags) +
                                  " 100 0 0 0 0 0 0 0 20 0 1 0 500 0 25\n");
        proc.write("40/status", status);
        // An entry owned by 4242 must keep that owner although the same status file says 65534.
        if (c.entry != 0) proc.owner(40, c.entry);
        ProcessDetails d;
        std::string message;
        ASSERT_TRUE(read_process_details(40, d, message, proc.root.c_str())) << message;
        EXPECT_EQ(d.kernel_thread, (c.flags & kernel_thread_flag) != 0);
        EXPECT_EQ(d.uid, c.owner);
        // The expected name comes from the same lookup, so uid 4242 needs no account on the
        // machine.
        EXPECT_EQ(d.user_name, user_name(c.owner));
    }
}

TEST(ProcessDetails, CpuAndMemoryTexts) {
    struct Cpu {
        uint64_t ticks;
        long rate;
        const char* text;
    };
    // Hundredths are shown below one hour and dropped from there on: 359999 ticks at 100 are
    // 3599.99 s. Hours don't roll over into days: 90061 s is 25 * 3600 + 61, so 25:01:01.
    for (const Cpu& c : {Cpu{0, 100, "0:00.00"}, Cpu{125, 100, "0:01.25"},
                         Cpu{359999, 100, "59:59.99"}, Cpu{360000, 100, "1:00:00"},
                         Cpu{1000, 1000, "0:01.00"}, Cpu{100ull * 90061, 100, "25:01:01"}})
        EXPECT_EQ(format_cpu_time(c.ticks, c.rate), c.text) << c.ticks << "/" << c.rate;
    struct Memory {
        uint64_t bytes;
        const char* text;
    };
    // KiB are cut, not rounded: 1048575 bytes stay at 1023 KiB, and one byte more switches to MiB.
    // MiB carry one decimal, GiB two.
    for (const Memory& m : {Memory{0, "0 KiB"}, Memory{831488, "812 KiB"},
                            Memory{1048575, "1023 KiB"}, Memory{1048576, "1.0 MiB"},
                            Memory{12897485, "12.3 MiB"}, Memory{1610612736, "1.50 GiB"}})
        EXPECT_EQ(format_memory(m.bytes), m.text) << m.bytes;
}
