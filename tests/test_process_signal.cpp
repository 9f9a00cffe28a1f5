// Signals to real children: what was sent, what was refused, and that a pid
// now held by another process never gets the signal.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "app/proc/process_signal.h"
#include "app/proc/snapshot.h"
#include "support/as_user.h"
#include "support/fake_proc.h"
#include "support/files.h"
#include "support/reap.h"
#include "support/sleepers.h"

namespace {

const char* method_name(SignalMethod method) {
    return method == SignalMethod::pidfd ? "pidfd" : "checked_kill";
}

void sleep_ms(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// The child's target once it runs sleep (before that its name is ours).
bool sleeper_target(pid_t pid, SignalTarget& target) {
    std::string message;
    for (int i = 0; i < 500; ++i) {
        if (read_signal_target(pid, target, message) && target.command == "sleep") return true;
        sleep_ms(2);
    }
    return false;
}

pid_t start_sleeper(SignalTarget& target) {
    const pid_t pid = startSleeper("60");
    if (pid > 0 && !sleeper_target(pid, target)) {
        endChild(pid);
        return -1;
    }
    return pid;
}

const SignalMethod methods[] = {SignalMethod::pidfd, SignalMethod::checked_kill};

// A process that has ended and that its parent, "zombie-parent", never
// collects. The parent is killed at the end, and the zombie goes with it.
struct Zombie {
    pid_t parent = -1;
    pid_t pid = -1;

    Zombie() {
        int fds[2];
        if (pipe(fds) != 0) return;
        parent = fork();
        if (parent == 0) {
            signal(SIGCHLD, SIG_DFL);  // an ignored SIGCHLD would collect it
            prctl(PR_SET_NAME, "zombie-parent", 0, 0, 0);
            const pid_t child = fork();
            if (child == 0) _exit(0);
            (void)!write(fds[1], &child, sizeof child);
            for (;;) pause();
        }
        close(fds[1]);
        if (parent > 0 && read(fds[0], &pid, sizeof pid) != sizeof pid) pid = -1;
        close(fds[0]);
        const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
        if (pid > 0 &&
            !waitUntil([&] { return readFile(stat).find(") Z ") != std::string::npos; }, 5.0))
            pid = -1;
    }
    ~Zombie() {
        if (parent <= 0) return;
        kill(parent, SIGKILL);
        waitpid(parent, nullptr, 0);
    }
};

// Makes pidfd_open(2) fail with ENOSYS in the calling process, as on a kernel
// without it. True when the filter holds.
bool refuse_pidfd_open() {
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    return syscall(SYS_pidfd_open, getpid(), 0u) < 0 && errno == ENOSYS;
}

}  // namespace

// Each signal ends the child as that signal, the text names it, and the wait
// sees the end before its deadline, with a pidfd or without one.
TEST(ProcessSignal, SentSignalEndsTheChildAndTheWaitSeesIt) {
    for (const SignalMethod method : methods) {
        for (const int sig : {SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(method_name(method)) + " " + signal_name(sig));
            SignalTarget target;
            const pid_t pid = start_sleeper(target);
            ASSERT_GT(pid, 0);
            EXPECT_FALSE(target.kernel_thread);

            int pidfd = -2;
            std::string message;
            EXPECT_EQ(send_process_signal(target, sig, pidfd, message, "/proc", method),
                      SignalOutcome::sent);
            EXPECT_EQ(message,
                      "sent " + signal_name(sig) + " to " + std::to_string(pid) + " (sleep)");
            EXPECT_EQ(pidfd >= 0, method == SignalMethod::pidfd);

            // The child stays a zombie until reaped below: the wait must count
            // that as ended.
            ProcessEndWait wait = start_end_wait(pidfd, target, 5.0);
            bool ended = false;
            while (!end_wait_finished(wait, ended)) {
                pollfd entry{wait.pidfd, POLLIN, 0};
                poll(&entry, wait.pidfd >= 0 ? 1 : 0, end_wait_timeout_ms(wait));
            }
            EXPECT_TRUE(ended);
            EXPECT_FALSE(wait.active);
            EXPECT_EQ(wait.pidfd, -1);

            int status = 0;
            ASSERT_TRUE(reapWithin(pid, 5.0, status));
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), sig);
        }
    }
}

