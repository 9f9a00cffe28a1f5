// Waiting for a child process with a limit, and ending one, for the tests
// and the benchmarks.
#pragma once

#include <sys/types.h>

// Waits up to `seconds` for the child `pid` to end and stores its wait
// status; a child still running then is killed with SIGKILL and reaped.
// Returns false when it had to be killed.
bool reapWithin(pid_t pid, double seconds, int& status);

// True while the child pid runs; one that has ended is reaped by the look.
bool stillRunning(pid_t pid);

// Kills the child pid with SIGKILL and reaps it; nothing for a pid <= 0,
// which kill(2) would take for a group or for every process.
void endChild(pid_t pid);
