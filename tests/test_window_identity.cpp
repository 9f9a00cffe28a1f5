// The shell's window identity on a plain window of the test's own, for what
// the app's end-to-end suite cannot vary: the request cost and a program
// without an icon.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

#include "shell/window_identity.h"
#include "support/xserver.h"

namespace {

class WindowIdentityTest : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }
    bool hasProperty(const char* name) {
        int count = 0;
        Atom* atoms = XListProperties(display, window, &count);
        const Atom wanted = XInternAtom(display, name, False);
        bool found = false;
        for (int i = 0; i < count; ++i) found = found || atoms[i] == wanted;
        if (atoms != nullptr) XFree(atoms);
        return found;
    }

    Display* display = nullptr;
    Window window = 0;
};

}  // namespace

// Every atom comes from the one XInternAtoms trip, the app's WM_DELETE_WINDOW
// too: asking for any of them afterwards sends nothing to the server.
TEST_F(WindowIdentityTest, AtomsAreInternedOnceWithTheCloseProtocol) {
    WindowIdentity identity;
    identity.res_name = "probe";
    identity.res_class = "Probe";
    identity.title = "probe";
    identity.fullscreen = true;
    set_window_identity(display, window, identity);
    XSync(display, False);

    const unsigned long before = NextRequest(display);
    for (const char* name : {"WM_DELETE_WINDOW", "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PID",
                             "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ICON"})
        EXPECT_NE(XInternAtom(display, name, False), Atom(None)) << name;
    EXPECT_EQ(NextRequest(display), before);
}

// A program of the family without an icon or a fullscreen request gets no
// such property, and a title outside Latin-1 reaches the server byte for byte.
TEST_F(WindowIdentityTest, NoIconNoStateAndAUtf8Title) {
    WindowIdentity identity;
    identity.res_name = "probe";
    identity.res_class = "Probe";
    identity.title = "pr\303\266be \342\200\223 \342\230\205";  // "pröbe – ★"
    set_window_identity(display, window, identity);

    EXPECT_FALSE(hasProperty("_NET_WM_ICON"));
    EXPECT_FALSE(hasProperty("_NET_WM_STATE"));
    EXPECT_TRUE(hasProperty("_NET_WM_PID"));

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(
        XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, AnyPropertyType, &type, &format, &count, &after, &data),
        Success);
    EXPECT_EQ(type, XInternAtom(display, "UTF8_STRING", False));
    EXPECT_EQ(format, 8);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), identity.title);
    XFree(data);
}

// _NET_WM_ICON's layout for two images: each one's size, then its pixels.
TEST(WindowIconData, SizeThenPixelsForEachImage) {
    const std::uint32_t one[] = {0xff102030};
    const std::uint32_t two[] = {0x00000000, 0x80ffffff, 0xffa0b0c0,
                                 0x01020304, 0x11111111, 0x22222222};
    const WindowIcon icons[] = {{1, 1, one}, {3, 2, two}};
    const std::vector<unsigned long> expected = {1,          1,          0xff102030, 3,
                                                 2,          0x00000000, 0x80ffffff, 0xffa0b0c0,
                                                 0x01020304, 0x11111111, 0x22222222};
    EXPECT_EQ(net_wm_icon_data(icons, 2), expected);
    EXPECT_TRUE(net_wm_icon_data(icons, 0).empty());
}

// Where a window with a 1-pixel border opens at 20,20: the whole of it on
// the screen where that can be.
TEST(PlaceWindow, TheWholeWindowFitsWhereItCan) {
    struct Case {
        const char* name;
        int screen_width, screen_height, width, height;
        bool given, fullscreen;
        WindowPlace want;
    } cases[] = {
        {"default that fits", 1280, 1024, 960, 680, false, false, {20, 20, 960, 680}},
        {"default at scale 2", 1920, 1200, 1920, 1360, false, false, {20, 20, 1898, 1178}},
        {"default at scale 4", 3840, 2160, 3840, 2720, false, false, {20, 20, 3818, 2138}},
        {"default on a tiny screen", 20, 20, 960, 680, false, false, {20, 20, 1, 1}},
        {"given, fits at 20,20 exactly",
         1280,
         1024,
         1258,
         1002,
         true,
         false,
         {20, 20, 1258, 1002}},
        {"given, a pixel too wide", 1280, 1024, 1259, 150, true, false, {0, 0, 1259, 150}},
        {"given, a pixel too high", 1280, 1024, 300, 1003, true, false, {0, 0, 300, 1003}},
        {"given, fits at 0,0 exactly", 1280, 1024, 1278, 1022, true, false, {0, 0, 1278, 1022}},
        {"given, fits nowhere", 1280, 1024, 1279, 150, true, false, {20, 20, 1279, 150}},
        {"fullscreen", 1280, 1024, 300, 200, true, true, {0, 0, 1278, 1022}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRequest request;
        request.screen_width = c.screen_width;
        request.screen_height = c.screen_height;
        request.x = request.y = 20;
        request.width = c.width;
        request.height = c.height;
        request.border = 1;
        request.size_given = c.given;
        request.fullscreen = c.fullscreen;
        const WindowPlace got = place_window(request);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
    }
}
