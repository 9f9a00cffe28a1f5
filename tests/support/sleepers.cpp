/*
 * Forks children and hands back a pid only once the child has shown that it is ready: a sleeper by
 * its command line in /proc, a named child by one byte on a pipe. A child that fails this is
 * killed and reaped, and the caller gets -1.
 */
#include "support/sleepers.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "support/files.h"
#include "support/pid_choice.h"
#include "support/reap.h"

namespace {

void sleepMs(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

std::string commandLine(const std::string& argv0, const std::string& seconds) {
    // The closing NUL makes the prefix end with the whole argument, so "5" does not match a
    // sleeper started with "50".
    return argv0 + '\0' + seconds + '\0';
}

// The child pid once it runs the sleep, else -1 and the child ended.
pid_t onceItSleeps(pid_t pid, const std::string& argv0, const std::string& seconds) {
    if (pid <= 0) return pid;
    if (waitForCommandLine(pid, commandLine(argv0, seconds))) return pid;
    endChild(pid);
    return -1;
}

}  // namespace

void execSleeper(const char* argv0, const char* seconds) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals and the blocked mask would both survive the exec.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    execl("/bin/sleep", argv0, seconds, static_cast<char*>(nullptr));
    _exit(127);
}

bool waitForCommandLine(pid_t pid, const std::string& prefix) {
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    for (int i = 0; i < 500; ++i) {
        if (readFile(path).rfind(prefix, 0) == 0) return true;
        sleepMs(2);
    }
    return false;
}

pid_t startSleeper(const std::string& seconds, const std::string& argv0) {
    const pid_t pid = fork();
    if (pid == 0) execSleeper(argv0.c_str(), seconds.c_str());
    return onceItSleeps(pid, argv0, seconds);
}

pid_t startSleeperOn(pid_t pid, const std::string& seconds) {
    const pid_t got = forkOnPid(pid);
    if (got == 0) execSleeper("sleep", seconds.c_str());
    return onceItSleeps(got, "sleep", seconds);
}

pid_t startNamedChild(const char* name, uid_t uid) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (name != nullptr) prctl(PR_SET_NAME, name, 0, 0, 0);
        // The gids go first, since a process that has given up uid 0 may no longer change them.
        if (uid != kKeepIds && (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0))
            _exit(3);
        const char byte = 'r';
        (void)!write(ready[1], &byte, 1);
        for (;;) pause();
    }
    // With this copy open, read would wait forever on a child that exited before writing; closed,
    // it returns 0.
    close(ready[1]);
    char byte = 0;
    const bool named = pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (named) return pid;
    endChild(pid);
    return -1;
}

NamedChild::NamedChild(const char* name) : pid(startNamedChild(name)) {}

NamedChild::~NamedChild() { endChild(pid); }
