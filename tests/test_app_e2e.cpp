// The real graytop executable on the binary's private X server, driven with
// real input through XTEST and watched through its standard output, its
// window's properties and the window's pixels.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <deque>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_icon.h"
#include "expected_texts.h"
#include "support/canvas.h"
#include "support/child.h"
#include "support/console_text.h"
#include "support/sleepers.h"
#include "support/xserver.h"

namespace {

constexpr const char* exampleLine = "example: ok (5 mock processes)\n";

std::string exampleOutput(int rows) {
    std::string text = tableHeader;
    for (int i = 0; i < rows; ++i) text += exampleRows[i];
    return text + exampleLine;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The processes in /proc now, each with whether its stat flags (field 9)
// mark it a kernel thread. Read here independently of the app's parser.
std::map<int, bool> procProcesses() {
    std::map<int, bool> processes;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return processes;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile("/proc/" + name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid, pgrp, session, tty, tpgid;
        unsigned flags = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d %d %d %u", &state, &ppid, &pgrp,
                        &session, &tty, &tpgid, &flags) != 7)
            continue;
        processes[std::stoi(name)] = (flags & 0x00200000u) != 0;
    }
    closedir(dir);
    return processes;
}

// One property of a window as the server holds it.
struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;                 // format 8
    std::vector<unsigned long> items;  // format 32
};

Property readProperty(Display* display, Window window, const char* name) {
    Property p;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return p;
    p.type = type;
    p.format = format;
    if (format == 8) p.bytes.assign(reinterpret_cast<char*>(data), count);
    if (format == 32) {
        // Xlib widens each item to a signed long: keep the 32 bits the server holds.
        const long* items = reinterpret_cast<long*>(data);
        for (unsigned long i = 0; i < count; ++i) p.items.push_back(items[i] & 0xffffffffUL);
    }
    if (data != nullptr) XFree(data);
    return p;
}

