// The soft face of the primitives: fillBox, raisedBox and buttonBox drawn
// through the soft box renderer in the rounded look, the soft-box mark that
// spares the outline, and the flat fallbacks. Pixels are read back from a
// real X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/primitives.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"

namespace {

constexpr int kCanvasW = 400;
constexpr int kCanvasH = 200;

// The "default" style without a theme's colours, so the soft gradient runs
// from (227,227,227) to (214,214,214); the canvas is a dark backdrop.
const Rgb kBackdrop{13, 17, 23};

using Primitive = void (*)(Display*, Drawable, GC, const Style&, int, int, int, int);

std::string rgbText(unsigned long p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%lu,%lu,%lu)", (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    return buf;
}

std::string rgbText(Rgb c) {
    return rgbText((static_cast<unsigned long>(c.red) << 16) |
                   (static_cast<unsigned long>(c.green) << 8) |
                   static_cast<unsigned long>(c.blue));
}

// A canvas with a GC of its own and the "default" style with square corners
// and the given line width, cleared to the dark backdrop.
bool makeCanvas(Display* d, int lineWidth, TestCanvas& c) {
    openScratchCanvas(c, d, kCanvasW, kCanvasH);
    if (!addDefaultStyle(c.styles, d, c.pixmap, c.gc, 0, lineWidth)) return false;
    fillCanvas(c, pixelFor(c.styles, kBackdrop));
    return true;
}

class SoftFace : public ::testing::Test {
protected:
    void SetUp() override {
        dpy = sharedTestDisplay();
        ASSERT_NE(dpy, nullptr);
        RoundedLook& look = roundedLook();
        look.enabled = true;
        look.shadowStrength = 0.45;
        look.backdropColor = kBackdrop;
        unsetenv("VELLUMTK_ROUNDED");
        softBoxMark() = SoftBoxMark{};
    }
    void TearDown() override {
        roundedLook().enabled = false;
        unsetenv("VELLUMTK_ROUNDED");
    }

    std::string at(TestCanvas& c, int x, int y) { return rgbText(pixelAt(dpy, c.pixmap, x, y)); }

    Display* dpy = nullptr;
};

}  // namespace

