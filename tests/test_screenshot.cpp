// Window capture and the X error handler against the private Xvfb, and the
// real program's screenshot file.
#include <gtest/gtest.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/screenshot.h"
#include "shell/x_errors.h"
#include "support/child.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/replies.h"
#include "support/xserver.h"

namespace {

// A mapped window of the given background, shown once the server says so.
Window show_window(Display* display, int x, int y, int width, int height, unsigned long pixel) {
    // Created at the root with border width 0, so the width and height given are all of the window
    // that a capture of it can contain.
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y,
                                        unsigned(width), unsigned(height), 0, 0, pixel);
    // Selected before the map: the server sends Expose only to clients that have already asked for
    // it, and without one the wait below would never end.
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XEvent event;
    // Sends the buffered requests, then blocks until an Expose arrives for this window; events of
    // other types stay queued.
    XWindowEvent(display, window, ExposureMask, &event);
    return window;
}

// Shared by the XErrorHandler tests and never reset. The first test can expect the totals 1 and 2;
// a later one has to compare with a value it read beforehand.
int other_errors = 0;
unsigned char last_error_code = 0;
// Returning lets the connection go on after the error, where Xlib's default handler would end the
// process.
int count_error(Display*, XErrorEvent* event) {
    ++other_errors;
    last_error_code = event->error_code;
    return 0;
}

// First in this file: the handler is installed once per process, and this
// test must be the one that installs it over its own stand-in.
TEST(XErrorHandler, OnlyGetImageErrorsAreSwallowed) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(count_error);  // stands in for the handler that was there before
    install_x_error_handler();
    install_x_error_handler();  // a second call must not chain the handler to itself

    // Mapping has no reply, so the error reaches the handler only when XSync makes the round trip;
    // checking the count before that would prove nothing.
    XMapWindow(display, 0x7FFFFF);  // no such window
    XSync(display, False);
    EXPECT_EQ(other_errors, 1);
    EXPECT_EQ(last_error_code, BadWindow);

    // Never mapped, so GetImage on it is a BadMatch. XGetImage waits for its own reply and returns
    // null.
    const Window unmapped =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    EXPECT_EQ(XGetImage(display, unmapped, 0, 0, 8, 8, AllPlanes, ZPixmap), nullptr);
    XSync(display, False);
    EXPECT_EQ(other_errors, 1) << "the BadMatch of GetImage is not passed on";

    // A different request failing after the swallowed one: the count must go from 1 to 2, which
    // shows that swallowing a GetImage error does not silence the errors that follow.
    XFreePixmap(display, 0x7FFFFE);
    XSync(display, False);
    EXPECT_EQ(other_errors, 2);
    EXPECT_EQ(last_error_code, BadPixmap);
    XCloseDisplay(display);
}

// Drawing still on its way when another client destroys the main window
// fails; those errors are swallowed (its DestroyNotify ends the run), the
// same errors about any other window are not.
TEST(XErrorHandler, ErrorsAboutTheMainWindowOnceDestroyedAreSwallowed) {
    Display* display = openTestDisplay();
    Display* outside = openTestDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_NE(outside, nullptr);
    XSetErrorHandler(count_error);
    install_x_error_handler();
    const Window root = DefaultRootWindow(display);
    const Window main = XCreateSimpleWindow(display, root, 0, 0, 8, 8, 0, 0, 0);
    const Window another = XCreateSimpleWindow(display, root, 0, 0, 8, 8, 0, 0, 0);
    swallow_errors_once_destroyed(main);
    // The windows must exist at the server before the second connection names them; requests of
    // two connections have no order between them without this round trip.
    XSync(display, False);
    XDestroyWindow(outside, main);
    XDestroyWindow(outside, another);
    // Both windows are gone once this returns, so the drawing below is certain to fail. The only
    // difference between them is that main was registered.
    XSync(outside, False);

    const int before = other_errors;
    GC gc = DefaultGC(display, DefaultScreen(display));
    XFillRectangle(display, main, gc, 0, 0, 4, 4);  // BadDrawable
    XClearArea(display, main, 0, 0, 4, 4, False);   // BadWindow
    // Collects the errors of both requests before the count is compared.
    XSync(display, False);
    EXPECT_EQ(other_errors, before);
    XFillRectangle(display, another, gc, 0, 0, 4, 4);
    XSync(display, False);
    EXPECT_EQ(other_errors, before + 1);
    EXPECT_EQ(last_error_code, BadDrawable);
    XCloseDisplay(outside);
    XCloseDisplay(display);
}