class AppE2E : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }
    void TearDown() override {
        if (child.pid > 0 && !ended) waitChild(child, 0.1);
        if (display != nullptr) XCloseDisplay(display);
    }

    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env = {"TZ=UTC"};
        env.insert(env.end(), extra.begin(), extra.end());
        return displayEnvironment(env);
    }

    // Starts graytop and waits for its window's MapNotify and its first table.
    void start(const std::vector<std::string>& args = {},
               const std::vector<std::string>& env = {}) {
        // What the root saw before, such as the maps of the test's own cover
        // windows, is not the new window.
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
        }
        ASSERT_TRUE(startChild(graytopArgv(args), environment(env), child));
        const bool mapped = waitUntil([&] {
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify && e.xmap.event == root) window = e.xmap.window;
            }
            return window != 0;
        });
        ASSERT_TRUE(mapped) << readFile(child.errPath);
        if (child.pipedStdout) return;  // the test reads the tables when it likes
        ASSERT_TRUE(waitForOutput(tableHeader, 1)) << readFile(child.errPath);
    }
    bool waitForOutput(const std::string& what, size_t times) {
        return waitUntil([&] { return occurrences(out(), what) >= times; });
    }
    std::string out() { return readFile(child.outPath); }

    // Pointer and keys, at window coordinates.
    void moveTo(int x, int y) {
        int rx = 0, ry = 0;
        Window ignored;
        XTranslateCoordinates(display, window, root, x, y, &rx, &ry, &ignored);
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, CurrentTime);
        XSync(display, False);
    }
    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime);
        XSync(display, False);
    }
    void click(int x, int y) {
        moveTo(x, y);
        button(1, true);
        button(1, false);
    }
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }

    ChildResult sendClientMessage(const char* atom) {
        return runChild({std::string(GRAYTOP_TEST_HELPER_DIR) + "/send_client_message",
                         std::to_string(window), atom},
                        environment(), 10.0);
    }
    ChildResult closeAndWait() {
        EXPECT_EQ(sendClientMessage("WM_DELETE_WINDOW").status, 0);
        ended = true;
        return waitChild(child, 10.0);
    }

    unsigned long pixelAt(int x, int y) { return ::pixelAt(display, window, x, y); }
    int pixelsOtherThan(int x, int y, int w, int h, unsigned long colour) {
        return ::pixelsOtherThan(display, window, x, y, w, h, colour);
    }

    // Covers a rectangle of graytop's window with a window of our own and takes
    // it away again (the server paints the rectangle white), then waits until
    // graytop has painted something there again. Whatever graytop paints
    // after that answers an event it took after the ones sent before.
    void exposeAndAwaitRepair(int x, int y, int w, int h) {
        int rx = 0, ry = 0;
        Window ignored;
        XTranslateCoordinates(display, window, root, x, y, &rx, &ry, &ignored);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        Window cover =
            XCreateWindow(display, root, rx, ry, unsigned(w), unsigned(h), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        XDestroyWindow(display, cover);
        XSync(display, False);
        ASSERT_TRUE(waitUntil([&] { return pixelsOtherThan(x, y, w, h, 0xffffff) > 0; }))
            << "no repair at " << x << "," << y << " of the window at " << rx - x << "," << ry - y
            << "; white now: " << pixelsOtherThan(x, y, w, h, 0xffffff);
    }

    // What the window tells a window manager, read back from the server.
    void expectIdentity(int x, int y, int width, int height, bool userPlaced, bool fullscreen) {
        XClassHint hint{};
        ASSERT_NE(XGetClassHint(display, window, &hint), 0);
        EXPECT_STREQ(hint.res_name, "graytop");
        EXPECT_STREQ(hint.res_class, "Graytop");
        XFree(hint.res_name);
        XFree(hint.res_class);

        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
            const Property p = readProperty(display, window, name);
            EXPECT_EQ(p.type, utf8) << name;
            EXPECT_EQ(p.bytes, "graytop - marrowsuite") << name;
        }

        char host[256] = {};
        gethostname(host, sizeof host - 1);
        const Property machine = readProperty(display, window, "WM_CLIENT_MACHINE");
        EXPECT_EQ(machine.type, XA_STRING);
        EXPECT_EQ(machine.bytes, host);
        const Property pid = readProperty(display, window, "_NET_WM_PID");
        EXPECT_EQ(pid.type, XA_CARDINAL);
        EXPECT_EQ(pid.items, std::vector<unsigned long>{static_cast<unsigned long>(child.pid)});

        // Width, height and the pixels of each image in turn: 16, 32, 48.
        const Property icon = readProperty(display, window, "_NET_WM_ICON");
        EXPECT_EQ(icon.type, XA_CARDINAL);
        const unsigned long sides[] = {16, 32, 48};
        size_t at = 0;
        for (size_t i = 0; i < 3; ++i) {
            const unsigned long side = sides[i];
            ASSERT_LE(at + 2, icon.items.size()) << "icon " << i;
            EXPECT_EQ(icon.items[at], side);
            EXPECT_EQ(icon.items[at + 1], side);
            at += 2;
            ASSERT_LE(at + side * side, icon.items.size()) << "icon " << i;
            // The tile's rounded corner is clear, its middle opaque.
            EXPECT_EQ(icon.items[at] >> 24, 0u) << "icon " << i;
            EXPECT_EQ(icon.items[at + side * side / 2 + side / 2] >> 24, 0xffu) << "icon " << i;
            for (size_t k = 0; k < side; ++k)
                ASSERT_EQ(icon.items[at + k], app_icons[i].argb[k])
                    << "icon " << i << " pixel " << k;
            at += side * side;
        }
        EXPECT_EQ(at, icon.items.size());

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(XGetWMNormalHints(display, window, &hints, &supplied), 0);
        EXPECT_TRUE(hints.flags & PMinSize);
        // The smallest size that cuts off no control (the filter entry's
        // least width, the summary line under a list of one row).
        EXPECT_EQ(hints.min_width, 635);
        EXPECT_EQ(hints.min_height, 210);
        const long user = USPosition | USSize, program = PPosition | PSize;
        EXPECT_EQ(hints.flags & (user | program), userPlaced ? user : program);
        EXPECT_EQ(hints.x, x);
        EXPECT_EQ(hints.y, y);
        EXPECT_EQ(hints.width, width);
        EXPECT_EQ(hints.height, height);

        // The input hint: a window manager gives the window the keys.
        XWMHints* wm = XGetWMHints(display, window);
        ASSERT_NE(wm, nullptr);
        EXPECT_EQ(wm->flags & (InputHint | StateHint), InputHint | StateHint);
        EXPECT_EQ(wm->input, True);
        EXPECT_EQ(wm->initial_state, NormalState);
        XFree(wm);
        const Property protocols = readProperty(display, window, "WM_PROTOCOLS");
        EXPECT_EQ(protocols.type, XA_ATOM);
        EXPECT_EQ(protocols.items,
                  (std::vector<unsigned long>{XInternAtom(display, "WM_DELETE_WINDOW", False),
                                              XInternAtom(display, "_NET_WM_PING", False)}));

        const Property state = readProperty(display, window, "_NET_WM_STATE");
        if (fullscreen) {
            EXPECT_EQ(state.type, XA_ATOM);
            EXPECT_EQ(state.items, std::vector<unsigned long>{
                                       XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)});
        } else {
            EXPECT_EQ(state.type, None);
        }
    }

    // Which pixels of a box are ink: in the window, and in a reference where
    // glyphs (bytes of the ISO 8859-1 font) are drawn with XDrawString at
    // (x, baseline), as a label of that text would draw them.
    std::vector<bool> inkInWindow(int x, int y, int w, int h, unsigned long ink) {
        std::vector<bool> mask;
        for (unsigned long p : pixelValues(display, window, x, y, w, h)) mask.push_back(p == ink);
        return mask;
    }
    std::vector<bool> inkOfText(const std::string& glyphs, int x, int baseline, int bx, int by,
                                int w, int h) {
        const int screen = DefaultScreen(display);
        Pixmap p =
            XCreatePixmap(display, root, 960, 680, unsigned(DefaultDepth(display, screen)));
        GC gc = XCreateGC(display, p, 0, nullptr);
        XSetForeground(display, gc, WhitePixel(display, screen));
        XFillRectangle(display, p, gc, 0, 0, 960, 680);
        XFontStruct* font = XLoadQueryFont(display, "-misc-fixed-medium-r-normal--13-*");
        EXPECT_NE(font, nullptr);
        if (font != nullptr) {
            XSetFont(display, gc, font->fid);
            XSetForeground(display, gc, BlackPixel(display, screen));
            XDrawString(display, p, gc, x, baseline, glyphs.data(), int(glyphs.size()));
        }
        std::vector<bool> mask;
        for (unsigned long px : pixelValues(display, p, bx, by, w, h)) mask.push_back(px == 0);
        if (font != nullptr) XFreeFont(display, font);
        XFreeGC(display, gc);
        XFreePixmap(display, p);
        return mask;
    }
    // The same for characters drawn in runs, each run in its own two-byte
    // font, one after the other from x.
    struct Run {
        const char* font;
        std::u32string text;
    };
    std::vector<bool> inkOfRuns(const std::vector<Run>& runs, int x, int baseline, int bx, int by,
                                int w, int h) {
        const int screen = DefaultScreen(display);
        Pixmap p =
            XCreatePixmap(display, root, 960, 680, unsigned(DefaultDepth(display, screen)));
        GC gc = XCreateGC(display, p, 0, nullptr);
        XSetForeground(display, gc, WhitePixel(display, screen));
        XFillRectangle(display, p, gc, 0, 0, 960, 680);
        XSetForeground(display, gc, BlackPixel(display, screen));
        for (const Run& run : runs) {
            XFontStruct* font = XLoadQueryFont(display, run.font);
            EXPECT_NE(font, nullptr) << run.font;
            if (font == nullptr) continue;
            std::vector<XChar2b> chars;
            for (char32_t c : run.text)
                chars.push_back({static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)});
            XSetFont(display, gc, font->fid);
            XDrawString16(display, p, gc, x, baseline, chars.data(), int(chars.size()));
            x += XTextWidth16(font, chars.data(), int(chars.size()));
            XFreeFont(display, font);
        }
        std::vector<bool> mask;
        for (unsigned long px : pixelValues(display, p, bx, by, w, h)) mask.push_back(px == 0);
        XFreeGC(display, gc);
        XFreePixmap(display, p);
        return mask;
    }
    bool cellShowsRuns(int k, int x, int w, const std::vector<Run>& runs) {
        const std::vector<bool> want = inkOfRuns(runs, x + 5, baseline(k), x, rowTopY(k), w, 18);
        return waitUntil([&] { return inkInWindow(x, rowTopY(k), w, 18, 0x141414) == want; },
                         5.0);
    }
    // Row k of the list (default layout): its top, and its cell text's baseline.
    static int rowTopY(int k) { return 92 + 18 * k; }
    int baseline(int k) {
        XFontStruct* font = XLoadQueryFont(display, "-misc-fixed-medium-r-normal--13-*");
        const int a = font != nullptr ? font->ascent - font->descent : 0;
        if (font != nullptr) XFreeFont(display, font);
        return rowTopY(k) + (18 + a) / 2;
    }
    // True once row k's cell at column x (width w) shows exactly text.
    bool cellShows(int k, int x, int w, const std::string& glyphs) {
        const std::vector<bool> want =
            inkOfText(glyphs, x + 5, baseline(k), x, rowTopY(k), w, 18);
        return waitUntil([&] { return inkInWindow(x, rowTopY(k), w, 18, 0x141414) == want; },
                         5.0);
    }

    Display* display = nullptr;
    Window root = 0;
    Window window = 0;
    Child child;
    bool ended = false;
};