// Values worked out by hand. The 120x34 box at (40,40): row 17 of 33 is
// 227 - 13 x 17/33 = 220.3; two rows under it the shadow is 0.36324 x scale
// (alpha 93 at scale 1.0, 46 at 0.5) over (13,17,23). The 300x60 box at
// (40,40): its pixel (3,3) lies inside a radius-8 corner (row 3: 226.3) but
// outside a radius-18 one, where only a faint shadow (alpha 1) remains.
TEST_F(SoftFace, PrimitivesDrawSoftBoxesWithTheirRadiusAndShadowScale) {
    struct Probe {
        int x, y;
        const char* expected;
    };
    struct Case {
        const char* name;
        Primitive draw;
        int width, height;
        Probe probes[2];
        bool marks;
    };
    // clang-format off
    const Case cases[] = {
        {"fillBox 120x34", fillBox, 120, 34, {{100, 57, "(220,220,220)"}, {100, 76, "(10,13,18)"}},
         true},
        {"raisedBox 120x34", raisedBox, 120, 34,
         {{100, 57, "(220,220,220)"}, {100, 76, "(8,10,14)"}}, false},
        {"buttonBox 120x34", buttonBox, 120, 34,
         {{100, 57, "(220,220,220)"}, {100, 76, "(8,10,14)"}}, false},
        {"raisedBox 300x60 (large radius 18)", raisedBox, 300, 60,
         {{43, 43, "(12,16,22)"}, {190, 70, "(220,220,220)"}}, false},
        {"buttonBox 300x60 (small radius 8)", buttonBox, 300, 60,
         {{43, 43, "(226,226,226)"}, {190, 70, "(220,220,220)"}}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        TestCanvas canvas;
        ASSERT_TRUE(makeCanvas(dpy, 1, canvas));
        softBoxMark() = SoftBoxMark{};
        Style style = lookupStyle(canvas.styles, "default");
        c.draw(dpy, canvas.pixmap, canvas.gc, style, 40, 40, 40 + c.width, 40 + c.height);
        for (const Probe& p : c.probes)
            EXPECT_EQ(at(canvas, p.x, p.y), p.expected) << c.name << " at " << p.x << "," << p.y;
        EXPECT_EQ(softBoxMark().set, c.marks) << c.name;
        closeScratchCanvas(canvas);
    }
}

// The top edge of the soft 120x34 box is the top colour turned half way to
// the border: 227 + (60 - 227) / 2 = 143.5, so (144,144,144).
TEST_F(SoftFace, OutlineAfterASoftFillOfTheSameBoxIsSparedOnlyForThinLines) {
    struct Case {
        const char* name;
        int lineWidth;
        bool sameBox;
        bool spared;
    };
    const Case cases[] = {
        {"line width 1, same box", 1, true, true},
        {"line width 0, same box", 0, true, true},
        {"line width 2, same box", 2, true, false},
        {"line width 1, after another box", 1, false, false},
    };
    for (const Case& c : cases) {
        TestCanvas canvas;
        ASSERT_TRUE(makeCanvas(dpy, c.lineWidth, canvas));
        Style style = lookupStyle(canvas.styles, "default");
        fillBox(dpy, canvas.pixmap, canvas.gc, style, 40, 40, 160, 74);
        if (!c.sameBox) fillBox(dpy, canvas.pixmap, canvas.gc, style, 200, 40, 320, 74);
        ASSERT_TRUE(softBoxMark().set) << c.name;
        const unsigned long before = NextRequest(dpy);
        outlineBox(dpy, canvas.pixmap, canvas.gc, style, 40, 40, 160, 74);
        const unsigned long sent = NextRequest(dpy) - before;
        EXPECT_FALSE(softBoxMark().set) << c.name << ": the outline clears the mark";
        EXPECT_EQ(at(canvas, 100, 40), c.spared ? "(144,144,144)" : "(60,60,60)") << c.name;
        if (c.spared) {
            EXPECT_EQ(sent, 0u) << c.name << ": nothing is sent";
        } else {
            EXPECT_GT(sent, 0u) << c.name;
        }
        closeScratchCanvas(canvas);
    }
}

// Flat: the plain fill (225,225,225) inside and the untouched backdrop below.
TEST_F(SoftFace, RoundedSwitchAndTinyBoxesDecideBetweenSoftAndFlat) {
    struct Case {
        const char* name;
        bool enabled;
        const char* rounded;  // VELLUMTK_ROUNDED, or null for unset
        int x0, y0, x1, y1;
        int insideX, insideY, belowX, belowY;
        bool soft;
    };
    const Case cases[] = {
        {"no theme", false, "1", 40, 40, 160, 74, 100, 57, 100, 76, false},
        {"VELLUMTK_ROUNDED=off", true, "off", 40, 40, 160, 74, 100, 57, 100, 76, false},
        {"VELLUMTK_ROUNDED=0", true, "0", 40, 40, 160, 74, 100, 57, 100, 76, false},
        {"VELLUMTK_ROUNDED=OFF", true, "OFF", 40, 40, 160, 74, 100, 57, 100, 76, true},
        {"VELLUMTK_ROUNDED=1", true, "1", 40, 40, 160, 74, 100, 57, 100, 76, true},
        {"2 pixels wide", true, nullptr, 40, 40, 42, 90, 41, 60, 41, 92, false},
        {"2 pixels high", true, nullptr, 40, 40, 160, 42, 100, 41, 100, 44, false},
    };
    for (const Case& c : cases) {
        roundedLook().enabled = c.enabled;
        if (c.rounded != nullptr)
            setenv("VELLUMTK_ROUNDED", c.rounded, 1);
        else
            unsetenv("VELLUMTK_ROUNDED");
        TestCanvas canvas;
        ASSERT_TRUE(makeCanvas(dpy, 1, canvas));
        Style style = lookupStyle(canvas.styles, "default");
        softBoxMark() = SoftBoxMark{};
        fillBox(dpy, canvas.pixmap, canvas.gc, style, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(softBoxMark().set, c.soft) << c.name;
        EXPECT_EQ(at(canvas, c.insideX, c.insideY), c.soft ? "(220,220,220)" : "(225,225,225)")
            << c.name;
        EXPECT_EQ(at(canvas, c.belowX, c.belowY), c.soft ? "(10,13,18)" : rgbText(kBackdrop))
            << c.name;
        closeScratchCanvas(canvas);
    }
}

TEST_F(SoftFace, SixteenBitDisplayDrawsEveryPrimitiveFlat) {
    XServer server;
    std::string error;
    ASSERT_TRUE(startXServer(16, server, error)) << error;
    Display* d = XOpenDisplay(server.name.c_str());
    ASSERT_NE(d, nullptr);
    for (Primitive draw : {fillBox, raisedBox, buttonBox}) {
        TestCanvas canvas;
        ASSERT_TRUE(makeCanvas(d, 1, canvas));
        Style style = lookupStyle(canvas.styles, "default");
        softBoxMark() = SoftBoxMark{true, 0, 0, 1, 1};
        draw(d, canvas.pixmap, canvas.gc, style, 40, 40, 160, 74);
        EXPECT_FALSE(softBoxMark().set);
        EXPECT_EQ(pixelAt(d, canvas.pixmap, 100, 57), style.fillPixel);
        EXPECT_EQ(pixelAt(d, canvas.pixmap, 100, 76), pixelFor(canvas.styles, kBackdrop));
        closeScratchCanvas(canvas);
    }
    XCloseDisplay(d);
    stopXServer(server);
}

TEST_F(SoftFace, InsetAndRadiiOfTheRoundedLook) {
    TestCanvas canvas;
    ASSERT_TRUE(makeCanvas(dpy, 1, canvas));
    XFontStruct* fixed13 = canvas.styles.styles[0].font;
    ASSERT_NE(fixed13, nullptr);
    XFontStruct* fixed20 = loadFont(dpy, "-misc-fixed-medium-r-normal--20-*");
    ASSERT_NE(fixed20, nullptr);
    ASSERT_EQ(fixed20->ascent + fixed20->descent, 20);

    // The 13-pixel font's line height is raised to the base size 16.
    EXPECT_EQ(textInset(fixed13), 14);
    EXPECT_EQ(textInset(nullptr), 14);
    EXPECT_EQ(textInset(fixed20), 18);  // 20 x 0.9
    setenv("VELLUMTK_ROUNDED", "off", 1);
    EXPECT_EQ(textInset(fixed13), 2);
    unsetenv("VELLUMTK_ROUNDED");

    struct Case {
        int width, height;
        bool allowLarge;
        int radius;
    };
    const Case cases[] = {
        {120, 34, true, 8},    // 16 x 0.5
        {920, 460, true, 18},  // 16 x 1.1 = 17.6
        {920, 460, false, 8},  // buttons keep the small factor
        {100, 90, true, 18},   // 90 high is large
        {299, 89, true, 8},    // just short of both limits
        {10, 4, true, 2},      // half the shorter side
        {300, 20, true, 10},   // large factor 18, limited to 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(cornerRadius(c.width, c.height, fixed13, c.allowLarge), c.radius)
            << c.width << "x" << c.height << (c.allowLarge ? " large" : " small");
    EXPECT_EQ(cornerRadius(120, 34, fixed20, true), 10);   // 20 x 0.5
    EXPECT_EQ(cornerRadius(920, 460, fixed20, true), 22);  // 20 x 1.1
    closeScratchCanvas(canvas);
}
