// Part of a test run in a forked child, as another user where it needs one
// (root reads any file and may signal any process), with what the child
// found read back over a pipe.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

struct ForkedAnswer {
    std::string text;       // what the child wrote
    int status = -1;        // its exit code; -1 when it did not exit by itself
    bool timedOut = false;  // killed, as it had not ended within the limit
};

// Runs body in a forked child, which writes what body returns to the pipe
// and exits with 0 (1 when the write fell short); body may _exit with a code
// of its own instead. Reads until the pipe's last writer has closed it, then
// waits at most seconds for the child to end.
ForkedAnswer runForked(const std::function<std::string()>& body, double seconds = 10.0);

// The exit code of a child that cannot take the user it is to run as.
constexpr int kUserNotTaken = 100;

// runForked with the child's uids and gids, saved ones too, set to uid
// first (root may), as 65534 gives the "nobody" user.
ForkedAnswer runAsUser(uid_t uid, const std::function<std::string()>& body,
                       double seconds = 10.0);

// The exit code of fn run as uid in a forked child; -1 when it did not exit
// by itself within seconds.
int exitCodeAsUser(uid_t uid, const std::function<int()>& fn, double seconds = 10.0);
