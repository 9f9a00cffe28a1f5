#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/reap.h"

bool startXServer(int depth, XServer& server, std::string& error, int width, int height,
                  int visualClass, int dpi) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    char screen[64];
    std::snprintf(screen, sizeof screen, "%dx%dx%d", width, height, depth);
    char visual[16];
    std::snprintf(visual, sizeof visual, "%d", visualClass);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // A test binary killed by ctest's timeout takes its server along.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(126);
        // The write end becomes fd 3 and survives exec; Xvfb reports its
        // display on it. Nothing else of ours is inherited: a server that
        // held ctest's output pipe would keep ctest waiting after we end.
        // (Moved out of the way first: it may sit anywhere from 0 up.)
        int report = fcntl(fds[1], F_DUPFD, 10);
        int devnull = open("/dev/null", O_RDWR);
        if (report < 0 || devnull < 0) _exit(126);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (dup2(report, 3) < 0) _exit(126);
        close_range(4, ~0u, 0);
        char dots[16];
        std::snprintf(dots, sizeof dots, "%d", dpi);
        std::vector<const char*> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen};
        if (visualClass >= 0) argv.insert(argv.end(), {"-cc", visual});
        if (dpi > 0) argv.insert(argv.end(), {"-dpi", dots});
        argv.insert(argv.end(), {"-nolisten", "tcp", "-noreset", nullptr});
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, 20000);
        if (r <= 0) break;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        error = "Xvfb did not report a display (is xvfb installed?)";
        return false;
    }
    server.pid = pid;
    server.name = ":" + number;
    return true;
}

void stopXServer(XServer& server) {
    if (server.pid <= 0) return;
    // Xvfb now and then outlives a SIGTERM; a test binary must still end, so
    // the server gets a few seconds and then SIGKILL.
    kill(server.pid, SIGTERM);
    int status = 0;
    if (!reapWithin(server.pid, 5.0, status))
        std::fprintf(stderr, "test harness: Xvfb %d ignored SIGTERM for 5 s; killed\n",
                     int(server.pid));
    server.pid = -1;
}
