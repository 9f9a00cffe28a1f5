/*
 * Sends a signal to one process only if it is still the process the user saw, and then waits for
 * it to end. A SignalTarget carries the pid with its start ticks, and check_start compares both
 * with the current stat. hold_for refuses bad targets, opens a pidfd where the kernel has them and
 * checks the start; signal_held then sends through that pidfd, or checks again and uses kill(2).
 * send_process_signal joins the two steps. A pidfd it hands back can go to start_end_wait, after
 * which end_wait_finished closes it. Whether signals may go at all is decided once and shared by
 * all calls.
 */
#include "app/proc/process_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/proc/proc_read.h"
#include "app/proc/process_info.h"
#include "app/proc/users.h"
#include "base/clock.h"

namespace {

// The kernel's calls without a libc wrapper in between, so that ENOSYS
// reaches us as it is.
int open_pidfd(int32_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

// Returns -1 with errno set on failure. The null pointer stands for the optional siginfo; the
// kernel then fills one in as it does for kill(2).
int pidfd_signal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

// From check_start, same means the target's own process, still alive. From read_stat_now it means
// only that the stat could be read, with no comparison made.
enum class StatRead { same, zombie, other, gone };

// Reads <proc_root>/<pid>/stat. gone when it cannot be read or parsed.
StatRead read_stat_now(int32_t pid, const char* proc_root, ParsedStat& now) {
    char path[64 + 4096];
    std::snprintf(path, sizeof path, "%s/%d/stat", proc_root, static_cast<int>(pid));
    return read_stat(AT_FDCWD, path, now) ? StatRead::same : StatRead::gone;
}

// Whether pid still holds the process of target: same, zombie when that
// process has ended and waits for its parent, other for another process.
StatRead check_start(const SignalTarget& target, const char* proc_root, ParsedStat& now) {
    if (read_stat_now(target.pid, proc_root, now) == StatRead::gone) return StatRead::gone;
    // Compared before the state, so a zombie that now holds a reused pid is reported as another
    // process and not as the target's zombie.
    if (now.start_ticks != target.start_ticks) return StatRead::other;
    return now.state == 'Z' ? StatRead::zombie : StatRead::same;
}

StatRead check_start(const SignalTarget& target, const char* proc_root) {
    ParsedStat now;
    return check_start(target, proc_root, now);
}

std::string ended_text(int32_t pid) {
    return "process " + std::to_string(pid) + " has ended; nothing was sent";
}

// Nothing was sent to a process that has ended: the message says whether it
// lingers as a zombie, and whose.
SignalOutcome not_sent(const SignalTarget& target, StatRead read, const ParsedStat& now,
                       const char* proc_root, std::string& message) {
    // Gone and other share one text, because in both cases the process that was chosen no longer
    // exists. Only a zombie's stat still tells something about the target, namely the parent that
    // now holds.
    if (read != StatRead::zombie) {
        message = ended_text(target.pid);
        return SignalOutcome::ended;
    }
    std::string parent = std::to_string(now.parent_pid);
    // The parent's name is an extra: if its stat cannot be read, the message gives the bare
    // number. With it the text reads like "its parent 812 (make) has not collected it".
    ParsedStat parent_now;
    if (now.parent_pid > 0 &&
        read_stat_now(now.parent_pid, proc_root, parent_now) == StatRead::same)
        parent += std::string(" (") + parent_now.command + ")";
    message = "process " + std::to_string(target.pid) + " has ended (a zombie: its parent " +
              parent + " has not collected it); nothing was sent";
    return SignalOutcome::ended;
}

SignalOutcome outcome_of_error(int error, const SignalTarget& target, int signal,
                               const char* proc_root, std::string& message) {
    // The process can end between the check and the call, so ESRCH here is an ordinary ending and
    // not a failure.
    if (error == ESRCH) {
        message = ended_text(target.pid);
        return SignalOutcome::ended;
    }
    // The owner is looked up only now, when the message needs it. The error was passed in by
    // value, so this lookup cannot disturb it by changing errno.
    if (error == EPERM) {
        message = "not allowed to signal " + std::to_string(target.pid) + " (owned by " +
                  process_owner_name(proc_root, target.pid, target.kernel_thread) + ")";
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

// Whether signals may go, as decided at start-up.
struct SignalsDecision {
    bool decided = false;
    bool off = false;
};

// The static inside the function is the single copy that decide_signals writes and signals_off
// reads.
SignalsDecision& signals_decision() {
    static SignalsDecision decision;
    return decision;
}

}  // namespace

// The self link names the reading process by its pid as that /proc mount numbers it. If this
// differs from getpid(), the mount belongs to another pid namespace, and a pid read there could
// mean a different process to kill(2). A link that cannot be read counts as a mismatch.
bool proc_shows_own_pids(const char* proc_root) {
    char path[64 + 4096];
    std::snprintf(path, sizeof path, "%s/self", proc_root);
    char named[32];
    // readlink does not terminate what it writes, so one byte is kept back for the NUL added
    // below.
    const ssize_t got = readlink(path, named, sizeof named - 1);
    if (got <= 0) return false;
    named[got] = '\0';
    char own[16];
    std::snprintf(own, sizeof own, "%d", static_cast<int>(getpid()));
    return std::strcmp(named, own) == 0;
}

void decide_signals(const char* proc_root) {
    // Replaces any earlier decision, so the latest proc_root given here is the one that counts.
    signals_decision() = SignalsDecision{true, !proc_shows_own_pids(proc_root)};
}

bool signals_off() {
    // A reference and not a copy: when decide_signals runs on the next line, the result shows
    // through it.
    const SignalsDecision& decision = signals_decision();
    if (!decision.decided) decide_signals();
    return decision.off;
}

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
    ParsedStat now;
    // Pids of 0 and below name no single process and are turned down before a path is built from
    // them. On false target keeps its old contents.
    if (pid <= 0 || read_stat_now(pid, proc_root, now) == StatRead::gone) {
        message = "process " + std::to_string(pid) + " is not there";
        return false;
    }
    target.pid = pid;
    target.start_ticks = now.start_ticks;
    target.command = now.command;
    target.kernel_thread = (now.flags & kernel_thread_flag) != 0;
    return true;
}

std::string signal_name(int signal) {
    // sigabbrev_np gives "TERM" for SIGTERM, without the prefix, and null for a number it has no
    // name for. Such a number, 0 among them, is written as "signal 0".
    const char* abbrev = sigabbrev_np(signal);
    if (abbrev == nullptr) return "signal " + std::to_string(signal);
    return std::string("SIG") + abbrev;
}

namespace {

// graytop's own refusals, before any call.
SignalOutcome refusal_of(const SignalTarget& target, std::string& message) {
    // kill(2) reads 0 and negative pids as groups, or as every process.
    if (target.pid <= 0) {
        message = "no process chosen; nothing was sent";
        return SignalOutcome::invalid_pid;
    }
    if (target.kernel_thread) {
        message = "kernel threads cannot be signalled";
        return SignalOutcome::kernel_thread;
    }
    // Tested last, so a bad pid or a kernel thread gets its own message even while signals are
    // off.
    if (signals_off()) {
        message = signals_off_text;
        return SignalOutcome::signals_off;
    }
    // Here sent means only that nothing was refused; no signal has gone out yet.
    return SignalOutcome::sent;
}

}  // namespace

namespace {

// hold_process, with the signal that will follow for the messages.
SignalOutcome hold_for(const SignalTarget& target, int signal, int& pidfd, std::string& message,
                       const char* proc_root, SignalMethod method) {
    // Set first, so that every early return leaves the caller with no descriptor to close.
    pidfd = -1;
    const SignalOutcome refused = refusal_of(target, message);
    if (refused != SignalOutcome::sent) return refused;
    ParsedStat now;
    if (method == SignalMethod::pidfd) {
        const int fd = open_pidfd(target.pid);
        // ENOSYS means the kernel has no pidfds, and the code falls through to the plain check
        // below. Any other error is final: ESRCH, for one, says that the process is gone.
        if (fd < 0 && errno != ENOSYS)
            return outcome_of_error(errno, target, signal, proc_root, message);
        if (fd >= 0) {
            // The pidfd names one process for good; the stat read after it
            // says whether that process is still the one the user saw.
            const StatRead read = check_start(target, proc_root, now);
            if (read != StatRead::same) {
                close(fd);
                return not_sent(target, read, now, proc_root, message);
            }
            // The caller owns the descriptor from here on.
            pidfd = fd;
            return SignalOutcome::sent;
        }
    }
    // No pidfd: signal_held checks again just before kill(2).
    const StatRead read = check_start(target, proc_root, now);
    if (read != StatRead::same) return not_sent(target, read, now, proc_root, message);
    return SignalOutcome::sent;
}

}  // namespace

SignalOutcome hold_process(const SignalTarget& target, int& pidfd, std::string& message,
                           const char* proc_root, SignalMethod method) {
    // No signal is known yet, so 0 stands in for it; hold_for uses the number only to word an
    // error. On success message is left as it was.
    return hold_for(target, 0, pidfd, message, proc_root, method);
}

// Never closes pidfd, on failure either, so one hold can serve several signals, as signal_family
// does with stop, signal and continue.
SignalOutcome signal_held(const SignalTarget& target, int pidfd, int signal, std::string& message,
                          const char* proc_root) {
    if (pidfd >= 0) {
        if (pidfd_signal(pidfd, signal) != 0)
            return outcome_of_error(errno, target, signal, proc_root, message);
        return sent(target, signal, message);
    }
    // No pidfd: the check and the kill are two steps, as close together as
    // they can be.
    ParsedStat now;
    const StatRead read = check_start(target, proc_root, now);
    if (read != StatRead::same) return not_sent(target, read, now, proc_root, message);
    if (kill(target.pid, signal) != 0)
        return outcome_of_error(errno, target, signal, proc_root, message);
    return sent(target, signal, message);
}

SignalOutcome send_process_signal(const SignalTarget& target, int signal, int& pidfd,
                                  std::string& message, const char* proc_root,
                                  SignalMethod method) {
    pidfd = -1;
    int held = -1;
    SignalOutcome outcome = hold_for(target, signal, held, message, proc_root, method);
    if (outcome != SignalOutcome::sent) return outcome;
    outcome = signal_held(target, held, signal, message, proc_root);
    if (outcome != SignalOutcome::sent && held >= 0) close(held);
    // On success the pidfd goes to the caller, who must close it or pass it on to a wait. A result
    // of sent with -1 means that the signal went by kill(2).
    pidfd = outcome == SignalOutcome::sent ? held : -1;
    return outcome;
}

// Signal 0 makes the kernel check existence and permission without delivering anything. The whole
// sending path runs, so the answer covers graytop's own refusals too.
SignalOutcome may_signal_process(const SignalTarget& target, std::string& message,
                                 const char* proc_root, SignalMethod method) {
    int pidfd = -1;
    const SignalOutcome outcome =
        send_process_signal(target, 0, pidfd, message, proc_root, method);
    if (pidfd >= 0) close(pidfd);
    // The sending path has written "sent signal 0 to ..." by now, which would be misleading for a
    // mere question.
    if (outcome == SignalOutcome::sent) message.clear();
    return outcome;
}

// Takes over pidfd, which may be -1; the caller must not close it afterwards. The deadline is on
// the scale of monotonic_seconds, so the later tests have to read that same clock.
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
    // To poll(2) a timeout of -1 means no limit, which suits a wait that is not running.
    if (!wait.active) return -1;
    const double left = wait.deadline - monotonic_seconds();
    if (left <= 0) return 0;
    // The cast drops the fraction and the 1 makes up for it, so the loop does not wake just short
    // of the deadline: 0.0304 s left gives 31 ms. Without a pidfd, 2 s left gives 2001 and is cut
    // to 50.
    int ms = static_cast<int>(left * 1000.0) + 1;
    if (wait.pidfd < 0 && ms > fallback_step_ms) ms = fallback_step_ms;
    return ms;
}

// True means the wait is over, and ended tells whether the process ended or time ran out. The
// process is looked at before the clock, so an ending noticed at the deadline still counts. Later
// calls return true with ended false.
bool end_wait_finished(ProcessEndWait& wait, bool& ended) {
    ended = false;
    if (!wait.active) return true;
    if (wait.pidfd >= 0) {
        // A pidfd becomes readable when its process ends; the zero timeout makes this a look and
        // not a wait.
        pollfd entry{wait.pidfd, POLLIN, 0};
        ended = poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    } else {
        // A zombie has ended too: only its parent's wait is missing.
        ended = check_start(wait.target, wait.proc_root) != StatRead::same;
    }
    if (!ended && monotonic_seconds() < wait.deadline) return false;
    if (wait.pidfd >= 0) close(wait.pidfd);
    // Cleared together with active, so another call cannot close a descriptor number that may
    // since have been reused.
    wait.pidfd = -1;
    wait.active = false;
    return true;
}
