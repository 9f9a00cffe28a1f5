/*
 * Forks a child, runs a function in it and brings its text back through a pipe and its result as
 * an exit code. exitCodeAsUser builds on runAsUser, and that on runForked, which does the forking,
 * reading and reaping.
 */
#include "support/as_user.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/reap.h"

ForkedAnswer runForked(const std::function<std::string()>& body, double seconds) {
    ForkedAnswer answer;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return answer;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string text = body();
        const ssize_t written = write(fds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent's copy of the write end must go first, or the read loop would never see the end
    // of the pipe.
    close(fds[1]);
    char buffer[512];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.text.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (child <= 0) return answer;
    answer.timedOut = !reapWithin(child, seconds, status);
    if (!answer.timedOut && WIFEXITED(status)) answer.status = WEXITSTATUS(status);
    return answer;
}

ForkedAnswer runAsUser(uid_t uid, const std::function<std::string()>& body, double seconds) {
    return runForked(
        [&] {
            // Groups go first: once the uid is no longer root's, the gids could not be set freely.
            if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
                _exit(kUserNotTaken);
            return body();
        },
        seconds);
}

int exitCodeAsUser(uid_t uid, const std::function<int()>& fn, double seconds) {
    const auto exitWithCode = [&]() -> std::string { std::_Exit(fn()); };
    return runAsUser(uid, exitWithCode, seconds).status;
}
