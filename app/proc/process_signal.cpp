#include "app/proc/process_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/proc/process_table.h"
#include "base/clock.h"

namespace {

// The kernel's calls without a libc wrapper in between, so that ENOSYS
// reaches us as it is.
int open_pidfd(int32_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

int pidfd_signal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

enum class StatRead { same, other, gone };

// Reads <proc_root>/<pid>/stat and its state letter (field 3). gone when it
// cannot be read or parsed.
StatRead read_stat(int32_t pid, const char* proc_root, ParsedStat& stat, char& state) {
    char path[64 + 4096];
    std::snprintf(path, sizeof path, "%s/%d/stat", proc_root, static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return StatRead::gone;
    char data[4096];
    const ssize_t got = read(fd, data, sizeof data - 1);
    close(fd);
    if (got <= 0) return StatRead::gone;
    data[got] = '\0';
    if (!parse_stat_line(data, static_cast<size_t>(got), stat)) return StatRead::gone;
    const char* close_paren =
        static_cast<const char*>(memrchr(data, ')', static_cast<size_t>(got)));
    state = close_paren[1] == ' ' ? close_paren[2] : '?';
    return StatRead::same;
}

StatRead read_stat(int32_t pid, const char* proc_root, ParsedStat& stat) {
    char state = '?';
    return read_stat(pid, proc_root, stat, state);
}

// Whether pid still holds the process of target. A zombie of it counts as
// gone when zombie_is_gone (it has ended; only its parent's wait is missing).
StatRead check_start(const SignalTarget& target, const char* proc_root,
                     bool zombie_is_gone = false) {
    ParsedStat stat{};
    char state = '?';
    if (read_stat(target.pid, proc_root, stat, state) == StatRead::gone) return StatRead::gone;
    if (stat.start_ticks != target.start_ticks) return StatRead::other;
    return zombie_is_gone && state == 'Z' ? StatRead::gone : StatRead::same;
}

// The owner of /proc/<pid> by name, or by number without a name.
std::string owner_name(int32_t pid, const char* proc_root) {
    char path[64 + 4096];
    std::snprintf(path, sizeof path, "%s/%d", proc_root, static_cast<int>(pid));
    struct stat st {};
    if (stat(path, &st) != 0) return "unknown";
    char buffer[4096];
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(st.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(st.st_uid);
}

std::string ended_text(int32_t pid) {
    return "process " + std::to_string(pid) + " has ended; nothing was sent";
}

SignalOutcome outcome_of_error(int error, const SignalTarget& target, int signal,
                               const char* proc_root, std::string& message) {
    if (error == ESRCH) {
        message = ended_text(target.pid);
        return SignalOutcome::ended;
    }
    if (error == EPERM) {
        message = "not allowed to signal " + std::to_string(target.pid) + " (owned by " +
                  owner_name(target.pid, proc_root) + ")";
        return SignalOutcome::not_allowed;
    }
    message = "could not send " + signal_name(signal) + " to " + std::to_string(target.pid) +
              ": " + std::strerror(error);
    return SignalOutcome::failed;
}

SignalOutcome sent(const SignalTarget& target, int signal, std::string& message) {
    message = "sent " + signal_name(signal) + " to " + std::to_string(target.pid) + " (" +
              target.command + ")";
    return SignalOutcome::sent;
}


// How often the wait looks at /proc when no pidfd can wake the loop.
constexpr int fallback_step_ms = 50;

}  // namespace

SignalTarget signal_target_of(const ProcessInfo& row) {
    SignalTarget target;
    target.pid = row.pid;
    target.start_ticks = row.start_ticks;
    target.command = row.command;
    target.kernel_thread = row.kernel_thread;
    return target;
}

bool read_signal_target(int32_t pid, SignalTarget& target, std::string& message,
                        const char* proc_root) {
    ParsedStat stat{};
    if (pid <= 0 || read_stat(pid, proc_root, stat) == StatRead::gone) {
        message = "process " + std::to_string(pid) + " is not there";
        return false;
    }
    target.pid = pid;
    target.start_ticks = stat.start_ticks;
    target.command = stat.command;
    target.kernel_thread = (stat.flags & kernel_thread_flag) != 0;
    return true;
}

std::string signal_name(int signal) {
    const char* abbrev = sigabbrev_np(signal);
    if (abbrev == nullptr) return "signal " + std::to_string(signal);
    return std::string("SIG") + abbrev;
}

SignalOutcome send_process_signal(const SignalTarget& target, int signal, int& pidfd,
                                  std::string& message, const char* proc_root,
                                  SignalMethod method) {
    pidfd = -1;
    // kill(2) reads 0 and negative pids as groups, or as every process.
    if (target.pid <= 0) {
        message = "no process chosen; nothing was sent";
        return SignalOutcome::invalid_pid;
    }
    if (target.kernel_thread) {
        message = "kernel threads cannot be signalled";
        return SignalOutcome::kernel_thread;
    }

    if (method == SignalMethod::pidfd) {
        const int fd = open_pidfd(target.pid);
        if (fd < 0 && errno != ENOSYS) {
            return outcome_of_error(errno, target, signal, proc_root, message);
        }
        if (fd >= 0) {
            // The pidfd names one process for good; the stat read after it
            // says whether that process is still the one the user saw.
            const StatRead now = check_start(target, proc_root);
            if (now != StatRead::same) {
                close(fd);
                message = ended_text(target.pid);
                return SignalOutcome::ended;
            }
            if (pidfd_signal(fd, signal) != 0) {
                const int error = errno;
                close(fd);
                return outcome_of_error(error, target, signal, proc_root, message);
            }
            pidfd = fd;
            return sent(target, signal, message);
        }
    }

    // No pidfd: the check and the kill are two steps, as close together as
    // they can be.
    if (check_start(target, proc_root) != StatRead::same) {
        message = ended_text(target.pid);
        return SignalOutcome::ended;
    }
    if (kill(target.pid, signal) != 0) {
        return outcome_of_error(errno, target, signal, proc_root, message);
    }
    return sent(target, signal, message);
}

ProcessEndWait start_end_wait(int pidfd, const SignalTarget& target, double seconds,
                              const char* proc_root) {
    ProcessEndWait wait;
    wait.pidfd = pidfd;
    wait.target = target;
    wait.proc_root = proc_root;
    wait.deadline = monotonic_seconds() + seconds;
    wait.active = true;
    return wait;
}

int end_wait_timeout_ms(const ProcessEndWait& wait) {
    if (!wait.active) return -1;
    const double left = wait.deadline - monotonic_seconds();
    if (left <= 0) return 0;
    int ms = static_cast<int>(left * 1000.0) + 1;
    if (wait.pidfd < 0 && ms > fallback_step_ms) ms = fallback_step_ms;
    return ms;
}

bool end_wait_finished(ProcessEndWait& wait, bool& ended) {
    ended = false;
    if (!wait.active) return true;
    if (wait.pidfd >= 0) {
        pollfd entry{wait.pidfd, POLLIN, 0};
        ended = poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    } else {
        ended = check_start(wait.target, wait.proc_root, true) != StatRead::same;
    }
    if (!ended && monotonic_seconds() < wait.deadline) return false;
    if (wait.pidfd >= 0) close(wait.pidfd);
    wait.pidfd = -1;
    wait.active = false;
    return true;
}
