// The retained window snapshot and the repair of exposed areas from it, in
// all three render modes, checked by reading the window's pixels back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

#include "support/replies.h"
#include "support/xserver.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"

namespace {

constexpr int winWidth = 200;
constexpr int winHeight = 150;
constexpr unsigned long red = 0xff0000, blue = 0x0000ff, green = 0x00ff00, grey = 0x808080;

// 5-pixel squares: a copy to the wrong place shows as a shifted pattern.
unsigned long checker(int x, int y) { return ((x / 5 + y / 5) % 2 == 0) ? red : blue; }

class SnapshotTest : public testing::Test {
protected:
    void SetUp() override {
        d = openTestDisplay();
        ASSERT_NE(d, nullptr);
        savedMode = renderMode();
        windowSnapshot() = Snapshot{};
        win = makeWindow(winWidth, winHeight);
        gc = XCreateGC(d, win, 0, nullptr);
    }
    void TearDown() override {
        renderMode() = savedMode;
        windowSnapshot() = Snapshot{};
        if (gc != nullptr) XFreeGC(d, gc);
        if (d != nullptr) XCloseDisplay(d);
    }

    Window makeWindow(int w, int h) {
        Window window =
            XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), 0, 0, 0);
        XSelectInput(d, window, ExposureMask | StructureNotifyMask);
        XMapWindow(d, window);
        XEvent e;
        XWindowEvent(d, window, ExposureMask, &e);  // mapped and viewable
        return window;
    }

    // What the event loop does: every event that has come goes to the toolkit.
    void handEvents() {
        XSync(d, False);
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            noteWindowEvent(e);
        }
    }

    void paintChecker(Drawable target) {
        for (int y = 0; y < winHeight + 100; y += 5)
            for (int x = 0; x < winWidth + 100; x += 5) {
                XSetForeground(d, gc, checker(x, y));
                XFillRectangle(d, target, gc, x, y, 5, 5);
            }
        XSync(d, False);
    }
    void paintSolid(Drawable target, unsigned long colour) {
        XSetForeground(d, gc, colour);
        XFillRectangle(d, target, gc, 0, 0, 2000, 2000);
        XSync(d, False);
    }
    // A frame as the application draws it: the window is painted, then
    // snapshotted.
    void drawFrame() {
        paintChecker(win);
        snapshotWindow(d, win);
        XSync(d, False);
    }

    // Every pixel of the drawable is the checker inside the predicate and
    // fill outside; reports the first pixel that is not.
    void expectPixels(Drawable target, int w, int h,
                      const std::function<bool(int, int)>& restored, unsigned long fill) {
        XImage* image = XGetImage(d, target, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned long want = restored(x, y) ? checker(x, y) : fill;
                unsigned long got = XGetPixel(image, x, y) & 0xffffff;
                if (got != want) {
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex << got
                                  << ", want " << want;
                    XDestroyImage(image);
                    return;
                }
            }
        XDestroyImage(image);
    }

    Display* d = nullptr;
    Window win = 0;
    GC gc = nullptr;
    RenderMode savedMode = RenderMode::retained;
};

TEST_F(SnapshotTest, ImmediateNeverMakesAPixmap) {
    renderMode() = RenderMode::immediate;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(restoreExposed(d, win, 0, 0, winWidth, winHeight));
        drawFrame();
    }
    EXPECT_EQ(windowSnapshot().pixmap, 0u);
    EXPECT_FALSE(windowSnapshot().valid);
}

TEST_F(SnapshotTest, NoSnapshotBeforeTheFirstExpose) {
    renderMode() = RenderMode::retained;
    drawFrame();
    EXPECT_EQ(windowSnapshot().pixmap, 0u);
    // The first Expose finds nothing to restore; the frame it causes is kept.
    EXPECT_FALSE(restoreExposed(d, win, 0, 0, winWidth, winHeight));
    EXPECT_TRUE(windowSnapshot().exposedOnce);
    drawFrame();
    const Snapshot& s = windowSnapshot();
    EXPECT_NE(s.pixmap, 0u);
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.window, win);
    EXPECT_EQ(s.width, winWidth);
    EXPECT_EQ(s.height, winHeight);
    expectPixels(
        s.pixmap, winWidth, winHeight, [](int, int) { return true; }, 0);
}

TEST_F(SnapshotTest, RetainedCopiesTheWholeSnapshot) {
    renderMode() = RenderMode::retained;
    restoreExposed(d, win, 0, 0, 0, 0);
    drawFrame();
    paintSolid(win, green);
    EXPECT_TRUE(restoreExposed(d, win, 50, 50, 10, 10));
    expectPixels(
        win, winWidth, winHeight, [](int, int) { return true; }, green);
}

