// A window whose size changes at any moment, before, during or after a
// frame, shows what a window opened at the new size shows: read back from
// the server pixel for pixel, in the render modes that keep a snapshot and
// in the one that keeps none.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/event_dispatch.h"
#include "app/main_window.h"
#include "support/app_window.h"
#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"

namespace {

// When the new size reaches the window, against its frames.
enum class Moment {
    beforeFirstFrame,   // the server resizes while the first Expose waits
    overAPartialFrame,  // a partial frame at the old layout lands on the resized window
    afterFirstFrame,    // the first frame is on the screen, then the resize
    twiceInARow,        // two resizes while the first Expose waits
};

struct Case {
    const char* name;
    RenderMode mode;
    Moment moment;
};

constexpr int firstWidth = 960, firstHeight = 680;
// As a window manager gives a window two pixels more each way, and one
// further step after.
constexpr int nearWidth = 1000, nearHeight = 700;
constexpr int finalWidth = 1002, finalHeight = 702;

constexpr const char* summaryText = "a summary line whose ink reaches across the window";

class ResizedFrame : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        savedMode = renderMode();
    }
    void TearDown() override {
        renderMode() = savedMode;
        if (display != nullptr) XCloseDisplay(display);
    }

    // The app's window at the given size with the summary line set, its
    // first Expose still queued.
    void open(int width, int height) {
        MainWindow& m = main_window();
        if (m.window != 0) XDestroyWindow(display, m.window);
        windowSnapshot() = Snapshot{};
        m.drawn_look = FrameLook{};
        CommonOptions options;
        options.width = width;
        options.height = height;
        ASSERT_TRUE(showAppWindow(display, options));
        set_label_text(*m.summary_label, summaryText);
    }
    void pump() { pumpAppEvents(display, wmDelete); }
    void resize(int width, int height) {
        XResizeWindow(display, main_window().window, unsigned(width), unsigned(height));
        // The server has resized (and cleared) the window before the app
        // takes any event of it.
        XSync(display, False);
    }

    Grab picture() {
        XSync(display, False);
        const MainWindow& m = main_window();
        return grabPixels(display, m.window, 0, 0, m.width, m.height);
    }

    Display* display = nullptr;
    Atom wmDelete = None;
    RenderMode savedMode = RenderMode::retained;
};

}  // namespace

TEST_F(ResizedFrame, AResizeAtAnyMomentDrawsTheFrameOfAWindowOpenedAtThatSize) {
    const Case cases[] = {
        {"retained, before the first frame", RenderMode::retained, Moment::beforeFirstFrame},
        {"retained, over a partial frame", RenderMode::retained, Moment::overAPartialFrame},
        {"retained, after the first frame", RenderMode::retained, Moment::afterFirstFrame},
        {"retained, twice in a row", RenderMode::retained, Moment::twiceInARow},
        {"immediate, before the first frame", RenderMode::immediate, Moment::beforeFirstFrame},
        {"immediate, over a partial frame", RenderMode::immediate, Moment::overAPartialFrame},
        {"immediate, after the first frame", RenderMode::immediate, Moment::afterFirstFrame},
        {"immediate, twice in a row", RenderMode::immediate, Moment::twiceInARow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderMode() = c.mode;
        open(finalWidth, finalHeight);
        pump();
        const Grab want = picture();
        ASSERT_TRUE(want.ok());

        open(firstWidth, firstHeight);
        MainWindow& m = main_window();
        switch (c.moment) {
            case Moment::beforeFirstFrame: resize(finalWidth, finalHeight); break;
            case Moment::overAPartialFrame:
                pump();
                resize(finalWidth, finalHeight);
                // A snapshot's new summary, drawn before the app has seen
                // the new size: at the old layout's place.
                set_label_text(*m.summary_label, "");
                redraw_changed();
                set_label_text(*m.summary_label, summaryText);
                redraw_changed();
                break;
            case Moment::afterFirstFrame:
                pump();
                resize(finalWidth, finalHeight);
                break;
            case Moment::twiceInARow:
                resize(nearWidth, nearHeight);
                resize(finalWidth, finalHeight);
                break;
        }
        pump();
        ASSERT_EQ(m.width, finalWidth);
        const Grab got = picture();
        ASSERT_TRUE(got.ok());
        EXPECT_TRUE(got == want) << pictureDifference(got, want);

        // What the snapshot repairs after the resize is that frame too.
        XClearArea(display, m.window, 0, 0, 0, 0, True);
        pump();
        const Grab repaired = picture();
        EXPECT_TRUE(repaired == want) << "after an Expose: " << pictureDifference(repaired, want);
    }
}
