// The one clock every layer times itself by: CLOCK_MONOTONIC, which no
// change of the wall clock moves.
#pragma once

#include <cstdint>
#include <ctime>

// Now, as the clock gives it.
timespec monotonic_now();

// Now in nanoseconds.
int64_t monotonic_ns();

// Now in seconds.
double monotonic_seconds();