TEST_F(SnapshotTest, DirtyCopiesOnlyTheClippedRectangle) {
    struct Case {
        int x, y, w, h;
        int left, top, right, bottom;  // the area expected back
    };
    // clang-format off
    const Case cases[] = {
        {-5, 10, 20, 20, 0, 10, 15, 30},
        {190, 140, 30, 30, 190, 140, 200, 150},  // past the right and bottom edges
        {40, 20, 1, 1, 40, 20, 41, 21},
        {-30, 10, 20, 20, 0, 0, 0, 0},    // wholly outside: nothing
        {30, 10, 0, 20, 0, 0, 200, 150},  // width 0: everything
        {30, 10, 20, -1, 0, 0, 200, 150}, // empty height: everything
    };
    // clang-format on
    renderMode() = RenderMode::dirty;
    restoreExposed(d, win, 0, 0, 0, 0);
    drawFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "expose " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        paintSolid(win, green);
        EXPECT_TRUE(restoreExposed(d, win, c.x, c.y, c.w, c.h));
        expectPixels(
            win, winWidth, winHeight,
            [&](int x, int y) {
                return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            },
            green);
    }
}

TEST_F(SnapshotTest, AResizeIsNoticedAtTheNextExpose) {
    renderMode() = RenderMode::dirty;
    restoreExposed(d, win, 0, 0, 0, 0);
    drawFrame();
    Pixmap old = windowSnapshot().pixmap;

    XResizeWindow(d, win, winWidth + 60, winHeight + 40);
    handEvents();  // the ConfigureNotify
    EXPECT_FALSE(restoreExposed(d, win, 0, 0, winWidth + 60, winHeight + 40));
    EXPECT_FALSE(windowSnapshot().valid);

    paintChecker(win);
    snapshotWindow(d, win);
    XSync(d, False);
    const Snapshot& s = windowSnapshot();
    EXPECT_NE(s.pixmap, old);
    EXPECT_EQ(s.width, winWidth + 60);
    EXPECT_EQ(s.height, winHeight + 40);
    EXPECT_TRUE(s.valid);

    XSetForeground(d, gc, green);
    XFillRectangle(d, win, gc, 0, 0, 2000, 2000);
    EXPECT_TRUE(restoreExposed(d, win, 0, 0, 0, 0));
    expectPixels(
        win, winWidth + 60, winHeight + 40, [](int, int) { return true; }, green);
}

// A copy made before a size change repairs nothing after it, even when the
// window is back at the copy's size by the next Expose.
TEST_F(SnapshotTest, ACopyDoesNotOutliveASizeChangeAndBack) {
    renderMode() = RenderMode::retained;
    restoreExposed(d, win, 0, 0, 0, 0);
    drawFrame();
    XResizeWindow(d, win, winWidth + 2, winHeight + 2);
    XResizeWindow(d, win, winWidth, winHeight);
    handEvents();
    EXPECT_FALSE(restoreExposed(d, win, 0, 0, 0, 0));
    // A ConfigureNotify of a move alone keeps it.
    drawFrame();
    XMoveWindow(d, win, 3, 4);
    handEvents();
    EXPECT_TRUE(restoreExposed(d, win, 0, 0, 0, 0));
}

TEST_F(SnapshotTest, AnUnmappedWindowLeavesTheSnapshotAlone) {
    renderMode() = RenderMode::retained;
    restoreExposed(d, win, 0, 0, 0, 0);
    drawFrame();
    const Snapshot before = windowSnapshot();

    XUnmapWindow(d, win);
    handEvents();           // the UnmapNotify
    paintSolid(win, grey);  // drawing into an unmapped window
    snapshotWindow(d, win);
    XSync(d, False);
    const Snapshot& s = windowSnapshot();
    EXPECT_EQ(s.pixmap, before.pixmap);
    EXPECT_TRUE(s.valid);
    expectPixels(
        s.pixmap, winWidth, winHeight, [](int, int) { return true; }, 0);

    // Mapped again, an Expose is answered from the old frame.
    XMapWindow(d, win);
    XEvent e;
    XWindowEvent(d, win, ExposureMask, &e);
    handEvents();
    paintSolid(win, green);
    EXPECT_TRUE(restoreExposed(d, win, 0, 0, winWidth, winHeight));
    expectPixels(
        win, winWidth, winHeight, [](int, int) { return true; }, green);
}