// A process that goes on after the signal: the wait answers at once while it
// runs, and gives up at its deadline with ended false.
TEST(ProcessSignal, WaitEndsAtItsDeadlineWhileTheProcessRuns) {
    SignalTarget target;
    const pid_t pid = start_sleeper(target);
    ASSERT_GT(pid, 0);
    int pidfd = -1;
    std::string message;
    ASSERT_EQ(send_process_signal(target, SIGCONT, pidfd, message), SignalOutcome::sent);
    ASSERT_GE(pidfd, 0);

    ProcessEndWait wait = start_end_wait(pidfd, target, 0.2);
    bool ended = true;
    EXPECT_FALSE(end_wait_finished(wait, ended));
    const int timeout = end_wait_timeout_ms(wait);
    EXPECT_GT(timeout, 0);
    EXPECT_LE(timeout, 201);
    pollfd entry{wait.pidfd, POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, timeout), 0);
    sleep_ms(5);
    EXPECT_TRUE(end_wait_finished(wait, ended));
    EXPECT_FALSE(ended);
    EXPECT_EQ(end_wait_timeout_ms(wait), -1);
    EXPECT_TRUE(stillRunning(pid));
    endChild(pid);
}

// The pid of an ended child, taken by a new sleep: same pid, same name, only
// the start time tells them apart. Nothing may reach the new process.
TEST(ProcessSignal, RecycledPidGetsNothing) {
    for (const SignalMethod method : methods) {
        SCOPED_TRACE(method_name(method));
        SignalTarget seen;
        const pid_t pid = start_sleeper(seen);
        ASSERT_GT(pid, 0);
        endChild(pid);
        sleep_ms(30);  // a later clock tick, so the start times differ

        const pid_t successor = startSleeperOn(pid, "60");
        ASSERT_EQ(successor, pid) << std::strerror(errno);
        SignalTarget now;
        ASSERT_TRUE(sleeper_target(successor, now));
        ASSERT_NE(now.start_ticks, seen.start_ticks);

        int pidfd = -2;
        std::string message;
        EXPECT_EQ(send_process_signal(seen, SIGKILL, pidfd, message, "/proc", method),
                  SignalOutcome::ended);
        EXPECT_EQ(message, "process " + std::to_string(pid) + " has ended; nothing was sent");
        EXPECT_EQ(pidfd, -1);
        sleep_ms(20);
        EXPECT_TRUE(stillRunning(successor));
        endChild(successor);
    }
}

// Nothing is sent to a pid that is gone, or whose start time is not the one
// the snapshot saw.
TEST(ProcessSignal, VanishedOrDifferentStartSendsNothing) {
    for (const SignalMethod method : methods) {
        SCOPED_TRACE(method_name(method));
        SignalTarget gone;
        const pid_t gone_pid = start_sleeper(gone);
        ASSERT_GT(gone_pid, 0);
        endChild(gone_pid);

        SignalTarget live;
        const pid_t live_pid = start_sleeper(live);
        ASSERT_GT(live_pid, 0);
        SignalTarget other_start = live;
        other_start.start_ticks += 1;

        for (const SignalTarget& target : {gone, other_start}) {
            int pidfd = -2;
            std::string message;
            EXPECT_EQ(send_process_signal(target, SIGKILL, pidfd, message, "/proc", method),
                      SignalOutcome::ended);
            EXPECT_EQ(message,
                      "process " + std::to_string(target.pid) + " has ended; nothing was sent");
            EXPECT_EQ(pidfd, -1);
        }
        sleep_ms(20);
        EXPECT_TRUE(stillRunning(live_pid));
        endChild(live_pid);
    }
}

// Another uid against a root-owned child: EPERM, said with the owner's name,
// and the child goes on.
TEST(ProcessSignal, OtherUserIsNotAllowed) {
    ASSERT_EQ(geteuid(), 0u) << "the test drops from root to another uid";
    for (const SignalMethod method : methods) {
        SCOPED_TRACE(method_name(method));
        SignalTarget target;
        const pid_t pid = start_sleeper(target);
        ASSERT_GT(pid, 0);

        const ForkedAnswer answer = runAsUser(65534, [&] {
            int pidfd = -1;
            std::string message;
            const SignalOutcome outcome =
                send_process_signal(target, SIGKILL, pidfd, message, "/proc", method);
            return std::to_string(static_cast<int>(outcome)) + " " + message;
        });
        ASSERT_FALSE(answer.timedOut);
        ASSERT_GE(answer.status, 0) << "ended by a signal";
        EXPECT_EQ(answer.status, 0);
        const std::string& line = answer.text;

        EXPECT_EQ(line, std::to_string(static_cast<int>(SignalOutcome::not_allowed)) +
                            " not allowed to signal " + std::to_string(pid) + " (owned by root)");
        EXPECT_TRUE(stillRunning(pid));
        endChild(pid);
    }
}