// Places of the layout, in window coordinates.
constexpr int entryX = 105, entryY = 562;
constexpr int refreshX = 210, refreshY = 562;
constexpr int exampleX = 380, exampleY = 562;

}  // namespace

TEST_F(AppE2E, WindowTitleGeometryIdentityAndBackground) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int x, y, width, height;
        unsigned long background;  // at window (3, 675); ~0 = not looked at
        bool userPlaced;           // US flags in the normal hints, else P flags
        bool fullscreenState;
    } cases[] = {
        {"defaults", {}, {}, 20, 20, 960, 680, 0xffffff, false, false},
        {"geometry", {"--geometry", "800x600"}, {}, 20, 20, 800, 600, ~0ul, true, false},
        {"fullscreen", {"--fullscreen"}, {}, 0, 0, 1278, 1022, 0xffffff, true, true},
        {"theme option", {"--theme", "nord"}, {}, 20, 20, 960, 680, 0x2e3440, false, false},
        {"env", {}, {"VELLUMTK_THEME=github-dark"}, 20, 20, 960, 680, 0x0d1117, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window = 0;
        ended = false;
        start(c.args, c.env);
        if (HasFatalFailure()) return;

        char* name = nullptr;
        ASSERT_NE(XFetchName(display, window, &name), 0);
        EXPECT_STREQ(name, "graytop - marrowsuite");
        XFree(name);
        Window ignored;
        int x, y;
        unsigned width, height, border, depth;
        XGetGeometry(display, window, &ignored, &x, &y, &width, &height, &border, &depth);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(int(width), c.width);
        EXPECT_EQ(int(height), c.height);
        EXPECT_EQ(border, 1u);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        // Only graytop selects input on its window: keys, buttons, motion,
        // exposure, visibility and structure.
        EXPECT_EQ(attributes.all_event_masks, 229453);
        if (c.background != ~0ul) {
            EXPECT_EQ(pixelAt(3, 675), c.background);
        }
        expectIdentity(c.x, c.y, c.width, c.height, c.userPlaced, c.fullscreenState);

        ChildResult r = closeAndWait();
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// A window manager's ping comes back on the root window, as the window
// manager listens for it there; a ping is not a close.
TEST_F(AppE2E, PingIsSentBackToTheRoot) {
    start();
    if (HasFatalFailure()) return;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    for (long stamp : {1234L, 98765L}) {
        SCOPED_TRACE(stamp);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = long(window);
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        XEvent answer{};
        const bool answered = waitUntil(
            [&] {
                while (XPending(display) > 0) {
                    XNextEvent(display, &answer);
                    if (answer.type == ClientMessage) return true;
                }
                return false;
            },
            5.0);
        ASSERT_TRUE(answered);
        EXPECT_EQ(answer.xclient.window, root);
        EXPECT_EQ(answer.xclient.message_type, protocols);
        EXPECT_EQ(answer.xclient.format, 32);
        EXPECT_EQ(Atom(answer.xclient.data.l[0]), ping);
        EXPECT_EQ(answer.xclient.data.l[1], stamp);
        EXPECT_EQ(Window(answer.xclient.data.l[2]), window);
    }
    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0) << r.err;
}

// Destroyed from outside, the window ends graytop as the window manager's
// close does: status 0 and, with a log, its shutdown row.
TEST_F(AppE2E, WindowDestroyedFromOutsideEndsTheRun) {
    const std::string log = makeScratchDir("graytop-e2e") + "/run.csv";
    start({"--logging", log});
    if (HasFatalFailure()) return;
    const ChildResult close = runChild(
        {"/usr/bin/env", "xdotool", "windowclose", std::to_string(window)}, environment(), 10.0);
    ASSERT_EQ(close.status, 0) << close.err;
    ended = true;
    const ChildResult r = waitChild(child, 10.0);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string text = readFile(log);
    EXPECT_TRUE(text.ends_with(",graytop,shutdown,,\n")) << text;
}

TEST_F(AppE2E, ButtonsEntryAndDragDriveTheTables) {
    start();
    if (HasFatalFailure()) return;
    size_t mark = out().size();

    // "Show example data" with the default N = 10.
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 1));
    EXPECT_EQ(out().substr(mark), exampleOutput(5));

    // "10" -> "" -> "3" by keys, then the next action shows three rows.
    click(entryX, entryY);
    key(XK_End);
    key(XK_BackSpace);
    key(XK_BackSpace);
    key(XK_3);
    mark = out().size();
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 2));
    EXPECT_EQ(out().substr(mark), exampleOutput(3));

    // Select "3" by dragging from after it to the left of the entry; typing
    // replaces the selection.
    moveTo(130, entryY);
    button(1, true);
    moveTo(60, entryY);
    moveTo(40, 300);
    button(1, false);
    key(XK_2);
    mark = out().size();
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 3));
    EXPECT_EQ(out().substr(mark), exampleOutput(2));

    // "Refresh": a new live table of two rows.
    mark = out().size();
    click(refreshX, refreshY);
    ASSERT_TRUE(waitForOutput(tableHeader, 5));
    ASSERT_TRUE(waitUntil([&] { return occurrences(out().substr(mark), "\n") >= 3; }));
    const std::string live = out().substr(mark);
    EXPECT_EQ(live.rfind(tableHeader, 0), 0u) << live;
    EXPECT_EQ(occurrences(live, "\n"), 3u) << live;
    EXPECT_EQ(live.find("example"), std::string::npos);

    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// The layout follows the window: at each size the buttons answer where the
