/*
 * Computes CPU percentages from clock ticks and boot clock nanoseconds; the share since start is
 * the ordinary share counted from 0 ticks.
 */
#include "app/proc/process_cpu.h"

#include <ctime>

double cpu_share(uint64_t ticks, uint64_t ticks_before, int64_t elapsed_ns, long tick_rate) {
    if (elapsed_ns <= 0 || ticks < ticks_before || tick_rate <= 0) return 0;
    const double cpu_ns =
        static_cast<double>(ticks - ticks_before) * 1e9 / static_cast<double>(tick_rate);
    // 50 ticks at 100 a second are 5e8 ns, which over 1e9 ns makes 50.
    return 100.0 * cpu_ns / static_cast<double>(elapsed_ns);
}

double cpu_share_since_start(uint64_t ticks, uint64_t start_ticks, int64_t now_ns,
                             long tick_rate) {
    if (tick_rate <= 0) return 0;
    const double started_ns =
        static_cast<double>(start_ticks) * 1e9 / static_cast<double>(tick_rate);
    // A start later than now gives a negative span, which cpu_share answers with 0.
    return cpu_share(ticks, 0, static_cast<int64_t>(static_cast<double>(now_ns) - started_ns),
                     tick_rate);
}

int64_t boot_clock_ns() {
    timespec t{};
    if (clock_gettime(CLOCK_BOOTTIME, &t) != 0) return 0;
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