namespace {

// A child whose real, effective and saved uids are the given ones (set
// without exec, so its /proc entry stays root's), waiting to be killed;
// -1 when it could not be made.
pid_t start_child_with_uids(uid_t real, uid_t effective, uid_t saved) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const char ok = setresuid(real, effective, saved) == 0 ? 'y' : 'n';
        (void)!write(fds[1], &ok, 1);
        for (;;) pause();
    }
    close(fds[1]);
    char ok = 'n';
    const bool set = pid > 0 && read(fds[0], &ok, 1) == 1 && ok == 'y';
    close(fds[0]);
    if (!set && pid > 0) endChild(pid);
    return set ? pid : -1;
}

// The three ways a signal goes: a pidfd, the checked kill(2), and a pidfd
// asked for where the kernel has none (ENOSYS, by a seccomp filter).
enum class Way { pidfd, checked_kill, pidfd_refused };
const Way ways[] = {Way::pidfd, Way::checked_kill, Way::pidfd_refused};

const char* way_name(Way way) {
    return way == Way::pidfd ? "pidfd" : way == Way::checked_kill ? "checked_kill" : "no pidfd";
}

// may_signal_process on target by way as uid (0: as root), in a child:
// "<outcome> <message>".
std::string may_signal_as(uid_t uid, Way way, const SignalTarget& target) {
    const auto ask = [&] {
        if (way == Way::pidfd_refused && !refuse_pidfd_open()) return std::string("no filter");
        std::string message;
        const SignalOutcome outcome = may_signal_process(
            target, message, "/proc",
            way == Way::checked_kill ? SignalMethod::checked_kill : SignalMethod::pidfd);
        return std::to_string(static_cast<int>(outcome)) + " " + message;
    };
    const ForkedAnswer answer = uid == 0 ? runForked(ask) : runAsUser(uid, ask);
    return answer.status == 0 ? answer.text : "ended with " + std::to_string(answer.status);
}

std::string outcome_text(SignalOutcome outcome, const std::string& message = "") {
    return std::to_string(static_cast<int>(outcome)) + " " + message;
}

}  // namespace

// Whether nobody (65534) may signal a process is the kernel's answer to
// signal 0: a target's real or saved uid must be the caller's. Neither the
// owner of its /proc entry (root's for each child here) nor its effective
// uid tells, so a guess from either fails a case. Nothing is delivered,
// and a process that has ended, or whose pid another holds, is said to
// have ended.
TEST(ProcessSignal, MaySignalIsTheKernelsAnswer) {
    ASSERT_EQ(geteuid(), 0u) << "the children take uids only root may give";
    constexpr uid_t nobody = 65534;
    struct Case {
        const char* what;
        uid_t real, effective, saved;
        bool allowed;
        const char* owner;  // as the refusal names it
    } cases[] = {
        {"root's", 0, 0, 0, false, "root"},
        {"nobody's in full", nobody, nobody, nobody, true, nullptr},
        {"effective nobody, real and saved root", 0, nobody, 0, false, "nobody"},
        {"real nobody", nobody, 0, 0, true, nullptr},
        {"saved nobody", 0, 0, nobody, true, nullptr},
    };
    for (const Case& c : cases) {
        const pid_t pid = start_child_with_uids(c.real, c.effective, c.saved);
        ASSERT_GT(pid, 0) << c.what;
        SignalTarget target;
        std::string message;
        ASSERT_TRUE(read_signal_target(pid, target, message)) << message;
        for (const Way way : ways) {
            SCOPED_TRACE(std::string(c.what) + ", " + way_name(way));
            const std::string refusal = std::string("not allowed to signal ") +
                                        std::to_string(pid) + " (owned by " +
                                        (c.owner ? c.owner : "") + ")";
            EXPECT_EQ(may_signal_as(nobody, way, target),
                      c.allowed ? outcome_text(SignalOutcome::sent)
                                : outcome_text(SignalOutcome::not_allowed, refusal));
            EXPECT_EQ(may_signal_as(0, way, target), outcome_text(SignalOutcome::sent));
        }
        EXPECT_TRUE(stillRunning(pid)) << c.what;
        endChild(pid);
    }

    // Gone, and its pid taken by another sleep: ended, and nothing reaches it.
    SignalTarget seen;
    const pid_t pid = start_sleeper(seen);
    ASSERT_GT(pid, 0);
    endChild(pid);
    const std::string ended = outcome_text(
        SignalOutcome::ended, "process " + std::to_string(pid) + " has ended; nothing was sent");
    for (const Way way : ways) EXPECT_EQ(may_signal_as(0, way, seen), ended) << way_name(way);
    sleep_ms(30);
    const pid_t successor = startSleeperOn(pid, "60");
    ASSERT_EQ(successor, pid) << std::strerror(errno);
    for (const Way way : ways) EXPECT_EQ(may_signal_as(0, way, seen), ended) << way_name(way);
    EXPECT_TRUE(stillRunning(successor));
    endChild(successor);
}

