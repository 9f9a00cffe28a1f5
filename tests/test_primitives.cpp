// Sizes of the rounded look, soft colours, the flat boxes and outlines, the
// soft-box mark, centred text and fitting text with an ellipsis. Drawing is
// checked by reading a 24-bit pixmap back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/primitives.h"
#include "toolkit/settings.h"

namespace {

constexpr int pixWidth = 300;
constexpr int pixHeight = 200;
constexpr unsigned long background = 0x202020;
constexpr unsigned long fillColour = 0x646464;  // (100, 100, 100)
constexpr unsigned long borderColour = 0xff8000;
constexpr unsigned long textColour = 0x00ffff;

class Primitives : public testing::Test {
protected:
    void SetUp() override {
        d = display();
        ASSERT_NE(d, nullptr);
        pixmap = XCreatePixmap(d, DefaultRootWindow(d), pixWidth, pixHeight, 24);
        gc = XCreateGC(d, pixmap, 0, nullptr);
        clear(pixmap);
        style.fillPixel = fillColour;
        style.altPixel = 0x101010;
        style.borderPixel = borderColour;
        style.textPixel = textColour;
        style.fillRgb = {100, 100, 100};
        style.borderRgb = {255, 128, 0};
        style.textRgb = {0, 255, 255};
        style.hasRgb = true;
        style.font = loadFont(d, "8x13");
        ASSERT_NE(style.font, nullptr);
        softBoxMark() = SoftBoxMark{};
    }
    void TearDown() override {
        setRounded(false, nullptr);
        XFreeGC(d, gc);
        XFreePixmap(d, pixmap);
    }