TEST_F(SnapshotTest, OnlyTheSnapshotsWindowIsRestored) {
    renderMode() = RenderMode::retained;
    restoreExposed(d, win, 0, 0, 0, 0);
    drawFrame();
    Window other = makeWindow(winWidth, winHeight);
    EXPECT_FALSE(restoreExposed(d, other, 0, 0, winWidth, winHeight));

    // A frame of the other window takes the snapshot over.
    paintChecker(other);
    snapshotWindow(d, other);
    EXPECT_EQ(windowSnapshot().window, other);
    EXPECT_TRUE(windowSnapshot().valid);
    EXPECT_FALSE(restoreExposed(d, win, 0, 0, winWidth, winHeight));
    EXPECT_TRUE(restoreExposed(d, other, 0, 0, winWidth, winHeight));
}

TEST_F(SnapshotTest, InvalidatedSnapshotMakesTheNextExposeDrawInFull) {
    renderMode() = RenderMode::dirty;
    restoreExposed(d, win, 0, 0, 0, 0);
    drawFrame();
    Pixmap pixmap = windowSnapshot().pixmap;
    invalidateSnapshot();
    EXPECT_FALSE(restoreExposed(d, win, 0, 0, 10, 10));
    drawFrame();  // the full frame that answers it
    EXPECT_EQ(windowSnapshot().pixmap, pixmap) << "same size: the pixmap is reused";
    EXPECT_TRUE(windowSnapshot().valid);
    paintSolid(win, green);
    EXPECT_TRUE(restoreExposed(d, win, 0, 0, 10, 10));
    expectPixels(
        win, winWidth, winHeight, [](int x, int y) { return x < 10 && y < 10; }, green);
}

// Requests sent by run() and replies the server sent for them (RECORD).
struct Cost {
    unsigned long requests;
    long replies;
};
template <typename F>
Cost costOf(Display* d, Window w, F&& run) {
    unsigned long requests = 0;
    const long replies = repliesDuring(d, w, [&] {
        const unsigned long first = NextRequest(d);
        run();
        requests = NextRequest(d) - first;
    });
    return {requests, replies};
}

TEST_F(SnapshotTest, OnlyTheFirstFrameOfAWindowAsksTheServer) {
    for (RenderMode mode : {RenderMode::dirty, RenderMode::retained}) {
        SCOPED_TRACE(mode == RenderMode::dirty ? "dirty" : "retained");
        windowSnapshot() = Snapshot{};
        renderMode() = mode;
        restoreExposed(d, win, 0, 0, 0, 0);
        paintChecker(win);
        const Cost first = costOf(d, win, [&] { snapshotWindow(d, win); });
        EXPECT_EQ(first.replies, 2) << "the window's state is asked once";
        for (int frame = 0; frame < 3; ++frame) {
            paintChecker(win);
            // The copy only.
            const Cost later = costOf(d, win, [&] { snapshotWindow(d, win); });
            EXPECT_EQ(later.replies, 0);
            EXPECT_EQ(later.requests, 1u);
            // An Expose: the copy and a flush.
            const Cost expose =
                costOf(d, win, [&] { EXPECT_TRUE(restoreExposed(d, win, 5, 5, 10, 10)); });
            EXPECT_EQ(expose.replies, 0);
            EXPECT_EQ(expose.requests, 1u);
        }
    }
}

TEST_F(SnapshotTest, EventsOlderThanTheQuestionAreIgnored) {
    renderMode() = RenderMode::retained;
    restoreExposed(d, win, 0, 0, 0, 0);
    // A resize whose ConfigureNotify is still queued when the state is asked.
    XResizeWindow(d, win, winWidth + 30, winHeight);
    XSync(d, False);
    drawFrame();
    EXPECT_EQ(windowSnapshot().width, winWidth + 30);
    // An older event (a serial before the question) does not undo the answer.
    XEvent stale{};
    stale.type = ConfigureNotify;
    stale.xconfigure.window = win;
    stale.xconfigure.width = winWidth;
    stale.xconfigure.height = winHeight;
    stale.xconfigure.serial = windowSnapshot().tracked.since - 1;
    noteWindowEvent(stale);
    handEvents();  // the real, equally old ConfigureNotify
    EXPECT_TRUE(restoreExposed(d, win, 0, 0, 0, 0));
    // The same event made after the question is taken.
    stale.xconfigure.serial = windowSnapshot().tracked.since;
    noteWindowEvent(stale);
    EXPECT_FALSE(restoreExposed(d, win, 0, 0, 0, 0));
}

}  // namespace