// Kernel threads are refused before any call: the flag comes from the stat
// of a real one, and a refused target that is really a live child survives.
TEST(ProcessSignal, KernelThreadsAreRefused) {
    SignalTarget kthreadd;
    std::string message;
    if (read_signal_target(2, kthreadd, message)) {
        EXPECT_TRUE(kthreadd.kernel_thread);
    }

    SignalTarget target;
    const pid_t pid = start_sleeper(target);
    ASSERT_GT(pid, 0);
    target.kernel_thread = true;
    int pidfd = -2;
    EXPECT_EQ(send_process_signal(target, SIGKILL, pidfd, message), SignalOutcome::kernel_thread);
    EXPECT_EQ(message, "kernel threads cannot be signalled");
    EXPECT_EQ(pidfd, -1);
    sleep_ms(20);
    EXPECT_TRUE(stillRunning(pid));
    endChild(pid);
}

// A pid <= 0 means a group or every process to kill(2). Each is tried in a
// pid namespace of its own whose init holds a sleeper in its process group:
// the sleeper would die if the pid reached any call, and nothing outside the
// namespace can be hit.
TEST(ProcessSignal, NonPositivePidsReachNoCall) {
    for (const int32_t bad : {0, -1, INT_MIN}) {
        for (const SignalMethod method : methods) {
            SCOPED_TRACE(std::to_string(bad) + " " + method_name(method));
            const pid_t outer = fork();
            if (outer == 0) {
                if (unshare(CLONE_NEWPID) != 0) _exit(10);
                const pid_t init = fork();
                if (init == 0) {
                    const pid_t sleeper = fork();
                    if (sleeper == 0) execSleeper("sleep", "60");
                    sleep_ms(50);
                    SignalTarget target;
                    target.pid = bad;
                    target.command = "sleep";
                    int pidfd = -2;
                    std::string message;
                    const SignalOutcome outcome =
                        send_process_signal(target, SIGKILL, pidfd, message, "/proc", method);
                    sleep_ms(20);
                    int status = 0;
                    const bool alive = waitpid(sleeper, &status, WNOHANG) == 0;
                    kill(sleeper, SIGKILL);
                    if (outcome != SignalOutcome::invalid_pid) _exit(11);
                    if (message != "no process chosen; nothing was sent") _exit(12);
                    if (pidfd != -1) _exit(13);
                    _exit(alive ? 0 : 14);
                }
                int status = 0;
                if (init < 0 || waitpid(init, &status, 0) != init || !WIFEXITED(status))
                    _exit(15);
                _exit(WEXITSTATUS(status));
            }
            int status = 0;
            ASSERT_TRUE(reapWithin(outer, 10.0, status));
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }
}

// A row of a real snapshot is the target: its child gets the signal; once the
// child has ended and its pid is held by another sleep, the same row sends
// nothing.
TEST(ProcessSignal, SnapshotRowIsTheProcessSeen) {
    SignalTarget started;
    const pid_t pid = start_sleeper(started);
    ASSERT_GT(pid, 0);
    std::string message;
    ProcessSnapshot snapshot;
    ASSERT_TRUE(collect_processes(snapshot, message)) << message;
    const ProcessInfo* row = nullptr;
    for (const ProcessInfo& info : snapshot.rows)
        if (info.pid == pid) row = &info;
    ASSERT_NE(row, nullptr);
    const SignalTarget seen = signal_target_of(*row);
    EXPECT_EQ(seen.start_ticks, started.start_ticks);
    EXPECT_EQ(seen.command, "sleep");
    EXPECT_FALSE(seen.kernel_thread);

    endChild(pid);
    sleep_ms(30);
    const pid_t successor = startSleeperOn(pid, "60");
    ASSERT_EQ(successor, pid) << std::strerror(errno);
    SignalTarget now;
    ASSERT_TRUE(sleeper_target(successor, now));
    int pidfd = -1;
    EXPECT_EQ(send_process_signal(seen, SIGTERM, pidfd, message), SignalOutcome::ended);
    EXPECT_TRUE(stillRunning(successor));

    EXPECT_EQ(send_process_signal(now, SIGTERM, pidfd, message), SignalOutcome::sent);
    close(pidfd);
    int status = 0;
    ASSERT_TRUE(reapWithin(successor, 5.0, status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// A zombie has ended: nothing is sent, by either method, and the message
// names the parent that has not collected it. A snapshot lists it all the
// same, as ps does, while /proc shows it.
TEST(ProcessSignal, ZombieIsSaidToHaveEndedAndGetsNothing) {
    Zombie zombie;
    ASSERT_GT(zombie.pid, 0);
    SignalTarget target;
    std::string message;
    ASSERT_TRUE(read_signal_target(zombie.pid, target, message)) << message;
    for (const SignalMethod method : methods) {
        SCOPED_TRACE(method_name(method));
        int pidfd = -2;
        EXPECT_EQ(send_process_signal(target, SIGTERM, pidfd, message, "/proc", method),
                  SignalOutcome::ended);
        EXPECT_EQ(message, "process " + std::to_string(zombie.pid) +
                               " has ended (a zombie: its parent " +
                               std::to_string(zombie.parent) +
                               " (zombie-parent) has not collected it); nothing was sent");
        EXPECT_EQ(pidfd, -1);
    }
    ProcessSnapshot snapshot;
    ASSERT_TRUE(collect_processes(snapshot, message)) << message;
    bool listed = false;
    for (const ProcessInfo& row : snapshot.rows)
        listed |= row.pid == zombie.pid && row.start_ticks == target.start_ticks;
    EXPECT_TRUE(listed);
}

// Where the kernel has no pidfd_open (ENOSYS, made so by a seccomp filter in
// a child), the pidfd method still sends through kill(2), after the check
// of the start time.
TEST(ProcessSignal, WithoutPidfdOpenTheFallbackSendsAfterItsCheck) {
    struct Case {
        const char* what;
        uint64_t start_offset;
        SignalOutcome want;
        bool ends;
    } cases[] = {
        {"the process seen", 0, SignalOutcome::sent, true},
        {"another start time", 1, SignalOutcome::ended, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalTarget target;
        const pid_t pid = start_sleeper(target);
        ASSERT_GT(pid, 0);
        target.start_ticks += c.start_offset;
        const ForkedAnswer report = runForked([&target] {
            if (!refuse_pidfd_open()) return std::string("no seccomp filter");
            int pidfd = -2;
            std::string message;
            const SignalOutcome outcome = send_process_signal(target, SIGTERM, pidfd, message,
                                                              "/proc", SignalMethod::pidfd);
            return std::to_string(static_cast<int>(outcome)) + " " + std::to_string(pidfd) + " " +
                   message;
        });
        EXPECT_EQ(report.status, 0);
        const std::string text =
            c.ends ? "sent SIGTERM to " + std::to_string(pid) + " (sleep)"
                   : "process " + std::to_string(pid) + " has ended; nothing was sent";
        EXPECT_EQ(report.text, std::to_string(static_cast<int>(c.want)) + " -1 " + text);
        int status = 0;
        if (c.ends) {
            ASSERT_TRUE(reapWithin(pid, 5.0, status));
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        } else {
            sleep_ms(20);
            EXPECT_TRUE(stillRunning(pid));
            endChild(pid);
        }
    }
}

// /proc's pids are ours only when its "self" names this process: a fake
// tree without "self" or with another pid's is foreign; so is the host's
// /proc seen from a new pid namespace, until that namespace mounts its own.
TEST(PidNamespace, ProcIsOursOnlyWhenSelfNamesThisProcess) {
    EXPECT_TRUE(proc_shows_own_pids("/proc"));
    struct Case {
        const char* what;
        std::string self;  // the link's target; empty for no "self"
        bool own;
    } cases[] = {
        {"no self", "", false},
        {"self names this process", std::to_string(getpid()), true},
        {"self names another pid", std::to_string(getpid() + 1), false},
        {"self names this pid with more after it", std::to_string(getpid()) + "0", false},
        {"self names this pid and a folder", std::to_string(getpid()) + "/task", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProc proc;
        ASSERT_FALSE(proc.root.empty());
        proc.write("stat", "btime 1700000000\n");
        proc.process(getpid(), "test", "100");
        if (!c.self.empty()) {
            ASSERT_EQ(symlink(c.self.c_str(), (proc.root + "/self").c_str()), 0);
        }
        EXPECT_EQ(proc_shows_own_pids(proc.root.c_str()), c.own);
    }

    ASSERT_EQ(geteuid(), 0u) << "a new pid namespace needs root";
    const ForkedAnswer report = runForked([] {
        if (unshare(CLONE_NEWPID) != 0) return std::string("no new pid namespace");
        // The first child is the namespace's init (pid 1); the host's /proc
        // names it by its pid out there.
        const ForkedAnswer inner = runForked([] {
            std::string text = std::to_string(getpid()) + " host /proc ";
            text += proc_shows_own_pids("/proc") ? "own" : "foreign";
            decide_signals("/proc");
            text += signals_off() ? ", signals off" : ", signals on";
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("proc", "/proc", "proc", 0, nullptr) != 0)
                return text + "; no /proc of its own";
            text += "; its own /proc ";
            text += proc_shows_own_pids("/proc") ? "own" : "foreign";
            return text;
        });
        return inner.text + (inner.status == 0 ? "" : " (failed)");
    });
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.text, "1 host /proc foreign, signals off; its own /proc own");
}

// Where /proc shows another pid namespace no signal goes at all, whatever
// the target: the refusal comes before any call.
TEST(PidNamespace, SignalsOffSendNothing) {
    SignalTarget target;
    const pid_t pid = start_sleeper(target);
    ASSERT_GT(pid, 0);
    FakeProc proc;  // no "self"
    ASSERT_FALSE(proc.root.empty());
    for (const SignalMethod method : methods) {
        SCOPED_TRACE(method_name(method));
        const ForkedAnswer report = runForked([&] {
            decide_signals(proc.root.c_str());
            int pidfd = -2;
            std::string message;
            const SignalOutcome outcome =
                send_process_signal(target, SIGKILL, pidfd, message, "/proc", method);
            return std::to_string(static_cast<int>(outcome)) + " " + std::to_string(pidfd) + " " +
                   message;
        });
        EXPECT_EQ(report.status, 0);
        EXPECT_EQ(report.text, std::to_string(static_cast<int>(SignalOutcome::signals_off)) +
                                   " -1 signals are off: /proc shows another pid namespace");
    }
    sleep_ms(20);
    EXPECT_TRUE(stillRunning(pid));
    endChild(pid);
}

// The refusal names the owner as ps does: where the process's /proc entry is
// root's (it changed its uid without exec), the effective uid of its status
// file. The tree stands in for /proc beside the real child the kernel refuses.
TEST(ProcessSignal, NotAllowedNamesTheOwnerTheStatusGives) {
    ASSERT_EQ(geteuid(), 0u) << "the test drops from root to another uid";
    SignalTarget target;
    const pid_t pid = start_sleeper(target);
    ASSERT_GT(pid, 0);
    FakeProc proc;
    ASSERT_FALSE(proc.root.empty());
    const std::string dir = std::to_string(pid);
    proc.write(dir + "/stat", statLine(pid, "sleep", std::to_string(target.start_ticks)));
    proc.write(dir + "/status", "Name:\tsleep\nUid:\t0\t65534\t65534\t65534\n");
    ASSERT_EQ(chmod(proc.root.c_str(), 0755), 0);
    for (const SignalMethod method : methods) {
        SCOPED_TRACE(method_name(method));
        const ForkedAnswer report = runAsUser(4242, [&] {
            int pidfd = -1;
            std::string message;
            const SignalOutcome outcome =
                send_process_signal(target, SIGKILL, pidfd, message, proc.root.c_str(), method);
            return std::to_string(static_cast<int>(outcome)) + " " + message;
        });
        EXPECT_EQ(report.status, 0);
        EXPECT_EQ(report.text, std::to_string(static_cast<int>(SignalOutcome::not_allowed)) +
                                   " not allowed to signal " + dir + " (owned by nobody)");
    }
    EXPECT_TRUE(stillRunning(pid));
    endChild(pid);
}
