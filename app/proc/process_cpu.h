// %CPU: a process's CPU time over the time since it was last read, against
// a table of the last reading of every process, by pid and start time.
#pragma once

#include <cstdint>
#include <vector>

// One process's CPU ticks as last read, and when (CLOCK_BOOTTIME, ns).
struct CpuSample {
    int32_t pid;
    uint64_t start_ticks;  // a new process on a recycled pid starts over
    uint64_t cpu_ticks;
    int64_t at_ns;
};

// The CPU ticks spent over elapsed_ns as a percentage of one CPU; 0 when no
// time passed or the ticks went back.
double cpu_share(uint64_t ticks, uint64_t ticks_before, int64_t elapsed_ns, long tick_rate);

// The share of a process first read now: its ticks over its whole life.
double cpu_share_since_start(uint64_t ticks, uint64_t start_ticks, int64_t now_ns,
                             long tick_rate);

// The boot clock now, in ns: the clock stat's start times count.
int64_t boot_clock_ns();
