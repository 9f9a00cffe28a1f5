// Waiting for a child process with a limit, for the tests and the benchmarks.
#pragma once

#include <sys/types.h>

// Waits up to `seconds` for the child `pid` to end and stores its wait
// status; a child still running then is killed with SIGKILL and reaped.
// Returns false when it had to be killed.
bool reapWithin(pid_t pid, double seconds, int& status);
