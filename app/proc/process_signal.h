// Ending a process safely: the signal goes to the process the user saw, never
// to whatever now holds its pid, and the loop can wait for its end without
// blocking.
#pragma once

#include <cstdint>
#include <string>

// ---- The process the user saw -------------------------------------------------

// What a snapshot knew of one process: enough to recognise it again.
struct SignalTarget {
    int32_t pid = 0;
    uint64_t start_ticks = 0;  // stat field 22; a recycled pid has another
    std::string command;       // the kernel's name, for the messages
    bool kernel_thread = false;
};

struct ProcessInfo;

// The target a row of the snapshot stands for, as the snapshot read it.
SignalTarget signal_target_of(const ProcessInfo& row);

// The target as /proc shows pid now. False with a message when it is gone.
bool read_signal_target(int32_t pid, SignalTarget& target, std::string& message,
                        const char* proc_root = "/proc");

// ---- Whose pids /proc shows ----------------------------------------------------------

// A /proc of another pid namespace lists pids that mean other processes (or
// none) to kill(2) and pidfd_open(2) here, which read pids in graytop's own.
inline constexpr const char* signals_off_text =
    "signals are off: /proc shows another pid namespace";

// True when proc_root/self names getpid(): its pids are graytop's own.
// False when it cannot be read or names another pid.
bool proc_shows_own_pids(const char* proc_root = "/proc");

// Decides whether signals may be sent at all, by proc_root; once, at start-up,
// before any thread but the first runs.
void decide_signals(const char* proc_root = "/proc");

// True when /proc shows another pid namespace: nothing may be signalled.
// Decided on the first call when decide_signals was not called.
bool signals_off();

// ---- Sending ---------------------------------------------------------------------

enum class SignalOutcome {
    sent,
    ended,          // gone, a zombie, or its pid holds another process: nothing sent
    not_allowed,    // EPERM
    kernel_thread,  // refused before any call
    invalid_pid,    // pid <= 0: refused before any call
    signals_off,    // /proc shows another pid namespace: refused before any call
    failed,         // any other error
};

// How the signal is delivered. `pidfd` falls back to `checked_kill` where the
// kernel has no pidfd (ENOSYS). `checked_kill` compares the start time just
// before kill(2), so a pid recycled between the check and the call can still
// get the signal; the pidfd path has no such gap.
enum class SignalMethod { pidfd, checked_kill };

// Signals the target when /proc/<pid>/stat still shows its start time and
// it is no zombie (it has ended; only its parent's wait is missing). The
// status line's text goes to message in every case. On success with a pidfd,
// pidfd holds it (the caller owns it; see ProcessEndWait), else pidfd is -1.
SignalOutcome send_process_signal(const SignalTarget& target, int signal, int& pidfd,
                                  std::string& message, const char* proc_root = "/proc",
                                  SignalMethod method = SignalMethod::pidfd);

// The first half of send_process_signal: graytop's own refusals, then a
// pidfd for target once its stat still shows its start time and no zombie
// (sent, pidfd held: the caller closes it). Without a pidfd (ENOSYS, or
// checked_kill) sent with pidfd -1, and signal_held checks again.
SignalOutcome hold_process(const SignalTarget& target, int& pidfd, std::string& message,
                           const char* proc_root = "/proc",
                           SignalMethod method = SignalMethod::pidfd);

// The second half: signal through the pidfd hold_process gave (it stays
// open), or with -1 through kill(2) after a fresh start-time check; the
// status line's text in message.
SignalOutcome signal_held(const SignalTarget& target, int pidfd, int signal, std::string& message,
                          const char* proc_root = "/proc");

// Whether a signal may go to target now, asked of the kernel and not
// guessed (its rules weigh real and saved uids and capabilities): signal 0,
// which delivers nothing, by method, after the same start-time check as a
// signal's. sent, message empty, when one may; else what
// send_process_signal would have answered, with its message ("not allowed
// to signal 1234 (owned by root)"). A pidfd it opens it closes.
SignalOutcome may_signal_process(const SignalTarget& target, std::string& message,
                                 const char* proc_root = "/proc",
                                 SignalMethod method = SignalMethod::pidfd);

// "SIGTERM" for SIGTERM; "signal 64" for a number without a name.
std::string signal_name(int signal);

// ---- Waiting for the end -----------------------------------------------------------

// A wait for a signalled process to end, for at most a deadline. The event
// loop polls `pidfd` for reading (it becomes readable when the process ends)
// with at most end_wait_timeout_ms, then asks end_wait_finished.
struct ProcessEndWait {
    int pidfd = -1;  // owned; -1 without a pidfd (the kill fallback)
    SignalTarget target;
    const char* proc_root = "/proc";
    double deadline = 0;  // monotonic_seconds()
    bool active = false;
};

// Starts a wait on the pidfd that send_process_signal handed out (or -1).
ProcessEndWait start_end_wait(int pidfd, const SignalTarget& target, double seconds = 1.0,
                              const char* proc_root = "/proc");

// The poll timeout for the wait: the time left, or a short step while there
// is no pidfd to wake the loop; -1 for an inactive wait.
int end_wait_timeout_ms(const ProcessEndWait& wait);

// True once the process has ended or the deadline has passed; the wait then
// closes its pidfd and becomes inactive. ended says which it was.
bool end_wait_finished(ProcessEndWait& wait, bool& ended);
