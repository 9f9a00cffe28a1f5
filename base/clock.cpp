/*
 * Reads the monotonic clock afresh on each call, as a timespec or converted.
 */
#include "base/clock.h"

timespec monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

int64_t monotonic_ns() {
    const timespec now = monotonic_now();
    // Widened first, so the product is computed in 64 bits.
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double monotonic_seconds() {
    const timespec now = monotonic_now();
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