// rule puts them, the list's frame and COMMAND header end where it says, and
// after xdotool's resize and back the window is drawn as it was.
TEST_F(AppE2E, LayoutFollowsGeometryAndResize) {
    struct Size {
        int width, height;
    };
    // Where a size puts the "Top:" row and the list's right edge.
    auto rowY = [](const Size& s) { return 70 + std::max(s.height - 220, 42) + 15 + 17; };
    auto checkLayout = [&](const Size& s) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        size_t mark = out().size();
        const int y = rowY(s);
        ASSERT_LT(y, s.height);
        const size_t examples = occurrences(out(), exampleLine);
        click(std::min(exampleX, s.width - 20), y);
        ASSERT_TRUE(waitForOutput(exampleLine, examples + 1)) << out().substr(mark);
        EXPECT_EQ(out().substr(mark), exampleOutput(5));
        // The table is printed before its frame is drawn: the pixels below
        // are read once the frame is done.
        exposeAndAwaitRepair(20, y - 17, 50, 34);  // the "Top:" caption
        if (HasFatalFailure()) return;
        // The list's frame on its right edge, the header's raised box of
        // COMMAND up to the scroll bar's margin, and nothing right of them.
        // A window wider than the test screen is slid left until its right
        // edge shows (a move: graytop draws nothing for it, Expose is repaired).
        const int shift =
            std::max(0, s.width + 40 - DisplayWidth(display, DefaultScreen(display)));
        if (shift > 0) {
            XMoveWindow(display, window, 20 - shift, 20);
            XSync(display, False);
        }
        const int right = s.width - 20;
        const int listHeight = std::max(s.height - 220, 42);
        ASSERT_TRUE(waitUntil([&] {
            return pixelAt(right - 1, 70 + listHeight / 2) != 0xffffff;
        })) << "the list's right edge was never drawn";
        const unsigned long frame = pixelAt(shift > 0 ? right - 1 : 20, 70 + listHeight / 2);
        EXPECT_NE(frame, 0xffffffu);
        EXPECT_EQ(pixelAt(right - 1, 70 + listHeight / 2), frame);
        EXPECT_EQ(pixelAt(shift + 30, 70 + listHeight - 1), frame) << "the list's bottom edge";
        EXPECT_EQ(pixelsOtherThan(right, 70, 20, listHeight, 0xffffff), 0);
        if (s.width >= 540) {
            EXPECT_NE(pixelAt(right - 19, 80), pixelAt(right - 17, 80))
                << "COMMAND ends at the margin";
        }
        if (shift > 0) {
            XMoveWindow(display, window, 20, 20);
            XSync(display, False);
        }
        const size_t tables = occurrences(out(), tableHeader);
        click(refreshX, y);
        ASSERT_TRUE(waitForOutput(tableHeader, tables + 1));
    };
    for (const Size& s : {Size{400, 300}, Size{1600, 1000}}) {
        window = 0;
        ended = false;
        start({"--geometry", std::to_string(s.width) + "x" + std::to_string(s.height)});
        if (HasFatalFailure()) return;
        checkLayout(s);
        if (HasFatalFailure()) return;
        ChildResult r = closeAndWait();
        EXPECT_EQ(r.status, 0) << r.err;
    }

    window = 0;
    ended = false;
    start();
    if (HasFatalFailure()) return;
    // Both buttons pressed once, as checkLayout will press them: a pressed
    // button keeps its focus frame.
    click(refreshX, refreshY);
    ASSERT_TRUE(waitForOutput(tableHeader, 2));
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 1));
    moveTo(959, 679);
    // Two reads that agree can both fall in a frame that stalls half drawn;
    // once an exposure after the click is repaired, every frame before it is
    // done. (A repair drawn in full, not copied, is waited out by the reads.)
    exposeAndAwaitRepair(20, 545, 50, 34);  // the "Top:" caption
    if (HasFatalFailure()) return;
    std::vector<unsigned long> before;
    ASSERT_TRUE(waitUntil([&] {
        std::vector<unsigned long> now = pixelValues(display, window, 0, 0, 960, 680);
        const bool settled = !now.empty() && now == before;
        before = std::move(now);
        return settled;
    }));
    auto windowsize = [&](int w, int h) {
        ChildResult r = runChild({"/usr/bin/env", "xdotool", "windowsize", std::to_string(window),
                                  std::to_string(w), std::to_string(h)},
                                 environment(), 10.0);
        ASSERT_EQ(r.status, 0) << r.err;
    };
    windowsize(1600, 1000);
    if (HasFatalFailure()) return;
    checkLayout({1600, 1000});
    windowsize(960, 680);
    if (HasFatalFailure()) return;
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 3));
    moveTo(959, 679);
    EXPECT_TRUE(waitUntil([&] { return pixelValues(display, window, 0, 0, 960, 680) == before; }))
        << "at 960x680 again the window shows what it showed before the resize";
    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0) << r.err;
}

namespace {

// The pids of a console table, in its order.
std::vector<std::string> tablePids(const std::string& table) {
    std::vector<std::string> pids;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string pid;
        if (words >> pid && std::all_of(pid.begin(), pid.end(), ::isdigit)) pids.push_back(pid);
    }
    return pids;
}

}  // namespace

// "Top:" 100, then the wheel, a row, Page Down, End, Home and the scroll
// bar, each checked by which pid the list's first row draws; the last row is
// a process renamed "café", drawn with the Latin-1 glyph of U+00E9.
TEST_F(AppE2E, EveryRowIsReachableAndANameIsDrawnAsText) {
    start();
    if (HasFatalFailure()) return;
    // Children that only wait, so that the process table has rows enough to
    // scroll; the last one renamed.
    std::deque<NamedChild> sleepers;
    usleep(1100 * 1000);  // a second younger than the rest: the last row
    for (int i = 0; i < 50; ++i) sleepers.emplace_back(i == 49 ? "caf\xc3\xa9" : nullptr);

    click(entryX, entryY);
    key(XK_End);
    key(XK_BackSpace);
    key(XK_BackSpace);
    key(XK_1);
    key(XK_0);
    key(XK_0);
    const size_t mark = out().size();
    const size_t tables = occurrences(out(), tableHeader);
    click(refreshX, refreshY);
    ASSERT_TRUE(waitForOutput(tableHeader, tables + 1));
    ASSERT_TRUE(waitUntil([&] { return tablePids(out().substr(mark)).size() >= 50; }))
        << out().substr(mark);
    // The first rows so far; the table may still be being written.
    std::vector<std::string> pids = tablePids(out().substr(mark));
    auto firstShows = [&](int n) { return cellShows(0, 22, 90, pids[size_t(n)]); };
    ASSERT_TRUE(firstShows(0));

    moveTo(400, 300);
    button(5, true);
    button(5, false);
    ASSERT_TRUE(firstShows(3)) << "one wheel step is three rows";
    // The wheel was taken after the snapshot had written its whole table.
    pids = tablePids(out().substr(mark));
    const int rows = int(pids.size());
    ASSERT_GT(rows, 24);
    ASSERT_LE(rows, 100);
    const int last = rows - 24;  // the last full page's first row
    click(400, rowTopY(0) + 5);  // selects row 3, and the list takes the keys
    key(XK_Page_Down);           // row 27: the list scrolls by one
    EXPECT_TRUE(firstShows(4));
    key(XK_End);
    EXPECT_TRUE(firstShows(last));
    key(XK_Home);
    EXPECT_TRUE(firstShows(0));
    click(930, 515);  // the bottom of the scroll bar
    EXPECT_TRUE(firstShows(last));

    // Every process: the youngest of those renamed "café" is drawn with the
    // glyph of byte 0xE9 where its UTF-8 bytes would be "Ã©". Processes that
    // other programs start meanwhile may come after it, so the table of the
    // same snapshot says which row it is, and the keys go there from the top.
    click(entryX, entryY);
    key(XK_End);
    for (int i = 0; i < 3; ++i) key(XK_BackSpace);
    for (int i = 0; i < 5; ++i) key(XK_9);
    const size_t mark2 = out().size();
    const std::string youngest = std::to_string(sleepers.back().pid);
    click(refreshX, refreshY);
    int at = -1;
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<std::string> p = tablePids(out().substr(mark2));
        at = int(std::find(p.begin(), p.end(), youngest) - p.begin());
        return at < int(p.size());
    })) << out().substr(mark2);
    click(400, rowTopY(0) + 5);
    key(XK_Home);
    for (int i = 0; i < at / 24; ++i) key(XK_Page_Down);
    for (int i = 0; i < at % 24; ++i) key(XK_Down);
    const int shownAt = std::min(at, 23);  // Down keeps the selection on the last row in view
    EXPECT_TRUE(cellShows(shownAt, 442, 460, "caf\xe9"));
    EXPECT_FALSE(cellShows(shownAt, 442, 460, "caf\xc3\xa9"));

    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0) << r.err;
}

