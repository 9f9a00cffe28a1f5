/*
 * Runs a program with fork and execve, then reaps it and reads back what it printed. startChild
 * makes a temporary directory and records it, the output paths and the pid in Child; waitChild
 * needs that same Child, since it reads the files and then deletes them with the directory. The
 * environment and argv helpers build the lists that startChild hands to execve unchanged.
 */
#include "support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/reap.h"
#include "support/xserver.h"

bool startChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                Child& child) {
    char pattern[] = "/tmp/graytop-child-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    child.dir = pattern;
    child.outPath = child.dir + "/out";
    child.errPath = child.dir + "/err";
    // Both arrays only borrow the strings of argv and env, and each ends in the null pointer
    // execve requires.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    const bool piped = child.closedStdout || child.pipedStdout;
    // Close-on-exec drops the child's spare copies of both ends; dup2 clears the flag on
    // descriptor 1, so only that one survives execve.
    if (piped && pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A test binary started in the background by a shell ignores SIGINT
        // and SIGQUIT, and exec keeps what is ignored or blocked: the child
        // starts as it would from a terminal, whatever started the tests.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int in = open("/dev/null", O_RDONLY);
        int out =
            piped ? pipeEnds[1] : open(child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child leaves by _exit, so it neither flushes stdio buffers copied from the test nor
        // runs its exit handlers. 126 means the redirections failed, 127 that execve did.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // While the parent held a write end, a reader of the pipe would never see end of file.
    if (piped) close(pipeEnds[1]);
    if (child.closedStdout) close(pipeEnds[0]);
    if (child.pipedStdout) child.stdoutReader = pipeEnds[0];
    child.pid = pid;
    return true;
}

ChildResult waitChild(Child& child, double timeoutSeconds) {
    ChildResult result;
    int status = 0;
    // A child killed at the limit gives timedOut true, signal 9 and status -1.
    result.timedOut = !reapWithin(child.pid, timeoutSeconds, status);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // With a piped stdout no out file was created, so out is empty.
    result.out = readFile(child.outPath);
    result.err = readFile(child.errPath);
    unlink(child.outPath.c_str());
    unlink(child.errPath.c_str());
    rmdir(child.dir.c_str());
    child.pid = -1;
    return result;
}

ChildResult runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     double timeoutSeconds) {
    Child child;
    // A failed start looks like status -1 with signal 0 and timedOut false.
    if (!startChild(argv, env, child)) return ChildResult{};
    return waitChild(child, timeoutSeconds);
}

std::vector<std::string> baseEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
    const char* home = std::getenv("HOME");
    env.push_back(std::string("HOME=") + (home ? home : "/tmp"));
    // Sanitizer settings pass through so child reports reach the CI log.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    }
    // Extras are appended, not merged: a PATH among them becomes a second entry.
    for (const auto& e : extra) env.push_back(e);
    return env;
}

std::vector<std::string> displayEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"DISPLAY=" + testDisplayName()};
    env.insert(env.end(), extra.begin(), extra.end());
    return baseEnvironment(env);
}

std::vector<std::string> graytopArgv(const std::vector<std::string>& args) {
    // execve does not search PATH, so GRAYTOP_EXE has to be a usable path.
    std::vector<std::string> argv = {GRAYTOP_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}
