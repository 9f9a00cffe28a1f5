#include "bench_xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

pid_t serverPid = -1;
Display* display = nullptr;

void stopServer() {
    if (display != nullptr) XCloseDisplay(display);
    display = nullptr;
    if (serverPid > 0) {
        kill(serverPid, SIGTERM);
        waitpid(serverPid, nullptr, 0);
    }
    serverPid = -1;
}

// Xvfb picks a free display number and writes it to the descriptor we give.
bool startServer(std::string& name) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        int fd = dup(fds[1]);  // without O_CLOEXEC, so it survives exec
        char fdText[16];
        std::snprintf(fdText, sizeof fdText, "%d", fd);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fdText, "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        char c;
        if (read(fds[0], &c, 1) <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    serverPid = pid;
    if (number.empty()) return false;
    name = ":" + number;
    return true;
}

}  // namespace

Display* benchDisplay() {
    static bool tried = false;
    if (tried) return display;
    tried = true;
    std::atexit(stopServer);
    std::string name;
    if (!startServer(name)) {
        std::fprintf(stderr, "bench: Xvfb did not start\n");
        return nullptr;
    }
    display = XOpenDisplay(name.c_str());
    return display;
}