    // One connection for the whole binary: the caches key on it.
    static Display* display() {
        static Display* shared = openTestDisplay();
        return shared;
    }
    static void setRounded(bool enabled, const char* env) {
        roundedLook().enabled = enabled;
        if (env != nullptr)
            setenv("VELLUMTK_ROUNDED", env, 1);
        else
            unsetenv("VELLUMTK_ROUNDED");
    }
    void clear(Drawable target) {
        XSetForeground(d, gc, background);
        XFillRectangle(d, target, gc, 0, 0, pixWidth, pixHeight);
    }
    unsigned long pixel(int x, int y) {
        XImage* image = XGetImage(d, pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return p;
    }
    // Requests sent by f, with the GC already in the state f leaves it in,
    // so only drawing requests are counted.
    template <typename F>
    unsigned long requests(F f) {
        XSync(d, False);
        unsigned long before = NextRequest(d);
        f();
        return NextRequest(d) - before;
    }

    Display* d = nullptr;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    Style style;
};

TEST_F(Primitives, CornerRadiusTable) {
    XFontStruct* f13 = style.font;            // line height 13, raised to 16
    XFontStruct* f24 = loadFont(d, "12x24");  // line height 24
    ASSERT_NE(f24, nullptr);
    struct Case {
        int w, h;
        XFontStruct* font;
        bool allowLarge;
        int radius;
    };
    // clang-format off
    const Case cases[] = {
        {120, 34, f13, true, 8},     {920, 460, f13, true, 18},   {10, 4, f13, true, 2},
        {300, 20, f13, true, 10},    {300, 20, f13, false, 8},    {299, 89, f13, true, 8},
        {100, 90, f13, true, 18},    {120, 34, nullptr, true, 8}, {120, 34, f24, true, 12},
        {920, 460, f24, true, 26},   {920, 460, f24, false, 12},  {0, 34, f13, true, 0},
        {-10, 34, f13, true, 0},     {3, 3, f13, true, 1},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(cornerRadius(c.w, c.h, c.font, c.allowLarge), c.radius)
            << c.w << "x" << c.h << (c.font == f24 ? " 24px" : "")
            << (c.allowLarge ? " large" : "");

    // The basis is at least baseSize and at most 40; halves round away from zero.
    RoundedLook saved = roundedLook();
    roundedLook().baseSize = 17;
    EXPECT_EQ(cornerRadius(120, 34, nullptr, true), 9);  // 8.5
    roundedLook().baseSize = 60;
    EXPECT_EQ(cornerRadius(920, 460, nullptr, true), 44);  // 40 x 1.1
    roundedLook() = saved;
}

TEST_F(Primitives, TextInsetFollowsTheRoundedLook) {
    struct Case {
        bool enabled;
        const char* env;
        int inset;
    };
    // clang-format off
    const Case cases[] = {
        {false, nullptr, 2}, {false, "1", 2},  {true, nullptr, 14}, {true, "off", 2},
        {true, "0", 2},      {true, "OFF", 14}, {true, "no", 14},    {true, "1", 14},
        {true, "", 14},
    };
    // clang-format on
    for (const Case& c : cases) {
        setRounded(c.enabled, c.env);
        EXPECT_EQ(textInset(style.font), c.inset)
            << c.enabled << " " << (c.env != nullptr ? c.env : "(unset)");
    }
    setRounded(true, nullptr);
    EXPECT_EQ(textInset(loadFont(d, "12x24")), 22);  // 24 x 0.9 = 21.6
}

TEST_F(Primitives, SoftColours) {
    struct Case {
        Rgb fill, top, bottom;
    };
    // clang-format off
    const Case cases[] = {
        {{225, 225, 225}, {227, 227, 227}, {214, 214, 214}},
        {{0, 0, 0}, {18, 18, 18}, {0, 0, 0}},             // 17.85
        {{255, 255, 255}, {255, 255, 255}, {242, 242, 242}},
        {{10, 100, 200}, {27, 111, 204}, {10, 95, 190}},  // 9.5 rounds up
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(softTop(c.fill), c.top)
            << c.fill.red << "," << c.fill.green << "," << c.fill.blue;
        EXPECT_EQ(softBottom(c.fill), c.bottom)
            << c.fill.red << "," << c.fill.green << "," << c.fill.blue;
    }
}

TEST_F(Primitives, FlatFillBox) {
    struct Probe {
        int x, y;
        bool filled;
    };
    struct Case {
        int radius, x0, y0, x1, y1;
        Probe probes[6];
    };
    // clang-format off
    const Case cases[] = {
        {0, 10, 10, 70, 40, {{10, 10, true}, {69, 39, true}, {70, 39, false}, {69, 40, false},
                             {9, 10, false}, {10, 9, false}}},
        // Rounded corners: the corner pixels stay, the edges between them fill.
        {6, 10, 10, 70, 40, {{10, 10, false}, {69, 39, false}, {16, 10, true}, {10, 16, true},
                             {13, 13, true}, {40, 25, true}}},
        // 60 x 12 with radius 6: 2r is not less than 12, one plain rectangle.
        {6, 10, 10, 70, 22, {{10, 10, true}, {69, 21, true}, {69, 10, true}, {10, 21, true},
                             {70, 21, false}, {10, 22, false}}},
        {6, 10, 10, 70, 23, {{10, 10, false}, {69, 22, false}, {40, 10, true}, {40, 22, true},
                             {10, 16, true}, {40, 16, true}}},
        // Empty and inverted boxes draw nothing.
        {0, 10, 10, 10, 40, {{10, 10, false}, {9, 20, false}, {10, 39, false}, {11, 11, false},
                             {10, 20, false}, {9, 9, false}}},
        {0, 40, 10, 10, 40, {{10, 10, false}, {20, 20, false}, {39, 39, false}, {11, 11, false},
                             {30, 30, false}, {9, 9, false}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        clear(pixmap);
        style.radius = c.radius;
        fillBox(d, pixmap, gc, style, c.x0, c.y0, c.x1, c.y1);
        for (const Probe& p : c.probes)
            EXPECT_EQ(pixel(p.x, p.y), p.filled ? fillColour : background)
                << "radius " << c.radius << " box " << c.x0 << "," << c.y0 << "-" << c.x1 << ","
                << c.y1 << " at " << p.x << "," << p.y;
    }
    // With the GC already in the fill colour, the plain rectangle is one request
    // and the rounded shape two (Xlib merges the rectangles and the pies).
    style.radius = 6;
    XSetForeground(d, gc, fillColour);
    XFillRectangle(d, pixmap, gc, 0, 0, 1, 1);  // sends the GC change
    EXPECT_EQ(requests([&] { fillBox(d, pixmap, gc, style, 10, 10, 70, 22); }), 1u);
    EXPECT_EQ(requests([&] { fillBox(d, pixmap, gc, style, 10, 10, 70, 23); }), 2u);
}

TEST_F(Primitives, FlatWhenTheLookIsOffOrTheStyleHasNoColours) {
    struct Case {
        bool enabled;
        const char* env;
        bool hasRgb;
    };
    // clang-format off
    const Case cases[] = {
        {false, nullptr, true}, {false, "1", true}, {true, "off", true},
        {true, "0", true},      {true, nullptr, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        setRounded(c.enabled, c.env);
        style.hasRgb = c.hasRgb;
        clear(pixmap);
        softBoxMark() = SoftBoxMark{true, 10, 10, 70, 40};
        fillBox(d, pixmap, gc, style, 10, 10, 70, 40);
        const std::string label = std::to_string(c.enabled) + " " +
                                  (c.env != nullptr ? c.env : "(unset)") + " " +
                                  std::to_string(c.hasRgb);
        EXPECT_EQ(pixel(10, 10), fillColour) << label;  // flat: the exact fill, square corner
        EXPECT_EQ(pixel(40, 25), fillColour) << label;
        EXPECT_FALSE(softBoxMark().set) << label;
    }
}

TEST_F(Primitives, FlatOutlineBox) {
    struct Probe {
        int x, y;
        bool drawn;
    };
    struct Case {
        int radius, lineWidth;
        int x0, y0, x1, y1;
        Probe probes[6];
    };
    // clang-format off
    const Case cases[] = {
        // The outline covers the right and bottom edges too.
        {0, 1, 10, 10, 70, 40, {{10, 10, true}, {70, 40, true}, {70, 10, true}, {10, 40, true},
                                {11, 11, false}, {71, 40, false}}},
        {0, 3, 10, 10, 70, 40, {{9, 25, true}, {11, 25, true}, {12, 25, false}, {71, 25, true},
                                {40, 41, true}, {40, 42, false}}},
        {6, 1, 10, 10, 70, 40, {{10, 10, false}, {70, 40, false}, {16, 10, true}, {70, 25, true},
                                {10, 25, true}, {40, 40, true}}},
        // Inverted, square: no rectangle (its size would wrap to some 65000
        // pixels, reaching far right of the box and down its left edge).
        {0, 2, 70, 10, 10, 40, {{40, 10, false}, {250, 10, false}, {70, 25, false},
                                {10, 25, false}, {10, 10, false}, {70, 40, false}}},
        // Inverted, rounded: the four sides are drawn between the given edges
        // all the same, as the outline never tests the radius against the size.
        {6, 1, 10, 40, 70, 10, {{40, 40, true}, {40, 10, true}, {70, 25, true}, {10, 25, true},
                                {250, 40, false}, {40, 25, false}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "radius " << c.radius << " line " << c.lineWidth << " box " << c.x0 << ","
                     << c.y0 << "-" << c.x1 << "," << c.y1);
        clear(pixmap);
        XSetForeground(d, gc, 0);
        style.radius = c.radius;
        style.lineWidth = c.lineWidth;
        outlineBox(d, pixmap, gc, style, c.x0, c.y0, c.x1, c.y1);
        for (const Probe& p : c.probes)
            EXPECT_EQ(pixel(p.x, p.y), p.drawn ? borderColour : background)
                << "at " << p.x << "," << p.y;
        // Whatever is drawn, the GC is left in the outline's colour and width.
        XGCValues v;
        XGetGCValues(d, gc, GCForeground | GCLineWidth, &v);
        EXPECT_EQ(v.foreground, borderColour);
        EXPECT_EQ(v.line_width, c.lineWidth);
    }
}

TEST_F(Primitives, OutlineAfterASoftFill) {
    // The soft renderer draws on a 24-bit TrueColor drawable; its box carries
    // a one-pixel edge, so a one-pixel outline of the same box is skipped.
    struct Case {
        const char* what;
        int lineWidth;
        int ox0, oy0, ox1, oy1;  // the outlined box
        bool drawn;
    };
    const Case cases[] = {
        {"same box, line 1", 1, 40, 40, 160, 74, false},
        {"same box, line 0", 0, 40, 40, 160, 74, false},
        {"same box, line 2", 2, 40, 40, 160, 74, true},
        {"other box", 1, 40, 40, 160, 75, true},
    };
    for (const Case& c : cases) {
        setRounded(true, nullptr);
        clear(pixmap);
        style.radius = 0;
        style.lineWidth = c.lineWidth;
        fillBox(d, pixmap, gc, style, 40, 40, 160, 74);
        ASSERT_TRUE(softBoxMark().set) << c.what << ": fillBox was not drawn soft";
        EXPECT_NE(pixel(100, 57), fillColour)
            << c.what << ": the soft gradient, not the flat fill";
        XSync(d, False);
        unsigned long before = NextRequest(d);
        outlineBox(d, pixmap, gc, style, c.ox0, c.oy0, c.ox1, c.oy1);
        unsigned long sent = NextRequest(d) - before;
        EXPECT_FALSE(softBoxMark().set) << c.what;
        if (c.drawn) {
            EXPECT_GT(sent, 0u) << c.what;
            EXPECT_EQ(pixel(c.ox0, 57), borderColour) << c.what;
        } else {
            EXPECT_EQ(sent, 0u) << c.what;
        }
    }

    // A flat fill clears the mark, so its outline is drawn.
    setRounded(false, nullptr);
    softBoxMark() = SoftBoxMark{true, 40, 40, 160, 74};
    style.lineWidth = 1;
    fillBox(d, pixmap, gc, style, 40, 40, 160, 74);
    outlineBox(d, pixmap, gc, style, 40, 40, 160, 74);
    EXPECT_EQ(pixel(40, 57), borderColour);
}

TEST_F(Primitives, RaisedAndButtonBoxes) {
    // Flat: fill then outline.
    for (auto box : {raisedBox, buttonBox}) {
        clear(pixmap);
        style.radius = 0;
        style.lineWidth = 1;
        box(d, pixmap, gc, style, 10, 10, 70, 40);
        EXPECT_EQ(pixel(10, 10), borderColour);
        EXPECT_EQ(pixel(40, 25), fillColour);
    }
    // Soft: drawn by the renderer alone; the mark of another box is kept.
    setRounded(true, nullptr);
    for (auto box : {raisedBox, buttonBox}) {
        clear(pixmap);
        softBoxMark() = SoftBoxMark{true, 1, 2, 3, 4};
        box(d, pixmap, gc, style, 40, 40, 160, 74);
        EXPECT_TRUE(softBoxMark().set);
        EXPECT_EQ(softBoxMark().x1, 3);
        EXPECT_NE(pixel(100, 57), background);
        EXPECT_NE(pixel(100, 57), fillColour);
    }
}

TEST_F(Primitives, TheGCKeepsWhatThePrimitivesSet) {
    XGCValues v;
    style.lineWidth = 3;
    outlineBox(d, pixmap, gc, style, 10, 10, 70, 40);
    XGetGCValues(d, gc, GCForeground | GCLineWidth, &v);
    EXPECT_EQ(v.foreground, borderColour);
    EXPECT_EQ(v.line_width, 3);

    fillBox(d, pixmap, gc, style, 10, 10, 70, 40);
    XGetGCValues(d, gc, GCForeground | GCLineWidth, &v);
    EXPECT_EQ(v.foreground, fillColour);
    EXPECT_EQ(v.line_width, 3) << "not restored";

    drawCenteredText(d, pixmap, gc, style, 10, 10, 120, 40, "Hi");
    XGetGCValues(d, gc, GCForeground | GCFont, &v);
    EXPECT_EQ(v.foreground, textColour);
    EXPECT_EQ(v.font, style.font->fid);
}

TEST_F(Primitives, CentredTextMatchesTheTextDrawnAtItsPlace) {
    struct Case {
        bool rounded;
        int x0, y0, x1, y1;
        const char* text;
        const char* shown;
        int x, baseline;  // where the shown text must be drawn
    };
    // 8x13: 8 pixels a character, ascent 11, descent 2.
    // clang-format off
    const Case cases[] = {
        {false, 30, 20, 150, 50, "Hello", "Hello", 70, 39},  // x0 + 40
        {false, 30, 20, 151, 51, "Hello", "Hello", 70, 40},  // halves rounded down
        {false, 30, 20, 74, 50, "Hello", "Hello", 32, 39},   // just fits: at the inset
        {false, 30, 20, 70, 50, "Hello", "H...", 34, 39},
        {true, 30, 20, 150, 50, "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGH...", 46, 39},  // x0 + 16
        {false, 30, 60, 150, 40, "Hello", "Hello", 70, 54},  // upside-down box: floor of -11/2 is -6
    };
    // clang-format on
    Pixmap expected = XCreatePixmap(d, DefaultRootWindow(d), pixWidth, pixHeight, 24);
    for (const Case& c : cases) {
        setRounded(c.rounded, nullptr);
        clear(pixmap);
        drawCenteredText(d, pixmap, gc, style, c.x0, c.y0, c.x1, c.y1, c.text);
        clear(expected);
        XSetForeground(d, gc, textColour);
        XSetFont(d, gc, style.font->fid);
        XDrawString(d, expected, gc, c.x, c.baseline, c.shown, int(std::string(c.shown).size()));
        XImage* got = XGetImage(d, pixmap, 0, 0, pixWidth, pixHeight, AllPlanes, ZPixmap);
        XImage* want = XGetImage(d, expected, 0, 0, pixWidth, pixHeight, AllPlanes, ZPixmap);
        int mismatches = 0, inked = 0;
        for (int y = 0; y < pixHeight; ++y)
            for (int x = 0; x < pixWidth; ++x) {
                unsigned long w = XGetPixel(want, x, y) & 0xffffff;
                if ((XGetPixel(got, x, y) & 0xffffff) != w) ++mismatches;
                if (w == textColour) ++inked;
            }
        EXPECT_GT(inked, 0) << c.text;
        EXPECT_EQ(mismatches, 0) << c.text << " in " << c.x0 << "," << c.y0 << "-" << c.x1 << ","
                                 << c.y1;
        XDestroyImage(got);
        XDestroyImage(want);
    }
    XFreePixmap(d, expected);
}

TEST_F(Primitives, CentredTextDrawsNothingWithoutFontTextOrRoom) {
    Style noFont = style;
    noFont.font = nullptr;
    EXPECT_EQ(requests([&] { drawCenteredText(d, pixmap, gc, noFont, 0, 0, 120, 30, "Hello"); }),
              0u);
    EXPECT_EQ(requests([&] { drawCenteredText(d, pixmap, gc, style, 0, 0, 120, 30, ""); }), 0u);
    // 4 wide with inset 2 leaves no room at all.
    EXPECT_EQ(requests([&] { drawCenteredText(d, pixmap, gc, style, 0, 0, 4, 30, "Hello"); }),
              0u);
}

TEST_F(Primitives, FitTextTable) {
    struct Case {
        const char* text;
        int maxWidth;
        const char* fitted;
    };
    // clang-format off
    const Case cases[] = {
        {"Refresh", 20, "Re"},       // "..." (24) does not fit: no ellipsis
        {"Refresh", 40, "Re..."},
        {"Refresh", 56, "Refresh"},  // fits exactly
        {"Refresh", 55, "Ref..."},
        {"Refresh", 24, "..."},
        {"Refresh", 23, "Re"},
        {"Refresh", 7, ""},
        {"Refresh", 0, ""},
        {"Refresh", -5, ""},
        {"", 10, ""},
        {"", 0, ""},
    };
    // clang-format on
    // The same cut with 8-pixel characters and with no font (8 per byte).
    Style noFont = style;
    noFont.font = nullptr;
    for (const Style* s : {&style, &noFont})
        for (const Case& c : cases)
            EXPECT_EQ(fitText(*s, c.text, c.maxWidth), c.fitted)
                << c.text << " in " << c.maxWidth << (s->font ? " (8x13)" : " (no font)");

    // A long text, in a font of another width (7x13: "..." is 21 wide).
    std::string digits;
    for (int i = 0; i < 20; ++i) digits += "0123456789";
    Style seven = style;
    seven.font = loadFont(d, "7x13");
    ASSERT_NE(seven.font, nullptr);
    EXPECT_EQ(fitText(seven, digits, 100), "01234567890...");  // 98 wide
    EXPECT_EQ(fitText(seven, digits, 97), "0123456789...");
    EXPECT_EQ(fitText(seven, digits, 20), "01");
    EXPECT_EQ(fitText(noFont, digits, 100), "012345678...");
    EXPECT_EQ(fitText(noFont, digits, 1600), digits);
    EXPECT_EQ(fitText(noFont, digits, 1599), digits.substr(0, 196) + "...");

    // Cut between characters: a two-byte character stays whole or goes.
    EXPECT_EQ(fitText(noFont, "a\xc3\xa9z", 16), "a\xc3\xa9");
    EXPECT_EQ(fitText(noFont, "a\xc3\xa9z", 8), "a");
    const std::string e7 = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9z";  // 7 characters
    EXPECT_EQ(fitText(noFont, e7, 56), e7);
    EXPECT_EQ(fitText(noFont, e7, 48), "\xc3\xa9\xc3\xa9\xc3\xa9...");
    EXPECT_EQ(fitText(noFont, e7, 47), "\xc3\xa9\xc3\xa9...");
    EXPECT_EQ(fitText(noFont, e7, 23),
              "\xc3\xa9\xc3\xa9");  // no room for "...": whole characters
}

}  // namespace
