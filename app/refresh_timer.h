// When the next automatic live snapshot is due. Pure arithmetic on monotonic
// nanoseconds, so the event loop only asks it and the tests can feed it any
// clock they like.
#pragma once

#include <cstdint>

#include "base/clock.h"

// ---- The record ----------------------------------------------------------

struct RefreshTimer {
    int64_t period_ns = 0;  // 0: no automatic snapshots
    int64_t due_ns = 0;     // monotonic time of the next one
    bool paused = false;    // example data are shown
};

// A timer for a period in seconds (> 0; 0 or less: off). Runs from now_ns.
RefreshTimer make_refresh_timer(double seconds, int64_t now_ns);

// ---- Events that move it ---------------------------------------------------

// A live snapshot (automatic or pressed) ended at now_ns: the next one is a
// whole period later, however long this one took, and a pause ends.
void refresh_after_snapshot(RefreshTimer& timer, int64_t now_ns);

// The example data are shown: no automatic snapshot until the next live one.
void refresh_pause(RefreshTimer& timer);

// ---- Questions the loop asks -------------------------------------------------

// True when an automatic snapshot should be taken at now_ns.
bool refresh_due(const RefreshTimer& timer, int64_t now_ns);

// The poll timeout in milliseconds until the next snapshot, rounded up so
// the wait never ends early; 0 when one is due, -1 when none will come.
int refresh_wait_ms(const RefreshTimer& timer, int64_t now_ns);