TEST(CaptureWindow, WritesTheWindowsPixels) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    install_x_error_handler();
    const Window window = show_window(display, 30, 40, 64, 48, 0x123456);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0xABCDEF);
    // Covers x 10 to 29 and y 5 to 12. The pixels checked below are its first and last corners,
    // then (30, 12) and (29, 13), one step outside, so an offset or a size wrong by one shows.
    XFillRectangle(display, window, gc, 10, 5, 20, 8);
    XFreeGC(display, gc);

    // The test does not create shots/today under the scratch directory, so the capture succeeds
    // only if those directories get made on the way.
    const std::string path = makeScratchDir("graytop-shot") + "/shots/today/win.png";
    std::string error;
    ASSERT_TRUE(capture_window(display, window, 0, 0, path, error)) << error;
    Picture png;
    ASSERT_TRUE(decodePng(path, png, error)) << error;
    ASSERT_EQ(png.width, 64u);
    ASSERT_EQ(png.height, 48u);
    EXPECT_EQ(png.at(0, 0), 0x123456u);
    EXPECT_EQ(png.at(63, 47), 0x123456u);
    EXPECT_EQ(png.at(10, 5), 0xABCDEFu);
    EXPECT_EQ(png.at(29, 12), 0xABCDEFu);
    EXPECT_EQ(png.at(30, 12), 0x123456u);
    EXPECT_EQ(png.at(29, 13), 0x123456u);
    XCloseDisplay(display);
}

TEST(CaptureWindow, WindowsXGetImageCannotReadFailAsAValue) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    // Xlib's default handler would end the process on the BadMatch, before the failure could come
    // back as a return value.
    install_x_error_handler();
    const Window unmapped =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0xFFFFFF);
    // Wider and taller than the 1280x1024 screen: not wholly visible.
    const Window too_big = show_window(display, 20, 20, 1400, 1100, 0xFFFFFF);
    for (Window window : {unmapped, too_big}) {
        const std::string path = makeScratchDir("graytop-shot") + "/win.png";
        std::string error;
        EXPECT_FALSE(capture_window(display, window, 0, 0, path, error));
        EXPECT_EQ(error, "XGetImage failed");
        EXPECT_FALSE(fileExists(path));
    }
    XCloseDisplay(display);
}

TEST(CaptureWindow, SolidBlackIsRetriedThenRefused) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    const Window window = show_window(display, 0, 0, 40, 30, 0x000000);
    const std::string path = makeScratchDir("graytop-shot") + "/black.png";
    std::string error;
    const double start = monotonicSeconds();
    EXPECT_FALSE(capture_window(display, window, 0, 0, path, error));
    // Only a lower bound, 3 x 0.3 s = 0.9 s, since a busy machine may take longer.
    EXPECT_GE(monotonicSeconds() - start, 0.9) << "three attempts, 300 ms before each";
    EXPECT_EQ(error, "screenshot is solid black after retries");
    EXPECT_FALSE(fileExists(path));
    XCloseDisplay(display);
}

TEST(CaptureWindow, WindowPaintedDuringTheRetriesIsWritten) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    const Window window = show_window(display, 0, 0, 40, 30, 0x000000);
    XSync(display, False);
    // Another client paints the window as soon as the server has taken the
    // first read, 300 ms before the second: the pauses, not the clock of
    // this test, put the paint between the two.
    Display* other = openTestDisplay();
    ASSERT_NE(other, nullptr);
    const std::string path = makeScratchDir("graytop-shot") + "/late.png";
    std::string error;
    bool ok = false;
    double took = 0;
    const long reads = requestsDuring(
        display, window, X_GetImage,
        [&] {
            const double start = monotonicSeconds();
            ok = capture_window(display, window, 0, 0, path, error);
            took = monotonicSeconds() - start;
        },
        [&](long n) {
            // Paints once, after the first read, while capture_window is still at work on display;
            // hence the separate connection.
            if (n != 1) return;
            // Changing the background leaves the pixels on screen as they are; the clear is what
            // repaints them. The XSync then makes sure the server has done so before the callback
            // returns.
            XSetWindowBackground(other, window, 0x00FF00);
            XClearWindow(other, window);
            XSync(other, False);
        });
    XCloseDisplay(other);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(reads, 2) << "stopped after the second attempt";
    EXPECT_GE(took, 0.6) << "300 ms before each attempt";
    Picture png;
    ASSERT_TRUE(decodePng(path, png, error)) << error;
    ASSERT_EQ(png.width, 40u);
    EXPECT_EQ(png.at(20, 15), 0x00FF00u);
    XCloseDisplay(display);
}

