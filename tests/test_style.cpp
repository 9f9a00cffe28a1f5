// Colour allocation through the colour cache, and style lookup/selection.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "support/xserver.h"
#include "toolkit/style.h"

namespace {

// Displays used with the caches stay open: the caches key on the pointer,
// and a later connection could reuse a closed one's address.
Display* sharedDisplay() {
    static Display* d = openTestDisplay();
    return d;
}

unsigned long requestsFor(Display* d, int red, int green, int blue, unsigned long* pixel) {
    unsigned long before = NextRequest(d);
    *pixel = pixelFor(d, DefaultScreen(d), red, green, blue);
    return NextRequest(d) - before;
}

TEST(PixelFor, SecondCallForTheSameColourSendsNothing) {
    Display* d = sharedDisplay();
    ASSERT_NE(d, nullptr);
    unsigned long first = 0, second = 0;
    EXPECT_EQ(requestsFor(d, 12, 200, 7, &first), 1u);
    EXPECT_EQ(requestsFor(d, 12, 200, 7, &second), 0u);
    EXPECT_EQ(first, 0x0cc807u);  // 24-bit TrueColor: the components themselves
    EXPECT_EQ(second, first);
    // Only the low 8 bits of a component count: 268 is 12.
    EXPECT_EQ(requestsFor(d, 268, 200, 7, &second), 0u);
    EXPECT_EQ(second, first);
}

TEST(PixelFor, WhiteAsksFor65280NotFullIntensity) {
    // A 30-bit TrueColor server keeps 10 bits per channel, so 65280 and
    // 65535 come back as different pixels.
    XServer server;
    std::string error;
    ASSERT_TRUE(startXServer(30, server, error)) << error;
    Display* d = XOpenDisplay(server.name.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DefaultVisual(d, DefaultScreen(d))->c_class, TrueColor);
    EXPECT_EQ(pixelFor(d, DefaultScreen(d), 255, 255, 255), 0x3fcff3fcu);  // 1020 per channel
    EXPECT_EQ(pixelFor(d, DefaultScreen(d), 1, 2, 3), 0x40200cu);  // 256, 512, 768 -> 4, 8, 12
    stopXServer(server);
}

TEST(PixelFor, EachDisplayHasItsOwnEntry) {
    Display* a = sharedDisplay();
    static Display* b = openTestDisplay();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    unsigned long pa = 0, pb = 0;
    std::size_t before = colorCacheSize();
    EXPECT_EQ(requestsFor(a, 33, 44, 55, &pa), 1u);
    EXPECT_EQ(requestsFor(b, 33, 44, 55, &pb), 1u);
    EXPECT_EQ(colorCacheSize(), before + 2);
    EXPECT_EQ(requestsFor(a, 33, 44, 55, &pa), 0u);
    EXPECT_EQ(requestsFor(b, 33, 44, 55, &pb), 0u);
    EXPECT_EQ(pa, 0x212c37u);
    EXPECT_EQ(pb, 0x212c37u);
}

TEST(PixelFor, FullColormapGivesBlackAndIsAskedAgain) {
    XServer server;
    std::string error;
    ASSERT_TRUE(startXServer(8, server, error)) << error;
    Display* d = XOpenDisplay(server.name.c_str());
    ASSERT_NE(d, nullptr);
    int screen = DefaultScreen(d);
    ASSERT_EQ(DefaultVisual(d, screen)->c_class, PseudoColor);
    Colormap cmap = DefaultColormap(d, screen);

    // Take every free cell as a private (unshareable) one.
    std::vector<unsigned long> cells;
    unsigned long pixel = 0, planes = 0;
    while (XAllocColorCells(d, cmap, False, &planes, 0, &pixel, 1) != 0) cells.push_back(pixel);
    ASSERT_FALSE(cells.empty());

    unsigned long got = 0;
    EXPECT_EQ(requestsFor(d, 17, 99, 201, &got), 1u);
    EXPECT_EQ(got, BlackPixel(d, screen));
    EXPECT_EQ(requestsFor(d, 17, 99, 201, &got), 1u) << "a failure must not be cached";
    EXPECT_EQ(got, BlackPixel(d, screen));

    // With a cell free again the same colour is allocated, then cached.
    XFreeColors(d, cmap, &cells.back(), 1, 0);
    EXPECT_EQ(requestsFor(d, 17, 99, 201, &got), 1u);
    EXPECT_EQ(got, cells.back());
    XColor shown{};
    shown.pixel = got;
    XQueryColor(d, cmap, &shown);
    EXPECT_EQ(shown.red, 17 * 257);  // the server's 8 bits per channel
    EXPECT_EQ(shown.green, 99 * 257);
    EXPECT_EQ(shown.blue, 201 * 257);
    EXPECT_EQ(requestsFor(d, 17, 99, 201, &got), 0u);
    stopXServer(server);
}

Style named(const char* name, int radius) {
    Style s;
    s.name = name;
    s.radius = radius;
    return s;
}

TEST(LookupStyle, Table) {
    struct Case {
        const char* name;
        int current;
        int expectRadius;
        int expectCurrent;
    };
    // Styles: "default" radius 1, "button" radius 2, "button" again radius 3.
    // clang-format off
    const Case cases[] = {
        {"button", 0, 2, 0},   // first of two equal names
        {"default", 1, 1, 1},  // by name, current untouched
        {"", 1, 2, 1},         // empty name: the current style
        {"missing", 2, 3, 2},  // unknown name: the current style
        {"Button", 0, 1, 0},   // names compare byte for byte
        {"", 5, 1, 0},         // out of range: reset and stored
        {"missing", -1, 1, 0},
        {"button", 7, 2, 7},   // a found name does not reset current
    };
    // clang-format on
    for (const Case& c : cases) {
        StyleList list;
        list.styles = {named("default", 1), named("button", 2), named("button", 3)};
        list.current = c.current;
        Style s = lookupStyle(list, c.name);
        EXPECT_EQ(s.radius, c.expectRadius) << c.name << " current " << c.current;
        EXPECT_EQ(list.current, c.expectCurrent) << c.name << " current " << c.current;
    }
}

TEST(LookupStyle, EmptyListGivesTheBlankStyle) {
    for (const char* name : {"", "default"}) {
        StyleList list;
        list.current = 3;
        Style s = lookupStyle(list, name);
        EXPECT_EQ(s.fillPixel, 0u);
        EXPECT_EQ(s.altPixel, 0u);
        EXPECT_EQ(s.borderPixel, 0u);
        EXPECT_EQ(s.textPixel, 0u);
        EXPECT_EQ(s.fillRgb, (Rgb{0, 0, 0}));
        EXPECT_EQ(s.textRgb, (Rgb{0, 0, 0}));
        EXPECT_FALSE(s.hasRgb);
        EXPECT_EQ(s.radius, 0);
        EXPECT_EQ(s.lineWidth, 1);
        EXPECT_EQ(s.font, nullptr);
        EXPECT_TRUE(s.name.empty());
    }
}

TEST(LookupStyle, ReturnsACopy) {
    StyleList list;
    list.styles = {named("default", 4)};
    Style s = lookupStyle(list, "default");
    s.radius = 9;
    s.fillPixel = 123;
    EXPECT_EQ(lookupStyle(list, "default").radius, 4);
    EXPECT_EQ(lookupStyle(list, "default").fillPixel, 0u);
}

TEST(SelectStyle, FirstMatchOrUnchanged) {
    struct Case {
        const char* name;
        int expectCurrent;
    };
    const Case cases[] = {{"b", 1}, {"c", 3}, {"missing", 2}, {"", 2}, {"B", 2}};
    for (const Case& c : cases) {
        StyleList list;
        list.styles = {named("a", 0), named("b", 0), named("a", 0), named("c", 0), named("c", 0)};
        list.current = 2;
        selectStyle(list, c.name);
        EXPECT_EQ(list.current, c.expectCurrent) << c.name;
    }
}

}  // namespace
