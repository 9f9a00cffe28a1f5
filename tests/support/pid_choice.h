// A new process on a pid the test chooses (clone3 with set_tid; root may):
// a process on the pid another has just left, or above the highest pid a
// snapshot has seen.
#pragma once

#include <sys/types.h>

// As fork(), but the child gets exactly pid: 0 in the child, pid in the
// parent, -1 with clone3's errno when it cannot be had (EEXIST: taken,
// EPERM: not root, ENOSYS: no clone3 here). Its end is SIGCHLD to this
// process, as a forked child's is.
pid_t forkOnPid(pid_t pid);
