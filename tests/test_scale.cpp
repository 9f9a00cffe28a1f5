// The scale: the factor a run takes (--scale over VELLUMTK_SCALE over the
// desktop's Xft.dpi), and the real graytop on a 192-dpi server drawing its
// window, font and boxes that many times larger; at 1, the picture of old.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/layout.h"
#include "support/canvas.h"
#include "support/child.h"
#include "support/files.h"
#include "support/xserver.h"
#include "support/xvfb.h"
#include "toolkit/settings.h"

namespace {

// One rule for --scale (parseScale), VELLUMTK_SCALE and Xft.dpi: a plain
// decimal number; a factor from 0.5 to 4.
TEST(Scale, AFactorIsAPlainDecimalFromHalfToFour) {
    struct Case {
        const char* text;
        bool plain;
        double value;
    } cases[] = {
        {"1", true, 1},     {"0.5", true, 0.5},    {"4", true, 4},       {"1.25", true, 1.25},
        {".5", true, 0.5},  {"2.", true, 2},       {"0.49", true, 0.49}, {"4.5", true, 4.5},
        {"192", true, 192}, {"", false, 0},        {".", false, 0},      {"1.2.3", false, 0},
        {"2x", false, 0},   {"192junk", false, 0}, {" 2 ", false, 0},    {" 2", false, 0},
        {"2 ", false, 0},   {"0x2", false, 0},     {"+2", false, 0},     {"-2", false, 0},
        {"2e0", false, 0},  {"nan", false, 0},     {"inf", false, 0},    {"2,5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -1;
        EXPECT_EQ(parsePlainDecimal(c.text, value), c.plain);
        EXPECT_EQ(value, c.plain ? c.value : -1);
        const bool factor = c.plain && c.value >= minScale && c.value <= maxScale;
        double scale = 0;
        EXPECT_EQ(parseScale(c.text, scale), factor);
        EXPECT_EQ(scale, factor ? c.value : 0);
        setenv("VELLUMTK_SCALE", c.text, 1);
        EXPECT_EQ(scaleFromEnvironment(), factor ? c.value : 0);
    }
    unsetenv("VELLUMTK_SCALE");
}

// Sets RESOURCE_MANAGER on the root of the shared server, as a desktop's
// xrdb does, and opens a connection that reads it.
Display* displayWithResources(const char* resources) {
    Display* setter = openTestDisplay();
    if (setter == nullptr) return nullptr;
    XChangeProperty(setter, DefaultRootWindow(setter), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources),
                    int(std::string(resources).size()));
    XSync(setter, False);
    XCloseDisplay(setter);
    return openTestDisplay();
}

TEST(Scale, CommandLineOverEnvironmentOverXftDpiOverOne) {
    struct Case {
        const char* resources;
        const char* environment;  // null: unset
        double commandLine;
        double want;
    } cases[] = {
        {"", nullptr, 0, 1},
        {"Xft.antialias:\t1\nXft.dpi:\t192\n", nullptr, 0, 2},
        {"Xft.dpi: 144\n", nullptr, 0, 1.5},
        {"Xft.dpi:\t120\nXft.dpi:\t192\n", nullptr, 0, 2},  // the last one holds
        {"Xft.dpi:\t9600\n", nullptr, 0, 4},                // kept within the range
        {"Xft.dpi:\tbig\n", nullptr, 0, 1},
        // Blanks between the name and the value are skipped; the value is a
        // plain decimal number.
        {"Xft.dpi:192\n", nullptr, 0, 2},
        {"Xft.dpi: \t 192\n", nullptr, 0, 2},
        {"Xft.dpi:\t192junk\n", nullptr, 0, 1},
        {"Xft.dpi:\t192 \n", nullptr, 0, 1},
        {"Xft.dpi:\t0xC0\n", nullptr, 0, 1},
        {"Xft.dpi:\t+192\n", nullptr, 0, 1},
        {"Xft.dpi:\t1.92e2\n", nullptr, 0, 1},
        {"Xft.dpi:\t192\n", "0x3", 0, 2},
        {"*dpi:\t192\n", nullptr, 0, 1},
        {"Xft.dpi:\t192\n", "1.5", 0, 1.5},
        {"Xft.dpi:\t192\n", "9", 0, 2},  // not a factor: ignored
        {"Xft.dpi:\t192\n", "1.5", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resources << "|" << (c.environment ? c.environment : "-"));
        if (c.environment != nullptr)
            setenv("VELLUMTK_SCALE", c.environment, 1);
        else
            unsetenv("VELLUMTK_SCALE");
        Display* d = displayWithResources(c.resources);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(chooseScale(c.commandLine, d), c.want);
        XCloseDisplay(d);
    }
    unsetenv("VELLUMTK_SCALE");
}

// ---- graytop on a 192-dpi server --------------------------------------------

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The bounding box of the pixels equal to ink (or, with other, of those
// that differ from it) in a w x h area at (x, y).
Box inkBox(Display* d, Drawable drawable, int x, int y, int w, int h, unsigned long ink,
           bool other = false) {
    const std::vector<unsigned long> pixels = pixelValues(d, drawable, x, y, w, h);
    Box b;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if ((pixels[size_t(j) * w + i] == ink) != other) {
                b.x0 = std::min(b.x0, i);
                b.y0 = std::min(b.y0, j);
                b.x1 = std::max(b.x1, i);
                b.y1 = std::max(b.y1, j);
            }
    return b;
}

// The ink box of text drawn by hand in the font called name.
Box inkOfText(Display* d, const char* name, const std::string& text) {
    const int screen = DefaultScreen(d);
    Pixmap p = XCreatePixmap(d, DefaultRootWindow(d), 800, 60, unsigned(DefaultDepth(d, screen)));
    GC gc = XCreateGC(d, p, 0, nullptr);
    XSetForeground(d, gc, WhitePixel(d, screen));
    XFillRectangle(d, p, gc, 0, 0, 800, 60);
    XFontStruct* font = XLoadQueryFont(d, name);
    EXPECT_NE(font, nullptr) << name;
    Box b;
    if (font != nullptr) {
        XSetFont(d, gc, font->fid);
        XSetForeground(d, gc, BlackPixel(d, screen));
        XDrawString(d, p, gc, 10, 40, text.data(), int(text.size()));
        b = inkBox(d, p, 0, 0, 800, 60, BlackPixel(d, screen));
        XFreeFont(d, font);
    }
    XFreeGC(d, gc);
    XFreePixmap(d, p);
    return b;
}

// The box of the ink of text drawn by hand with Xft in the monospace face at
// pixels, on white: its glyphs' blended edges are ink too.
Box inkOfOutlineText(Display* d, double pixels, const std::string& text) {
    const int screen = DefaultScreen(d);
    constexpr int w = 2400, h = 160;
    Pixmap p = XCreatePixmap(d, DefaultRootWindow(d), w, h, unsigned(DefaultDepth(d, screen)));
    GC gc = XCreateGC(d, p, 0, nullptr);
    XSetForeground(d, gc, WhitePixel(d, screen));
    XFillRectangle(d, p, gc, 0, 0, w, h);
    XftFont* font = XftFontOpen(d, screen, XFT_FAMILY, XftTypeString, "monospace", XFT_PIXEL_SIZE,
                                XftTypeDouble, pixels, nullptr);
    EXPECT_NE(font, nullptr);
    Box b;
    if (font != nullptr) {
        XftDraw* draw = XftDrawCreate(d, p, DefaultVisual(d, screen), DefaultColormap(d, screen));
        XftColor ink;
        const XRenderColor inkColor{0x1414, 0x1414, 0x1414, 0xffff};
        XftColorAllocValue(d, DefaultVisual(d, screen), DefaultColormap(d, screen), &inkColor,
                           &ink);
        XftDrawStringUtf8(draw, &ink, font, 10, 120,
                          reinterpret_cast<const FcChar8*>(text.data()), int(text.size()));
        b = inkBox(d, p, 0, 0, w, h, WhitePixel(d, screen), true);
        XftDrawDestroy(draw);
        XftFontClose(d, font);
    }
    XFreeGC(d, gc);
    XFreePixmap(d, p);
    return b;
}

class ScaleE2E : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(startXServer(24, server, error, 2400, 1600, -1, 192)) << error;
        display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        const std::string resources = "Xft.dpi:\t192\n";
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()),
                        int(resources.size()));
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }
    void TearDown() override {
        if (child.pid > 0) closeChild();
        if (display != nullptr) XCloseDisplay(display);
        stopXServer(server);
    }

    // graytop on the server, until its window is mapped and drawn.
    void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = baseEnvironment(env);
        all.push_back("DISPLAY=" + server.name);
        all.push_back("TZ=UTC");
        window = 0;
        ASSERT_TRUE(startChild(graytopArgv(args), all, child));
        ASSERT_TRUE(waitUntil([&] {
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify && e.xmap.event == root) window = e.xmap.window;
            }
            return window != 0;
        })) << readFile(child.errPath);
        ASSERT_TRUE(waitUntil([&] { return readFile(child.outPath).find("PID") != std::string::npos; }));
    }
    void closeChild() {
        sendWindowManagerClose(display, window);
        const ChildResult r = waitChild(child, 10);
        EXPECT_EQ(r.status, 0) << r.err;
        child.pid = -1;
    }
    void click(int x, int y) {
        int rx = 0, ry = 0;
        Window ignored;
        XTranslateCoordinates(display, window, root, x, y, &rx, &ry, &ignored);
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    // The first x from x0 on along row y that is not the window's white.
    int firstNonWhite(int x0, int x1, int y) {
        const std::vector<unsigned long> row = pixelValues(display, window, x0, y, x1 - x0, 1);
        for (int i = 0; i < x1 - x0; ++i)
            if (row[size_t(i)] != WhitePixel(display, DefaultScreen(display))) return x0 + i;
        return -1;
    }
    int firstNonWhiteDown(int x, int y0, int y1) {
        const std::vector<unsigned long> column = pixelValues(display, window, x, y0, 1, y1 - y0);
        for (int i = 0; i < y1 - y0; ++i)
            if (column[size_t(i)] != WhitePixel(display, DefaultScreen(display))) return y0 + i;
        return -1;
    }

    XServer server;
    Display* display = nullptr;
    Window root = 0;
    Window window = 0;
    Child child;
};

