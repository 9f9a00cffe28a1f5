// The arithmetic of automatic snapshots, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "app/refresh_timer.h"

namespace {

constexpr int64_t ms = 1000000;  // nanoseconds
constexpr int64_t s = 1000 * ms;

}  // namespace

TEST(RefreshTimer, OffWithoutAPeriod) {
    for (double seconds : {0.0, -1.0}) {
        RefreshTimer timer = make_refresh_timer(seconds, 5 * s);
        EXPECT_EQ(refresh_wait_ms(timer, 5 * s), -1);
        EXPECT_FALSE(refresh_due(timer, 1000 * s));
        refresh_after_snapshot(timer, 6 * s);
        EXPECT_EQ(refresh_wait_ms(timer, 6 * s), -1);
        EXPECT_FALSE(refresh_due(timer, 1000 * s));
    }
}

TEST(RefreshTimer, SlowSnapshotsDoNotPileUpAndPressesRestartTheWait) {
    // --refresh 0.3 with a snapshot that ends at 1 s.
    RefreshTimer timer = make_refresh_timer(0.3, 0);
    refresh_after_snapshot(timer, 1 * s);
    EXPECT_EQ(refresh_wait_ms(timer, 1 * s), 300);
    EXPECT_EQ(refresh_wait_ms(timer, 1 * s + 100 * ms + 1), 200);  // rounded up, never early
    EXPECT_FALSE(refresh_due(timer, 1 * s + 299 * ms));
    EXPECT_TRUE(refresh_due(timer, 1 * s + 300 * ms));
    EXPECT_EQ(refresh_wait_ms(timer, 1 * s + 300 * ms), 0);

    // An automatic snapshot that starts at 1.3 s and takes 2 s: the next is a
    // whole period after its end, not at once to catch up.
    refresh_after_snapshot(timer, 3300 * ms);
    EXPECT_FALSE(refresh_due(timer, 3300 * ms));
    EXPECT_EQ(refresh_wait_ms(timer, 3300 * ms), 300);
    EXPECT_TRUE(refresh_due(timer, 3600 * ms));

    // "Refresh" pressed at 3.5 s: the wait starts again from its end.
    refresh_after_snapshot(timer, 3500 * ms);
    EXPECT_FALSE(refresh_due(timer, 3600 * ms));
    EXPECT_EQ(refresh_wait_ms(timer, 3600 * ms), 200);
    EXPECT_TRUE(refresh_due(timer, 3800 * ms));

    // "Show example data": nothing is due however long it is shown...
    refresh_pause(timer);
    EXPECT_FALSE(refresh_due(timer, 3800 * ms));
    EXPECT_FALSE(refresh_due(timer, 100 * s));
    EXPECT_EQ(refresh_wait_ms(timer, 100 * s), -1);
    // ...until "Refresh" takes a live one, which starts the wait again.
    refresh_after_snapshot(timer, 101 * s);
    EXPECT_EQ(refresh_wait_ms(timer, 101 * s), 300);
    EXPECT_TRUE(refresh_due(timer, 101 * s + 300 * ms));
}

TEST(RefreshTimer, ExtremePeriods) {
    // Shorter than a nanosecond: snapshots back to back, never a busy -1/0 mix-up.
    RefreshTimer tiny = make_refresh_timer(1e-12, 10 * s);
    EXPECT_EQ(tiny.period_ns, 1);
    refresh_after_snapshot(tiny, 10 * s);
    EXPECT_EQ(refresh_wait_ms(tiny, 10 * s), 1);
    EXPECT_TRUE(refresh_due(tiny, 10 * s + 1));

    // Longer than poll can wait, or infinite: the timeout saturates, nothing overflows.
    for (double seconds : {1e7, 1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(seconds);
        RefreshTimer timer = make_refresh_timer(seconds, 0);
        refresh_after_snapshot(timer, 50 * s);
        EXPECT_EQ(refresh_wait_ms(timer, 50 * s), INT_MAX);
        EXPECT_FALSE(refresh_due(timer, 50 * s + 1000000 * s));
        EXPECT_GT(timer.due_ns, 50 * s);
    }
    RefreshTimer day = make_refresh_timer(86400, 0);
    EXPECT_EQ(refresh_wait_ms(day, 0), 86400000);
}
