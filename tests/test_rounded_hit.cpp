// The rounded hit area of graytop's own "Refresh" button: the theme chosen on
// the command line through the real option parser, the window built by the
// app, and real pointer clicks (XTEST) handed through the app's event dispatch.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/event_dispatch.h"
#include "app/main_window.h"
#include "shell/options.h"
#include "support/app_window.h"
#include "support/canvas.h"
#include "toolkit/settings.h"
#include "toolkit/theme.h"

namespace {

class RoundedHitTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("VELLUMTK_THEME");
        unsetenv("VELLUMTK_ROUNDED");
        display = sharedTestDisplay();
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    }
    void TearDown() override {
        unsetenv("VELLUMTK_ROUNDED");
        if (display == nullptr) return;
        dropWindow();
    }

    void dropWindow() {
        MainWindow& m = main_window();
        if (m.window != 0) XDestroyWindow(display, m.window);
        m.window = 0;
        pump();
    }

    // Parses the command line as graytop does, then opens the window with
    // those options as graytop does.
    void start(std::vector<const char*> args) {
        // The look is process-wide and only ever switched on by a parse.
        roundedLook().enabled = false;
        dropWindow();
        args.insert(args.begin(), "graytop");
        CommonOptions options;
        ASSERT_EQ(parse_common_options(int(args.size()), args.data(), "graytop", "1.0.0", "", {},
                                       {"process_count", "procs_running"}, options),
                  ParseOutcome::Run);
        ASSERT_TRUE(showAppWindow(display, options));
        main_window().refresh_button->onClick = [this] { ++clicks; };
        redraw_all();
        pump();
    }

    void pump() { pumpAppEvents(display, wmDelete); }

    // A full click at one point; true when it activated "Refresh".
    bool clickActivates(int x, int y) {
        const int before = clicks;
        fakeClick(display, x, y);
        pump();
        EXPECT_FALSE(main_window().refresh_button->pressed) << "released, so not armed";
        return clicks == before + 1;
    }

    Display* display = nullptr;
    Atom wmDelete = None;
    int clicks = 0;
};

// Points on and around the corners of the 120 x 34 button at (150, 545):
// right edge 270, bottom 579, corner radius 8, so the quarter circles are
// centred on (158, 553) and (262, 571).
struct Point {
    const char* what;
    int x, y;
    bool rounded;  // activates with the rounded look
};
constexpr Point points[] = {
    {"top-left corner pixel (distance^2 128)", 150, 545, false},
    {"8 in from both edges", 158, 553, true},
    {"inside the corner square, outside the arc (72)", 152, 547, false},
    {"inside the corner square, on the arc side (50)", 153, 548, true},
    {"bottom-right corner pixel, edges included in the rectangle", 270, 579, false},
    {"middle of the top edge", 210, 545, true},
    {"one past the right edge", 271, 562, false},
};

TEST_F(RoundedHitTest, ThemedRefreshButtonMissesItsCorners) {
    start({"--theme", "nord"});
    ASSERT_TRUE(roundedActive());
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(clickActivates(p.x, p.y), p.rounded);
    }
}

TEST_F(RoundedHitTest, CornersHitWhenTheRoundedLookIsOff) {
    struct Case {
        const char* what;
        std::vector<const char*> args;
        const char* rounded;  // VELLUMTK_ROUNDED, or null for unset
    };
    const Case cases[] = {
        {"theme with VELLUMTK_ROUNDED=off", {"--theme", "nord"}, "off"},
        {"theme with VELLUMTK_ROUNDED=0", {"--theme", "github-light"}, "0"},
        {"no theme, VELLUMTK_ROUNDED=1", {}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("VELLUMTK_ROUNDED", c.rounded, 1);
        start(c.args);
        if (HasFatalFailure()) return;
        EXPECT_FALSE(roundedActive());
        for (const Point& p : points) {
            SCOPED_TRACE(p.what);
            EXPECT_EQ(clickActivates(p.x, p.y), p.x <= 270 && p.y <= 579);
        }
    }
}

// The look is read from the environment at every use: switching
// VELLUMTK_ROUNDED off after start-up makes the same corner hit at once.
TEST_F(RoundedHitTest, TheSwitchIsReadAtEveryPress) {
    start({"--theme", "dracula"});
    EXPECT_FALSE(clickActivates(150, 545));
    setenv("VELLUMTK_ROUNDED", "off", 1);
    EXPECT_TRUE(clickActivates(150, 545));
    setenv("VELLUMTK_ROUNDED", "OFF", 1);
    EXPECT_FALSE(clickActivates(150, 545)) << "only lower-case off switches it off";
}

}  // namespace