// Names beyond Latin-1 and with control bytes, as prctl gave them to
// children: each one's row is found through the table of the same snapshot
// and its COMMAND cell read back against the glyphs drawn by hand: Greek
// from the 13-pixel ISO 10646 font, CJK from the 13-pixel CJK font beside
// it, a control byte as "?".
TEST_F(AppE2E, NamesBeyondLatin1AndControlBytesDrawAsTheirCharacters) {
    start();
    if (HasFatalFailure()) return;
    constexpr const char* wide = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso10646-1";
    constexpr const char* cjk = "-misc-fixed-medium-r-normal-ja-13-*-*-*-c-120-iso10646-1";
    struct Name {
        std::string given;
        std::vector<Run> drawn;
    };
    const std::vector<Name> names = {
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", {{cjk, U"\u65e5\u672c\u8a9e"}}},
        {"\xce\xa9mega", {{wide, U"\u03a9mega"}}},
        {"esc\x1bname", {{wide, U"esc?name"}}},
        {"tab\tname", {{wide, U"tab?name"}}},
        // The kernel keeps 15 bytes: the sixth character is cut to its first byte.
        {"\xce\xa9\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac",
         {{wide, U"\u03a9"}, {cjk, U"\u65e5\u672c\u8a9e\u65e5"}, {wide, U"?"}}},
    };
    std::deque<NamedChild> sleepers;
    for (const Name& n : names) sleepers.emplace_back(n.given.c_str());

    click(entryX, entryY);
    key(XK_End);
    for (int i = 0; i < 3; ++i) key(XK_BackSpace);
    for (int i = 0; i < 5; ++i) key(XK_9);
    const size_t mark = out().size();
    click(refreshX, refreshY);
    std::vector<std::string> pids;
    ASSERT_TRUE(waitUntil([&] {
        pids = tablePids(out().substr(mark));
        return std::find(pids.begin(), pids.end(), std::to_string(sleepers.back().pid)) !=
               pids.end();
    })) << out().substr(mark);
    click(400, rowTopY(0) + 5);  // the list takes the keys
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(names[i].given));
        const int at = int(std::find(pids.begin(), pids.end(), std::to_string(sleepers[i].pid)) -
                           pids.begin());
        ASSERT_LT(at, int(pids.size()));
        key(XK_Home);
        for (int k = 0; k < at / 24; ++k) key(XK_Page_Down);
        for (int k = 0; k < at % 24; ++k) key(XK_Down);
        EXPECT_TRUE(cellShowsRuns(std::min(at, 23), 442, 460, names[i].drawn));
    }
    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0) << r.err;
}

// In solarized-light the theme's selection is its surface: the selected
// first row reads back in a colour that stands out from the rows below it,
// and its text stands out from that colour.
TEST_F(AppE2E, SolarizedLightSelectionShowsInThePixels) {
    start({"--theme", "solarized-light"});
    if (HasFatalFailure()) return;
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 1));
    // The button took the keys; a click on the first row gives them back to
    // the list, whose selected row then shows in its full colour.
    click(400, rowTopY(0) + 8);
    auto rgb = [](unsigned long p) {
        return std::array<int, 3>{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    };
    auto luminance = [&](unsigned long p) {
        double l = 0;
        const double weight[3] = {0.2126, 0.7152, 0.0722};
        const std::array<int, 3> c = rgb(p);
        for (int i = 0; i < 3; ++i) {
            const double v = c[size_t(i)] / 255.0;
            l += weight[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return l;
    };
    auto contrast = [&](unsigned long a, unsigned long b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    unsigned long row = 0, surface = 0, text = 0;
    // Sampled until the frame has drawn the row's text too: the row's fill
    // alone shows in the middle of a frame. Both rows come from one read, so
    // the colours compared are those of one moment, never of two frames.
    ASSERT_TRUE(waitUntil([&] {
        const Grab g = grabPixels(display, window, 22, rowTopY(0), 880, 18 + 17);
        if (!g.ok() || g.at(22, rowTopY(0)) == g.at(22, rowTopY(1))) return false;
        row = g.at(900, rowTopY(0) + 8);
        surface = g.at(900, rowTopY(1) + 8);
        // The text: the row's pixels farthest from the row colour.
        text = row;
        for (int y = rowTopY(0); y < rowTopY(0) + 17; ++y)
            for (int x = 22; x < 22 + 420; ++x)
                if (contrast(g.at(x, y), row) > contrast(text, row)) text = g.at(x, y);
        return contrast(text, row) >= 4.5;
    }));
    EXPECT_GE(contrast(row, surface), 1.25)
        << std::hex << "row " << row << ", surface " << surface;
    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppE2E, TopEntryTakesTwentyBytesAndRefusesTheTwentyFirst) {
    start();
    if (HasFatalFailure()) return;
    click(entryX, entryY);
    key(XK_End);
    key(XK_BackSpace);
    key(XK_BackSpace);
    for (int i = 0; i < 19; ++i) key(XK_0);
    key(XK_3);  // the twentieth byte: N = 3
    key(XK_7);  // the twenty-first: refused, or N would be 37 and show all five
    const size_t mark = out().size();
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 1));
    EXPECT_EQ(out().substr(mark), exampleOutput(3));
    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0);
}

TEST_F(AppE2E, OnlyTheDeleteAtomCloses) {
    start();
    if (HasFatalFailure()) return;
    EXPECT_EQ(sendClientMessage("WM_TAKE_FOCUS").status, 0);
    // Still running and still taking input after that message.
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 1));
    ChildResult r = closeAndWait();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
}

