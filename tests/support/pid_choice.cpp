/*
 * Calls clone3 directly with a one-entry set_tid array, which names the pid in the innermost pid
 * namespace only.
 */
#include "support/pid_choice.h"

#include <linux/sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

pid_t forkOnPid(pid_t pid) {
    pid_t tid = pid;
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<uintptr_t>(&tid);
    args.set_tid_size = 1;
    return pid_t(syscall(SYS_clone3, &args, sizeof args));
}
