#include "app/refresh_timer.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t ns_per_ms = 1000000;
constexpr double ns_per_second = 1e9;
// Far enough to mean "never" and still leave room for now + period.
constexpr int64_t longest_period_ns = std::numeric_limits<int64_t>::max() / 4;

}  // namespace

RefreshTimer make_refresh_timer(double seconds, int64_t now_ns) {
    RefreshTimer timer;
    // Written as a negation so that NaN also leaves the timer off.
    if (!(seconds > 0)) return timer;
    // Compared with the limit while still a double, since converting a larger value to int64_t
    // would overflow.
    const double ns = seconds * ns_per_second;
    // A period too short for the clock is still a period: back to back.
    timer.period_ns = ns >= double(longest_period_ns) ? longest_period_ns
                                                      : std::max<int64_t>(1, std::llround(ns));
    timer.due_ns = now_ns + timer.period_ns;
    return timer;
}

void refresh_after_snapshot(RefreshTimer& timer, int64_t now_ns) {
    timer.paused = false;
    timer.due_ns = now_ns + timer.period_ns;
}

void refresh_pause(RefreshTimer& timer) { timer.paused = true; }

bool refresh_due(const RefreshTimer& timer, int64_t now_ns) {
    return timer.period_ns > 0 && !timer.paused && now_ns >= timer.due_ns;
}

int refresh_wait_ms(const RefreshTimer& timer, int64_t now_ns) {
    if (timer.period_ns == 0 || timer.paused) return -1;
    if (now_ns >= timer.due_ns) return 0;
    // Rounds up: 1500000 ns left gives 2 ms, and 1 ns gives 1.
    const int64_t ms = (timer.due_ns - now_ns + ns_per_ms - 1) / ns_per_ms;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