// While the window hangs partly off the screen, a frame's snapshot cannot
// copy it whole. Brought back, the window must show the new frame, not the
// stale parts of the old snapshot. The test's own cover window comes and goes
// while graytop draws the frame that follows; whatever the timing, the
// covered place must be painted again. Several rounds, as that timing varies.
TEST_F(AppE2E, SnapshotTakenPartlyOffScreenIsNotCopiedBack) {
    start();
    if (HasFatalFailure()) return;
    auto showExample = [&](KeySym digit, size_t count) {
        click(entryX, entryY);
        key(XK_End);
        key(XK_BackSpace);
        key(XK_BackSpace);
        key(digit);
        click(exampleX, exampleY);
        ASSERT_TRUE(waitForOutput(exampleLine, count));
        exposeAndAwaitRepair(20, 545, 50, 34);  // every frame of that click is done
    };
    for (size_t round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // Five rows, each with a grid line across the list.
        showExample(XK_5, 2 * round + 1);
        if (HasFatalFailure()) return;
        ASSERT_GT(pixelsOtherThan(480, 112, 450, 90, 0xffffff), 0) << "rows 2 to 5 are drawn";

        // Only window x 0..478 stays on the 1280-pixel screen; one row.
        XMoveWindow(display, window, 800, 20);
        XSync(display, False);
        showExample(XK_1, 2 * round + 2);
        if (HasFatalFailure()) return;
        EXPECT_EQ(out().substr(out().size() - exampleOutput(1).size()), exampleOutput(1));

        XMoveWindow(display, window, 20, 20);
        XSync(display, False);
        // graytop takes events in order: once it has repaired a second, later
        // exposure, it has answered the one of the move as well.
        exposeAndAwaitRepair(20, 545, 50, 34);  // the "Top:" caption
        if (HasFatalFailure()) return;
        EXPECT_EQ(pixelsOtherThan(480, 112, 450, 90, 0xffffff), 0)
            << "the rows the new frame no longer has are gone on the right";
        EXPECT_GT(pixelsOtherThan(440, 90, 40, 18, 0xffffff), 0) << "the one row is shown";
    }

    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0);
}

TEST_F(AppE2E, HideKernelThreadsListsEveryOtherProcess) {
    start({"--hide-kernel-threads"});
    if (HasFatalFailure()) return;
    // Every row into the table.
    click(entryX, entryY);
    key(XK_End);
    key(XK_BackSpace);
    key(XK_BackSpace);
    for (int i = 0; i < 6; ++i) key(XK_9);
    const std::map<int, bool> before = procProcesses();
    click(refreshX, refreshY);
    ASSERT_TRUE(waitForOutput(tableHeader, 2));
    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::map<int, bool> after = procProcesses();

    const std::vector<int> rows = lastTablePids(r.out);
    ASSERT_FALSE(rows.empty()) << r.out;
    std::map<int, int> seen;
    for (int pid : rows) ++seen[pid];
    size_t kernelThreads = 0;
    for (const auto& [pid, kernel] : before) {
        kernelThreads += kernel ? 1 : 0;
        const auto later = after.find(pid);
        if (later == after.end() || later->second != kernel) continue;  // came or went
        SCOPED_TRACE(pid);
        EXPECT_EQ(seen.count(pid), kernel ? 0u : 1u);
    }
    for (const auto& [pid, count] : seen) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(count, 1);
        const auto now = before.find(pid);
        if (now != before.end()) {
            EXPECT_FALSE(now->second);
        }
    }
    if (kernelThreads == 0) std::printf("note: /proc shows no kernel threads here\n");
}

// The AGE texts of the rows of the last console table in text.
std::vector<std::string> lastTableAges(const std::string& text) {
    std::vector<std::string> ages;
    const size_t header = text.rfind(tableHeader);
    if (header == std::string::npos) return ages;
    std::istringstream lines(text.substr(header + std::string(tableHeader).size()));
    // "%7d  %s  %-14s  %s": the AGE column starts at 30 and is 14 wide.
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 44) ages.push_back(line.substr(30, 14));
    return ages;
}

TEST_F(AppE2E, RefreshTakesLiveSnapshotsOnItsOwn) {
    start({"--refresh", "0.3"});
    if (HasFatalFailure()) return;
    // Tables come without a click, and never sooner than one per 0.3 s: the
    // wait for the next starts when a snapshot is done, so six tables printed
    // after `since` take at least five periods, however slow the machine is.
    const double since = monotonicSeconds();
    const size_t mark = out().size();
    ASSERT_TRUE(waitUntil([&] { return occurrences(out().substr(mark), tableHeader) >= 6; }));
    EXPECT_GE(monotonicSeconds() - since, 1.5) << "six automatic tables within five periods";

    // The ages in the window follow the printed ones: the AGE cells of the
    // first ten rows show exactly the texts of a printed table, and later
    // those of a table whose ages differ. A table is printed before its
    // frame is drawn, so the one printed last is waited for in the window; a
    // frame caught half drawn matches no table. Where the oldest processes
    // are days old their ages change once a minute.
    const int ageX = 302, ageWidth = 140;
    auto windowShows = [&](const std::vector<std::string>& ages) {
        for (size_t k = 0; k < ages.size() && k < 10; ++k) {
            const std::string text = ages[k].substr(0, ages[k].find_last_not_of(' ') + 1);
            if (inkInWindow(ageX, rowTopY(int(k)), ageWidth, 18, 0x141414) !=
                inkOfText(text, ageX + 5, baseline(int(k)), ageX, rowTopY(int(k)), ageWidth, 18))
                return false;
        }
        return !ages.empty();
    };
    std::vector<std::string> firstAges;
    ASSERT_TRUE(waitUntil([&] {
        firstAges = lastTableAges(out());
        return windowShows(firstAges);
    })) << "the window never showed the ages of the last table";
    std::vector<std::string> laterAges;
    EXPECT_TRUE(waitUntil(
        [&] {
            laterAges = lastTableAges(out());
            return laterAges != firstAges && windowShows(laterAges);
        },
        65.0))
        << "no later table with other ages was drawn";

    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(AppE2E, RefreshPausesWhileTheExampleDataAreShown) {
    start({"--refresh=0.3"});
    if (HasFatalFailure()) return;
    click(exampleX, exampleY);
    ASSERT_TRUE(waitForOutput(exampleLine, 1));
    size_t mark = out().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(out().substr(mark), "") << "no live table over the example data";

    // "Refresh" takes a live one and the automatic ones follow it again.
    mark = out().size();
    click(refreshX, refreshY);
    ASSERT_TRUE(waitUntil([&] { return occurrences(out().substr(mark), tableHeader) >= 3; }));
    EXPECT_EQ(out().substr(mark).find("example"), std::string::npos);

    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0);
}

