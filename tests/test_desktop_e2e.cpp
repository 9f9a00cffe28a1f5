// The real graytop executable on the binary's private X server as a desktop
// user meets it: under a real window manager (openbox) that resizes the
// window as it opens, against the same window opened without one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/layout.h"
#include "expected_texts.h"
#include "support/canvas.h"
#include "support/child.h"
#include "support/console_text.h"
#include "support/openbox.h"
#include "support/sleepers.h"
#include "support/xserver.h"

namespace {

constexpr const char* exampleDone = "example: ok (5 mock processes)\n";

class DesktopE2E : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        // A window looked at as it goes (graytop's, the manager's frames) is
        // no failure of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (graytop.pid > 0) closeGraytop();
        stopOpenbox(openbox);
        if (display != nullptr) XCloseDisplay(display);
    }

    void startWindowManager() {
        std::string error;
        ASSERT_TRUE(startOpenbox(display, openbox, error)) << error;
    }

    // Starts graytop and waits until its window is viewable and shows its
    // first table.
    void startGraytop(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = {"TZ=UTC"};
        all.insert(all.end(), env.begin(), env.end());
        ASSERT_TRUE(startChild(graytopArgv(args), displayEnvironment(all), graytop));
        ASSERT_TRUE(waitUntil(
            [&] {
                window = findClientWindow(display, graytop.pid);
                XWindowAttributes a{};
                return window != 0 && XGetWindowAttributes(display, window, &a) != 0 &&
                       a.map_state == IsViewable;
            },
            10.0))
            << readFile(graytop.errPath);
        ASSERT_TRUE(waitUntil([&] {
            return readFile(graytop.outPath).find(tableHeader) != std::string::npos;
        })) << readFile(graytop.errPath);
    }

    // The window manager's close, and the end of the run.
    void closeGraytop() {
        sendWindowManagerClose(display, window);
        const ChildResult result = waitChild(graytop, 10.0);
        EXPECT_EQ(result.status, 0) << result.err;
    }

    void size(int& width, int& height) {
        XWindowAttributes a{};
        XGetWindowAttributes(display, window, &a);
        width = a.width;
        height = a.height;
    }

    // Waits until the manager has taken the window (its WM_STATE) and has
    // stopped changing its size.
    void awaitManaged() {
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        ASSERT_TRUE(waitUntil(
            [&] {
                int n = 0;
                Atom* atoms = XListProperties(display, window, &n);
                bool has = false;
                for (int i = 0; i < n; ++i) has = has || atoms[i] == wmState;
                if (atoms != nullptr) XFree(atoms);
                return has;
            },
            10.0));
        int width = 0, height = 0, lastWidth = -1, lastHeight = -1;
        for (int stable = 0, tries = 0; stable < 5 && tries < 100; ++tries) {
            usleep(100000);
            size(width, height);
            stable = width == lastWidth && height == lastHeight ? stable + 1 : 0;
            lastWidth = width;
            lastHeight = height;
        }
    }

    // A click in the middle of "Show example data", which shows the same
    // five rows in every run; then the window once it has stopped changing.
    Grab exampleData(double scale) {
        int width = 0, height = 0;
        size(width, height);
        const LayoutBox b = main_layout(width, height, scale).example;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), b.x + b.width / 2,
                              b.y + b.height / 2, &x, &y, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        EXPECT_TRUE(waitUntil(
            [&] { return readFile(graytop.outPath).find(exampleDone) != std::string::npos; }));
        Grab last = grabPixels(display, window, 0, 0, width, height);
        for (int tries = 0; tries < 50; ++tries) {
            usleep(100000);
            Grab now = grabPixels(display, window, 0, 0, width, height);
            if (now.ok() && now == last) return now;
            last = std::move(now);
        }
        return last;
    }

    // xdotool with its arguments, at the keyboard of the test server; it
    // reads its text in a UTF-8 locale.
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/bin/env", "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ChildResult done = runChild(argv, displayEnvironment({"LANG=C.UTF-8"}), 20.0);
        ASSERT_EQ(done.status, 0) << done.err;
    }
    // The pointer over the window: without a manager the keys go where it is.
    void pointAt(int x, int y) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry,
                              &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, CurrentTime);
        XSync(display, False);
    }
    std::string out() { return readFile(graytop.outPath); }
    // Waits until the output holds what `times` times.
    bool awaitOutput(const std::string& what, size_t times) {
        return waitUntil([&] { return occurrences(out(), what) >= times; }, 10.0);
    }
    static size_t occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    Display* display = nullptr;
    Child openbox;
    Child graytop;
    Window window = 0;
};

