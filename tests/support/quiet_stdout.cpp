/*
 * Points descriptor 1 at /dev/null and back, keeping the original in a duplicate.
 */
#include "support/quiet_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

QuietStdout quietStdout() {
    std::fflush(stdout);
    QuietStdout quiet;
    quiet.saved = dup(1);
    quiet.devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(quiet.devnull, 1);
    return quiet;
}

void restoreStdout(QuietStdout& quiet) {
    // Text still buffered must drain into /dev/null before the switch.
    std::fflush(stdout);
    dup2(quiet.saved, 1);
    close(quiet.saved);
    close(quiet.devnull);
    quiet = QuietStdout{};
}