// The pixel of an 8-bit-per-channel colour on this display, widened as the
// toolkit (x 256) or the window background (x 257) widens it.
unsigned long allocated(Display* display, std::uint32_t rgb, unsigned widen) {
    // The pixel value depends on the visual and colormap, so the server is asked for it. For the
    // channel 0x2E, widening gives 0x2E00 with 256 and 0x2E2E with 257; the largest, 0xFF x 257 =
    // 65535, still fits 16 bits.
    XColor colour{};
    colour.red = std::uint16_t((rgb >> 16 & 0xFF) * widen);
    colour.green = std::uint16_t((rgb >> 8 & 0xFF) * widen);
    colour.blue = std::uint16_t((rgb & 0xFF) * widen);
    colour.flags = DoRed | DoGreen | DoBlue;
    EXPECT_NE(XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour), 0);
    return colour.pixel;
}

// How far a channel of this many bits can be from the colour asked for.
int channel_tolerance(unsigned long mask) {
    // Counts the set bits of the mask. A 5-bit channel loses the low 3 bits, so it may be off by
    // (1 << 3) - 1 = 7, a 6-bit one by 3, and one of 8 bits or more by nothing.
    int bits = 0;
    for (; mask != 0; mask >>= 1) bits += int(mask & 1);
    return bits >= 8 ? 0 : (1 << (8 - bits)) - 1;
}

TEST(CaptureWindow, ColoursComeThroughTheVisualAtEveryDepth) {
    // Mixed channels, so that a swapped or misplaced field shows.
    const std::uint32_t background = 0x2E3440;
    const std::uint32_t fills[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                   0x88C0D0, 0xBF616A, 0x1F6FEB, 0x404040};
    struct Screen {
        int depth;
        int visualClass;  // the default visual's class
        bool exact;       // every channel keeps 8 bits or more
    };
    const Screen screens[] = {
        {8, PseudoColor, true}, {15, TrueColor, false}, {16, TrueColor, false},
        {24, TrueColor, true},  {30, TrueColor, true},  {24, DirectColor, true},
    };
    for (const Screen& screen : screens) {
        const int depth = screen.depth;
        SCOPED_TRACE("depth " + std::to_string(depth) + " class " +
                     std::to_string(screen.visualClass));
        // Each case needs a server of its own, because the default visual is settled when the
        // server starts.
        XServer server;
        std::string error;
        ASSERT_TRUE(startXServer(
            depth, server, error, 320, 240,
            depth == 24 && screen.visualClass == TrueColor ? -1 : screen.visualClass))
            << error;
        Display* display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr);
        const Visual* visual = DefaultVisual(display, DefaultScreen(display));
        ASSERT_EQ(visual->c_class, screen.visualClass);
        // 128 x 20: eight columns of 16 pixels, filled in rows 0 to 9 only, so that rows 10 to 19
        // keep the background.
        const Window window =
            show_window(display, 10, 10, 16 * 8, 20, allocated(display, background, 257));
        GC gc = XCreateGC(display, window, 0, nullptr);
        for (int i = 0; i < 8; ++i) {
            XSetForeground(display, gc, allocated(display, fills[i], 256));
            XFillRectangle(display, window, gc, 16 * i, 0, 16, 10);
        }
        XFreeGC(display, gc);

        const std::string path = makeScratchDir("graytop-shot") + "/depth.png";
        ASSERT_TRUE(capture_window(display, window, 0, 0, path, error)) << error;
        Picture png;
        ASSERT_TRUE(decodePng(path, png, error)) << error;
        ASSERT_EQ(png.width, 128u);
        // The masks mean nothing for PseudoColor, and a mask of 0 would give a tolerance of 255,
        // which accepts any colour; exact therefore decides first.
        const int tolerance[3] = {screen.exact ? 0 : channel_tolerance(visual->red_mask),
                                  screen.exact ? 0 : channel_tolerance(visual->green_mask),
                                  screen.exact ? 0 : channel_tolerance(visual->blue_mask)};
        // Compares channel by channel, with shifts 16, 8 and 0 for red, green and blue, each
        // against its own tolerance.
        auto expect_near = [&](int x, int y, std::uint32_t want) {
            const std::uint32_t got = png.at(x, y);
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const int g = int(got >> shift & 0xFF), w = int(want >> shift & 0xFF);
                EXPECT_LE(std::abs(g - w), tolerance[c])
                    << "at " << x << "," << y << ": got #" << std::hex << got << ", drawn #"
                    << want;
            }
        };
        // Samples the middle of each column, for example x = 56 for i = 3, away from the borders
        // between fills.
        for (int i = 0; i < 8; ++i) expect_near(16 * i + 8, 5, fills[i]);
        expect_near(0, 19, background);
        expect_near(127, 15, background);
        // Closed while the server still runs: XCloseDisplay talks to it, and a lost connection
        // makes Xlib exit the process.
        XCloseDisplay(display);
        stopXServer(server);
    }
}