struct ManagedCase {
    const char* name;
    std::vector<std::string> args;
    double scale;
};

void PrintTo(const ManagedCase& c, std::ostream* os) { *os << c.name; }

class ManagedWindow : public DesktopE2E, public testing::WithParamInterface<ManagedCase> {};

}  // namespace

// The window manager gives the window another size as it opens (the full
// screen, or what fits with its frame); the window then shows what one
// opened at that size without a manager shows.
TEST_P(ManagedWindow, ShowsTheFrameOfAWindowOpenedAtItsSize) {
    const ManagedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    ASSERT_NO_FATAL_FAILURE(startGraytop(c.args));
    ASSERT_NO_FATAL_FAILURE(awaitManaged());
    int width = 0, height = 0;
    size(width, height);
    const Grab managed = exampleData(c.scale);
    ASSERT_TRUE(managed.ok());
    closeGraytop();
    stopOpenbox(openbox);

    std::vector<std::string> args;
    for (const std::string& a : c.args)
        if (a != "--fullscreen") args.push_back(a);
    args.insert(args.end(), {"--geometry", std::to_string(width) + "x" + std::to_string(height)});
    ASSERT_NO_FATAL_FAILURE(startGraytop(args));
    // Wholly on the screen, its border just outside, for XGetImage.
    XMoveWindow(display, window, -1, -1);
    XSync(display, False);
    const Grab opened = exampleData(c.scale);
    EXPECT_TRUE(opened == managed)
        << c.name << " at " << width << "x" << height << ": " << pictureDifference(managed, opened);
}

const ManagedCase managedCases[] = {
    {"FullScreen", {"--fullscreen"}, 1.0},
    {"FullScreenImmediate", {"--fullscreen", "--render-mode", "immediate"}, 1.0},
    // 1440x1020 asked for on a 1280x1024 screen: the manager fits it with its frame.
    {"Scale1_5", {"--scale", "1.5"}, 1.5},
};

std::string caseName(const testing::TestParamInfo<ManagedCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(UnderOpenbox, ManagedWindow, testing::ValuesIn(managedCases), caseName);

namespace {

struct TypingCase {
    const char* name;
    std::vector<std::string> env;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

// The letters on keys of their own, as a keymap that has them puts them:
// xdotool then types them there rather than on a key it gives each for the
// moment, which a window busy with the key before may read only after the
// key was given the next letter. Put back as they were at the end.
class Typing : public DesktopE2E, public testing::WithParamInterface<TypingCase> {
protected:
    void SetUp() override {
        DesktopE2E::SetUp();
        int least = 0, most = 0;
        XDisplayKeycodes(display, &least, &most);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(display, KeyCode(least), most - least + 1, &per);
        ASSERT_NE(map, nullptr);
        const KeySym letters[] = {XK_udiaeresis, XK_eacute, XK_Greek_OMEGA, 0x10003a9};
        size_t next = 0;
        for (int code = most; code >= least && next < std::size(letters); --code) {
            const KeySym* syms = map + size_t(code - least) * size_t(per);
            if (std::any_of(syms, syms + per, [](KeySym k) { return k != NoSymbol; })) continue;
            KeySym both[2] = {letters[next], letters[next]};
            XChangeKeyboardMapping(display, code, 2, both, 1);
            bound.push_back(code);
            ++next;
        }
        XFree(map);
        ASSERT_EQ(next, std::size(letters)) << "keys free for the letters";
        XSync(display, False);
    }
    void TearDown() override {
        KeySym none[2] = {NoSymbol, NoSymbol};
        for (int code : bound) XChangeKeyboardMapping(display, code, 2, none, 1);
        XSync(display, False);
        DesktopE2E::TearDown();
    }
    std::vector<int> bound;
};

}  // namespace

// Letters beyond ASCII typed by xdotool: "Filter:" takes them all and the
// list keeps the one process named with them; "Top:" keeps the digits alone.
TEST_P(Typing, LettersBeyondAsciiReachTheEntries) {
    const std::string letters = "\xc3\xbc\xc3\xa9\xce\xa9";
    const NamedChild named(("typed-" + letters).c_str());
    ASSERT_GT(named.pid, 0);
    ASSERT_NO_FATAL_FAILURE(startGraytop({}, GetParam().env));
    pointAt(700, 640);
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+f"}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"type", "--delay", "50", letters}));
    // F5: a live snapshot of what the filter holds, printed.
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "F5"}));
    ASSERT_TRUE(awaitOutput(tableHeader, 2)) << out();
    // The child, and no process but those whose name or command line holds
    // the letters (the children of the tests run beside this one, and an
    // xdotool typing them); one that ended since is passed over.
    const std::vector<int> pids = lastTablePids(out());
    EXPECT_NE(std::find(pids.begin(), pids.end(), named.pid), pids.end()) << out();
    for (int pid : pids) {
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string comm = readFile(proc + "/comm");
        const std::string cmdline = readFile(proc + "/cmdline");
        // Ended by now (gone, or a zombie, whose command line is empty) is
        // passed over too.
        const std::string stat = readFile(proc + "/stat");
        const size_t paren = stat.rfind(") ");
        const bool gone = access(proc.c_str(), F_OK) != 0 ||
                          (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
        EXPECT_TRUE(gone || comm.find(letters) != std::string::npos ||
                    cmdline.find(letters) != std::string::npos)
            << pid << " " << comm;
    }

    // Escape empties and hides the filter; Tab selects all of "Top:".
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "Escape", "Tab"}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"type", "--delay", "50",
                                     "\xc3\xbc"
                                     "3\xc3\xa9\xce\xa9"}));
    const size_t mark = out().size();
    // To "Show example data", whose table has as many rows as "Top:" says.
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "Tab", "Tab", "Return"}));
    ASSERT_TRUE(awaitOutput(exampleDone, 1)) << out();
    std::string three = tableHeader;
    for (int i = 0; i < 3; ++i) three += exampleRows[i];
    EXPECT_EQ(out().substr(mark), three + exampleDone);
}