// A reader that stops reading must not stop the window: with the pipe full
// for seconds, graytop still repaints what is uncovered, and the tables it
// queued meanwhile reach the reader whole once it reads again, at the end.
TEST_F(AppE2E, StalledReaderLeavesTheWindowAnswering) {
    child.pipedStdout = true;
    start({"--refresh", "0.1"});
    ASSERT_EQ(fcntl(child.stdoutReader, F_SETPIPE_SZ, 4096), 4096);  // full after four tables
    ASSERT_TRUE(waitUntil([&] {
        int held = 0;
        return ioctl(child.stdoutReader, FIONREAD, &held) == 0 && held > 3000;
    }));
    usleep(1000000);                        // a second's tables more than the pipe takes
    exposeAndAwaitRepair(20, 545, 50, 34);  // the "Top:" caption
    click(exampleX, exampleY);
    exposeAndAwaitRepair(20, 545, 50, 34);  // after the click was taken
    const std::string err = readFile(child.errPath);
    EXPECT_EQ(sendClientMessage("WM_DELETE_WINDOW").status, 0);
    const std::string text = readUntilEnd(child.stdoutReader);
    close(child.stdoutReader);
    ended = true;
    const ChildResult run = waitChild(child, 10.0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(err, "") << "far from full: nothing is dropped";
    std::string bad;
    // The pipe holds four tables; the rest waited in the queue.
    EXPECT_GE(countWholeTables(text, bad), 6) << bad;
    EXPECT_EQ(occurrences(text, exampleLine), 1u);
}

namespace {

// Which widgets of the default window (flat, no theme) show the keyboard
// focus in its pixels: the entry's frame in the accent, a frame 3 px inside a
// button, the list's selected row in its full colour rather than faded. A
// pixel that is neither look is named with a "?".
std::string focusShownIn(const Grab& g, int firstRowTop) {
    std::string names;
    auto look = [&](unsigned long pixel, unsigned long focused, unsigned long plain,
                    const char* name) {
        if (pixel == plain) return;
        if (!names.empty()) names += ",";
        names += name;
        if (pixel != focused) names += "?";
    };
    look(g.at(75, 562), 0x3c78c8, 0x3c3c3c, "entry");
    look(g.at(153, 562), 0x3c3c3c, 0xe1e1e1, "refresh");
    look(g.at(293, 562), 0x3c3c3c, 0xe1e1e1, "example");
    look(g.at(23, firstRowTop + 2), 0xb4cdf0, 0xdae6f8, "list");
    return names;
}

}  // namespace

// The keyboard alone drives the window. Each sequence, typed by xdotool
// into a fresh graytop, is checked by what graytop printed after it and by
// the focus frames its pixels show: one widget at a time, the list at start.
TEST_F(AppE2E, KeySequencesMoveOneFocusAndRunTheActions) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // xdotool key names
        int tables;                     // new console tables
        int rows;                       // rows of the last new live table; -1: none
        bool example;                   // the five example rows and their line, alone
        const char* focus;              // as the pixels show it afterwards
    } cases[] = {
        {"at start", {}, 0, -1, false, "list"},
        {"Tab", {"Tab"}, 0, -1, false, "entry"},
        {"Tab Tab", {"Tab", "Tab"}, 0, -1, false, "refresh"},
        {"Tab x3", {"Tab", "Tab", "Tab"}, 0, -1, false, "example"},
        {"Tab x4: round to the list", {"Tab", "Tab", "Tab", "Tab"}, 0, -1, false, "list"},
        {"Tab x5", {"Tab", "Tab", "Tab", "Tab", "Tab"}, 0, -1, false, "entry"},
        {"Shift+Tab", {"shift+Tab"}, 0, -1, false, "example"},
        {"Shift+Tab x2", {"shift+Tab", "shift+Tab"}, 0, -1, false, "refresh"},
        {"Shift+Tab x3", {"shift+Tab", "shift+Tab", "shift+Tab"}, 0, -1, false, "entry"},
        {"Shift+Tab x4: round to the list",
         {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"},
         0,
         -1,
         false,
         "list"},
        {"Tab then Shift+Tab", {"Tab", "Tab", "shift+Tab"}, 0, -1, false, "entry"},
        // Its details window, closed again: it covers the buttons' row.
        {"Return on the list", {"Return", "Escape"}, 0, -1, false, "list"},
        {"Return on Refresh", {"Tab", "Tab", "Return"}, 1, 10, false, "refresh"},
        {"space on Refresh", {"Tab", "Tab", "space"}, 1, 10, false, "refresh"},
        {"Return on Show example data", {"Tab", "Tab", "Tab", "Return"}, 1, -1, true, "example"},
        {"space on Show example data", {"shift+Tab", "space"}, 1, -1, true, "example"},
        {"Return in Top: with a new N", {"Tab", "3", "Return"}, 1, 3, false, "entry"},
        {"keypad Enter in Top:", {"Tab", "4", "KP_Enter"}, 1, 4, false, "entry"},
        {"F5", {"F5"}, 1, 10, false, "list"},
        {"Ctrl+R from a button", {"Tab", "Tab", "Tab", "ctrl+r"}, 1, 10, false, "example"},
        {"Ctrl+R in Top: leaves its text", {"Tab", "2", "ctrl+r"}, 1, 2, false, "entry"},
        {"Escape with nothing open", {"Escape"}, 0, -1, false, "list"},
        {"Escape on a button", {"Tab", "Tab", "Escape"}, 0, -1, false, "refresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window = 0;
        ended = false;
        start();
        if (HasFatalFailure()) return;
        const std::string before = out();
        const size_t tablesBefore = occurrences(before, tableHeader);
        // The keys go where the pointer is.
        moveTo(700, 640);
        if (!c.keys.empty()) {
            std::vector<std::string> argv = {"/usr/bin/env", "xdotool", "key", "--delay", "20"};
            argv.insert(argv.end(), c.keys.begin(), c.keys.end());
            const ChildResult typed = runChild(argv, environment(), 10.0);
            ASSERT_EQ(typed.status, 0) << typed.err;
        }
        if (c.tables > 0) {
            ASSERT_TRUE(waitForOutput(tableHeader, tablesBefore + size_t(c.tables)));
        }
        // Whatever graytop paints after this answers an event sent after the keys.
        exposeAndAwaitRepair(20, 545, 50, 34);
        if (HasFatalFailure()) return;
        const std::string added = out().substr(before.size());
        EXPECT_EQ(occurrences(added, tableHeader), size_t(c.tables)) << added;
        if (c.example) {
            EXPECT_EQ(added, exampleOutput(5));
        }
        EXPECT_EQ(occurrences(added, exampleLine), c.example ? 1u : 0u) << added;
        if (c.rows >= 0) {
            EXPECT_EQ(lastTablePids(added).size(), size_t(c.rows)) << added;
        }
        XSync(display, False);
        const Grab g = grabPixels(display, window, 0, 0, 960, 680);
        ASSERT_TRUE(g.ok());
        EXPECT_EQ(focusShownIn(g, rowTopY(0)), c.focus);
        ChildResult r = closeAndWait();
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// --top N is the first count, shown in "Top:" and used by every snapshot
// until it is changed there.
TEST_F(AppE2E, TopOptionSetsTheFirstCount) {
    start({"--top", "3"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return lastTablePids(out()).size() >= 3; }));
    EXPECT_EQ(lastTablePids(out()).size(), 3u) << out();
    const size_t tables = occurrences(out(), tableHeader);
    moveTo(700, 640);
    key(XK_F5);
    ASSERT_TRUE(waitForOutput(tableHeader, tables + 1));
    exposeAndAwaitRepair(20, 545, 50, 34);
    EXPECT_EQ(lastTablePids(out()).size(), 3u) << out();
    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0) << r.err;
}

// Ctrl+Q ends graytop as the window manager's close does: status 0, what
// was queued written, and the log's shutdown row; wherever the focus is.
TEST_F(AppE2E, CtrlQEndsTheRunAsTheCloseDoes) {
    for (const std::vector<std::string>& keys :
         {std::vector<std::string>{"ctrl+q"}, std::vector<std::string>{"Tab", "ctrl+q"}}) {
        SCOPED_TRACE(keys.size());
        const std::string log = makeScratchDir("graytop-e2e") + "/run.csv";
        window = 0;
        ended = false;
        start({"--logging", log});
        if (HasFatalFailure()) return;
        moveTo(700, 640);
        std::vector<std::string> argv = {"/usr/bin/env", "xdotool", "key", "--delay", "20"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        ASSERT_EQ(runChild(argv, environment(), 10.0).status, 0);
        ended = true;
        const ChildResult r = waitChild(child, 10.0);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(occurrences(r.out, tableHeader), 1u) << r.out;
        EXPECT_TRUE(readFile(log).ends_with(",graytop,shutdown,,\n")) << readFile(log);
    }
}

namespace {

// A client of the test's own that owns CLIPBOARD and PRIMARY with a text
// each and answers requests for them as UTF8_STRING or STRING, or, when
// told to be silent, takes them and never answers.
struct SelectionServer {
    Display* display = nullptr;
    Window window = 0;
    std::map<Atom, std::string> texts;
    bool silent = false;
    int requests = 0;
    std::vector<XSelectionRequestEvent> unanswered;  // while silent

    SelectionServer(Display* d) : display(d) {
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    }
    ~SelectionServer() { XDestroyWindow(display, window); }
    void own(Atom selection, const std::string& text) {
        texts[selection] = text;
        XSetSelectionOwner(display, selection, window, CurrentTime);
        XSync(display, False);
    }
    // Answers what has come; other events are dropped.
    void serve() {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type != SelectionRequest) continue;
            ++requests;
            if (silent)
                unanswered.push_back(e.xselectionrequest);
            else
                answer(e.xselectionrequest);
        }
    }
    void answer(const XSelectionRequestEvent& q) {
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        XEvent answer{};
        answer.xselection.type = SelectionNotify;
        answer.xselection.requestor = q.requestor;
        answer.xselection.selection = q.selection;
        answer.xselection.target = q.target;
        answer.xselection.time = q.time;
        answer.xselection.property = None;
        const auto text = texts.find(q.selection);
        if (text != texts.end() && (q.target == utf8 || q.target == XA_STRING)) {
            XChangeProperty(display, q.requestor, q.property, q.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text->second.data()),
                            int(text->second.size()));
            answer.xselection.property = q.property;
        }
        XSendEvent(display, q.requestor, False, NoEventMask, &answer);
        XFlush(display);
    }
};

}  // namespace

