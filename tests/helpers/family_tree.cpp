// A tree of real processes for the tests of signals to a family: this
// process, CHILDREN sleepers below it, and GRANDCHILDREN more below the
// first of them. It prints each one's pid on a line of its own, then
// "ready"; then every byte read from standard input starts one more
// sleeper child, whose pid it prints. It collects no child: their wait
// statuses go to the test (a subreaper) once this process has ended.
//   family_tree TAG CHILDREN GRANDCHILDREN
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Every signal at its default and none blocked, whatever the test ignored
// or blocked: the tree ends as any process would.
void default_signals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
}

[[noreturn]] void become_sleeper() {
    execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    _exit(127);
}

void print_pid(pid_t pid) {
    std::printf("%d\n", static_cast<int>(pid));
    std::fflush(stdout);
}

pid_t start_sleeper() {
    const pid_t pid = fork();
    if (pid == 0) become_sleeper();
    return pid;
}

// The first child: its own children first, their pids printed, then sleep.
pid_t start_parent_of(int grandchildren) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (int i = 0; i < grandchildren; ++i) print_pid(start_sleeper());
    become_sleeper();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: family_tree TAG CHILDREN GRANDCHILDREN\n");
        return 2;
    }
    default_signals();
    const int children = std::atoi(argv[2]);
    const int grandchildren = std::atoi(argv[3]);
    std::fflush(stdout);
    for (int i = 0; i < children; ++i)
        print_pid(i == 0 ? start_parent_of(grandchildren) : start_sleeper());
    // The first child prints its children's pids before it becomes a sleeper.
    std::printf("ready\n");
    std::fflush(stdout);
    for (char byte; read(0, &byte, 1) == 1;) print_pid(start_sleeper());
    pause();
    return 0;
}