TEST_F(ScaleE2E, WindowFontAndBoxesAtOneOneAndAHalfAndTwo) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        double scale;
        int width, height;
        const char* font;  // the core font the title must be drawn in; null: the outline
                           // face at 13 x scale pixels
    } cases[] = {
        {{"--scale", "1"}, {"VELLUMTK_SCALE=2"}, 1, 960, 680,
         "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso10646-1"},
        {{}, {"VELLUMTK_SCALE=1.5"}, 1.5, 1440, 1020, nullptr},
        {{}, {}, 2, 1920, 1360, nullptr},
        // Capped so that all of it, border included, is on the screen at 20,20.
        {{"--scale", "3"}, {}, 3, 2378, 1578, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        start(c.args, c.env);
        if (HasFatalFailure()) return;
        Window ignored;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        ASSERT_TRUE(XGetGeometry(display, window, &ignored, &x, &y, &w, &h, &border, &depth));
        EXPECT_EQ(int(w), c.width);
        EXPECT_EQ(int(h), c.height);

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(XGetWMNormalHints(display, window, &hints, &supplied), 0);
        const LayoutSize least = main_layout_min_size(c.scale);
        EXPECT_EQ(hints.min_width, least.width);
        EXPECT_EQ(hints.min_height, least.height);

        const MainLayout l = main_layout(c.width, c.height, c.scale);
        // The title in the core font of the nearest size at 1, in the outline
        // face at the scale's size above it: its ink as wide and as tall as
        // the same text drawn by hand in that font (at any other size it is
        // another).
        const std::string text = "graytop -- longest-running processes";
        const Box want = c.font != nullptr ? inkOfText(display, c.font, text)
                                           : inkOfOutlineText(display, 13 * c.scale, text);
        const unsigned long white = WhitePixel(display, DefaultScreen(display));
        Box title;
        ASSERT_TRUE(waitUntil(
            [&] {
                title = inkBox(display, window, l.title.x, l.title.y, l.title.width,
                               l.title.height, white, true);
                return title.width() == want.width() && title.height() == want.height();
            },
            20.0))
            << title.width() << "x" << title.height() << " want " << want.width() << "x"
            << want.height();

        // The boxes where the layout at this scale puts them: the list's
        // frame, and the buttons' left edges on their row. An outline of the
        // scaled line width is centred on the box's edge. The title is drawn
        // first in a frame: the rest may still be on its way.
        const int line = c.scale < 1.5 ? 1 : c.scale < 2.5 ? 2 : 3;
        const int outside = line / 2;
        const int rowMiddle = l.refresh.y + l.refresh.height / 2;
        auto edges = [&] {
            return std::vector<int>{
                firstNonWhite(0, l.list.x + 10, l.list.y + l.list.height / 2),
                firstNonWhiteDown(l.list.x + l.list.width / 2, l.status.y + l.status.height,
                                  l.list.y + 10),
                firstNonWhite(l.top_entry.x + l.top_entry.width + outside + 1, l.refresh.x + 10,
                              rowMiddle),
                firstNonWhite(l.refresh.x + l.refresh.width + outside + 1, l.example.x + 10,
                              rowMiddle)};
        };
        const std::vector<int> want_edges = {l.list.x - outside, l.list.y - outside,
                                             l.refresh.x - outside, l.example.x - outside};
        std::vector<int> seen;
        waitUntil([&] { return (seen = edges()) == want_edges; }, 20.0);
        EXPECT_EQ(seen, want_edges);
        closeChild();
    }
}

}  // namespace