// "Top:" pastes from CLIPBOARD by Ctrl+V and Shift+Insert and from PRIMARY
// by the middle button, where it points; only digits go in, and the count
// pasted is the one the next snapshot shows.
TEST_F(AppE2E, TopPastesTheDigitsOfClipboardAndPrimary) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // after a click that empties "Top:"
        bool middleClick;               // then a press of button 2 on "Top:"
        const char* clipboard;
        const char* primary;
        int rows;  // of the table Return takes after it
    } cases[] = {
        {"Ctrl+V", {"ctrl+v"}, false, "x3y", "7", 3},
        {"Shift+Insert", {"shift+Insert"}, false, " 4\n", "7", 4},
        {"the middle button: PRIMARY", {}, true, "3", "2 rows", 2},
        {"nothing but digits: nothing", {"1", "ctrl+v"}, false, "abc", "7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window = 0;
        ended = false;
        start();
        if (HasFatalFailure()) return;
        SelectionServer owner(display);
        owner.own(XInternAtom(display, "CLIPBOARD", False), c.clipboard);
        owner.own(XA_PRIMARY, c.primary);
        // Select all of "Top:" and erase it.
        click(entryX, entryY);
        std::vector<std::string> argv = {"/usr/bin/env", "xdotool", "key",       "--delay",
                                         "20",           "End",     "BackSpace", "BackSpace"};
        argv.insert(argv.end(), c.keys.begin(), c.keys.end());
        ASSERT_EQ(runChild(argv, environment(), 10.0).status, 0);
        if (c.middleClick) {
            moveTo(entryX, entryY);
            button(2, true);
            button(2, false);
        }
        // Served until graytop has asked and painted what it got.
        const bool asked = waitUntil([&] {
            owner.serve();
            return owner.requests > 0;
        });
        EXPECT_TRUE(asked || std::string(c.what).find("nothing") != std::string::npos);
        for (int i = 0; i < 20; ++i) {
            owner.serve();
            usleep(10000);
        }
        const size_t tables = occurrences(out(), tableHeader);
        key(XK_Return);
        ASSERT_TRUE(waitUntil([&] {
            owner.serve();
            return occurrences(out(), tableHeader) > tables;
        }));
        ASSERT_TRUE(waitUntil([&] { return lastTablePids(out()).size() >= size_t(c.rows); }));
        EXPECT_EQ(lastTablePids(out()).size(), size_t(c.rows)) << out();
        ChildResult r = closeAndWait();
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// An owner that never answers holds up nothing: keys and snapshots go on
// while the paste waits, and after its deadline the paste is dropped.
TEST_F(AppE2E, APasteTheOwnerNeverAnswersHoldsNothingUp) {
    start();
    if (HasFatalFailure()) return;
    SelectionServer owner(display);
    owner.silent = true;
    owner.own(XInternAtom(display, "CLIPBOARD", False), "5");
    click(entryX, entryY);
    key(XK_End);
    key(XK_BackSpace);  // "1"
    moveTo(700, 640);
    ASSERT_EQ(runChild({"/usr/bin/env", "xdotool", "key", "ctrl+v"}, environment(), 10.0).status,
              0);
    ASSERT_TRUE(waitUntil([&] {
        owner.serve();
        return owner.requests > 0;
    }));
    // The loop takes F5 while the owner keeps silent.
    size_t tables = occurrences(out(), tableHeader);
    key(XK_F5);
    ASSERT_TRUE(waitForOutput(tableHeader, tables + 1));
    EXPECT_EQ(lastTablePids(out()).size(), 1u);
    // An answer after the 2 s deadline is dropped: "Top:" still reads 1.
    usleep(2500 * 1000);
    ASSERT_EQ(owner.unanswered.size(), 1u);
    owner.answer(owner.unanswered[0]);
    tables = occurrences(out(), tableHeader);
    key(XK_Return);
    ASSERT_TRUE(waitForOutput(tableHeader, tables + 1));
    ASSERT_TRUE(waitUntil([&] { return !lastTablePids(out()).empty(); }));
    EXPECT_EQ(lastTablePids(out()).size(), 1u) << out();
    ChildResult r = closeAndWait();
    EXPECT_EQ(r.status, 0) << r.err;
}
