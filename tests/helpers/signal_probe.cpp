// A process that says which signals it got: HUP, INT, TERM, USR1 and USR2
// each write their number as one byte to standard output and are otherwise
// ignored; the rest keep their defaults. It prints "ready" and waits.
//   signal_probe TAG
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {

void noted(int signal) {
    const char byte = static_cast<char>(signal);
    (void)!write(1, &byte, 1);
}

}  // namespace

int main() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    struct sigaction action {};
    action.sa_handler = noted;
    for (int s : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaction(s, &action, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
}