TEST(XErrorHandler, WaitForEventsTimesOutOrReportsQueuedEvents) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    const double start = monotonicSeconds();
    // This connection has selected no events yet, so nothing can cut the wait short.
    EXPECT_FALSE(wait_for_x_events(display, 150));
    // 10 ms less than the 150 asked for, as slack for timer rounding.
    EXPECT_GE(monotonicSeconds() - start, 0.14);

    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);  // flushed by the wait itself
    EXPECT_TRUE(wait_for_x_events(display, 5000));
    XEvent event;
    // Cannot block after a true result. The window selects only its own structure events, so the
    // first one is the MapNotify.
    XNextEvent(display, &event);
    EXPECT_EQ(event.type, MapNotify);
    XCloseDisplay(display);
}

// ---- The real program's file ----

// The names in a folder, sorted, one per line.
std::string names_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += name + "\n";
    return out;
}

// A link another user planted where the picture goes, in a sticky
// world-writable folder as /tmp is, never decides which file is replaced:
// refused with status 1 and nothing written anywhere, whether it is the
// path or a later link of its chain. Root's own link is still followed.
TEST(ScreenshotRun, LinkOfAnotherOwnerIsRefusedAndNothingIsWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own links as uid 65534";
    const std::string dir = makeScratchDir("graytop-shot");
    const std::string sticky = dir + "/sticky", own = dir + "/own", victim = own + "/victim";
    ASSERT_TRUE(makeStickyFolder(sticky));
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    writeFile(victim, "precious\n");
    writeFile(own + "/old.png", "old\n");
    ASSERT_TRUE(makeLinkOwnedBy(victim, sticky + "/shot.png", 65534));
    ASSERT_EQ(symlink("shot.png", (sticky + "/chain.png").c_str()), 0);
    ASSERT_EQ(symlink((own + "/old.png").c_str(), (sticky + "/mine.png").c_str()), 0);
    const std::string refused = ": a symbolic link owned by another user\n";
    for (const char* name : {"shot.png", "chain.png"}) {
        SCOPED_TRACE(name);
        const std::string path = sticky + "/" + name;
        const ChildResult run =
            runChild(graytopArgv({"--screenshot", path}), displayEnvironment(), 20);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "error: cannot write screenshot " + path + refused);
        EXPECT_TRUE(readFile(victim) == "precious\n") << "the victim was replaced";
        EXPECT_EQ(names_in(sticky), "chain.png\nmine.png\nshot.png\n");
        EXPECT_EQ(names_in(own), "old.png\nvictim\n");
    }
    const ChildResult run =
        runChild(graytopArgv({"--screenshot", sticky + "/mine.png"}), displayEnvironment(), 20);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture;
    std::string error;
    ASSERT_TRUE(decodePng(own + "/old.png", picture, error)) << error;
    EXPECT_EQ(picture.width, 960u);
    struct stat st {};
    ASSERT_EQ(lstat((sticky + "/mine.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
}

// A picture that cannot be written says why, and leaves none of the folders
// made for it: a full file system, and a read-only one.
TEST(ScreenshotRun, WriteFailureSaysWhyAndRemovesTheFoldersItMade) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    const std::string dir = makeScratchDir("graytop-shot");
    const std::string full = dir + "/full", ro = dir + "/ro";
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    writeFile(full + "/filler", std::string(60 * 1024, 'x'));  // a picture needs far more
    const bool read_only =
        mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {full + "/new/deeper/shot.png", "No space left on device"},
        {ro + "/new/shot.png", "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (!read_only && c.path.rfind(ro, 0) == 0) continue;
        const ChildResult run =
            runChild(graytopArgv({"--screenshot", c.path}), displayEnvironment(), 20);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "error: cannot write screenshot " + c.path + ": " + c.reason + "\n");
    }
    const std::string left_in_full = names_in(full);
    umount(full.c_str());
    if (read_only) umount(ro.c_str());
    EXPECT_EQ(left_in_full, "filler\n") << "the folders made for the picture are gone";
    EXPECT_TRUE(read_only) << "no read-only bind mount here";
}

}  // namespace
