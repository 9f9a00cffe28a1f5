// The harness's private servers: what every drawing test relies on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "support/xserver.h"

// Checks the servers through plain Xlib queries: the shared one for its screen, visual and font
// metrics, a second one for another depth.
TEST(XServerHarness, SharedServerIsPrivate24BitWithTheFixedFont) {
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    int s = DefaultScreen(d);
    EXPECT_EQ(DisplayWidth(d, s), 1280);
    EXPECT_EQ(DisplayHeight(d, s), 1024);
    EXPECT_EQ(DefaultDepth(d, s), 24);
    EXPECT_EQ(DefaultVisual(d, s)->c_class, TrueColor);
    XFontStruct* f = XLoadQueryFont(d, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_NE(f, nullptr) << "xfonts-base missing: the 13-pixel fixed font does not load";
    // Three characters of 7 pixels each: 3 * 7 = 21.
    EXPECT_EQ(XTextWidth(f, "abc", 3), 21);
    XFreeFont(d, f);
    XCloseDisplay(d);
    // Xlib clients that open the default display read this variable, so it must name the shared
    // server.
    EXPECT_STREQ(std::getenv("DISPLAY"), testDisplayName().c_str());
}

TEST(XServerHarness, SecondServerOfAnotherDepth) {
    XServer server;
    std::string error;
    ASSERT_TRUE(startXServer(16, server, error)) << error;
    Display* d = XOpenDisplay(server.name.c_str());
    // Opened by name, since a null name would follow DISPLAY instead.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DefaultDepth(d, DefaultScreen(d)), 16);
    // Close before the stop: Xlib's default I/O error handler exits the process when a connection
    // breaks.
    XCloseDisplay(d);
    stopXServer(server);
}