const TypingCase typingCases[] = {
    {"InputMethod", {}},
    {"InputMethodInAUtf8Locale", {"LANG=C.UTF-8"}},
    // No input method of that name: the keysyms' own characters.
    {"NoInputMethod", {"XMODIFIERS=@im=graytop-tests-none"}},
};

std::string typingName(const testing::TestParamInfo<TypingCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(WithAndWithout, Typing, testing::ValuesIn(typingCases), typingName);

namespace {

// The viewable window titled title, below any frame a manager put around
// it; 0 when there is none.
Window findTitledWindow(Display* display, Window parent, const std::string& title) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr && title == name &&
            XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable)
            found = children[i];
        if (name != nullptr) XFree(name);
        if (found == 0) found = findTitledWindow(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

class DetailsKeys : public DesktopE2E, public testing::WithParamInterface<bool> {};

}  // namespace

// In the details window F5 takes a live snapshot and Ctrl+Q ends the run,
// as in the main window: status 0 and the log's shutdown row; with a window
// manager and without.
TEST_P(DetailsKeys, F5AndCtrlQDoWhatTheyDoInTheMainWindow) {
    if (GetParam()) {
        ASSERT_NO_FATAL_FAILURE(startWindowManager());
    }
    const std::string log = makeScratchDir("graytop-e2e") + "/run.csv";
    ASSERT_NO_FATAL_FAILURE(startGraytop({"--logging", log}));
    if (GetParam()) {
        ASSERT_NO_FATAL_FAILURE(awaitManaged());
    }
    pointAt(700, 640);
    // Return on the list at start: the details of its first row, pid 1.
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "Return"}));
    Window details = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            details =
                findTitledWindow(display, DefaultRootWindow(display), "graytop - process 1");
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            return details != 0 && focus == details;
        },
        10.0))
        << "the details window has the keys";
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "F5"}));
    EXPECT_TRUE(awaitOutput(tableHeader, 2)) << out();
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+q"}));
    const ChildResult r = waitChild(graytop, 10.0);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(occurrences(r.out, tableHeader), 2u) << r.out;
    EXPECT_TRUE(readFile(log).ends_with(",graytop,shutdown,,\n")) << readFile(log);
}

std::string managerName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "UnderOpenbox" : "WithoutAManager";
}

INSTANTIATE_TEST_SUITE_P(DetailsWindow, DetailsKeys, testing::Values(false, true), managerName);
