// The drawing calls note what they paint: every pixel the frame's record
// claims to know is the pixel the drawable shows, and what a fill, a thin
// frame or an image paints is known.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/canvas.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/font_outline.h"
#include "toolkit/frame_paint.h"
#include "toolkit/glyphs.h"
#include "toolkit/settings.h"
#include "toolkit/text_pixmaps.h"

namespace {

// Each case queries the record for every pixel, 80 x 60 = 4800 lookups, so the canvas stays small
// while the shapes below still fit.
constexpr int kWidth = 80;
constexpr int kHeight = 60;
// The counts in the loop tell drawn pixels by their difference from this colour, so neither kInk
// nor any pixel of the test image may equal it.
constexpr unsigned long kBackground = 0x102030;
constexpr unsigned long kInk = 0xf0e0d0;

TEST(Drawing, TheRecordKnowsOnlyWhatWasDrawn) {
    Display* display = sharedTestDisplay();
    ASSERT_NE(display, nullptr);
    XFontStruct* font = loadFont(display, kDefaultFont);
    ASSERT_NE(font, nullptr);
    // A two-byte font beside its CJK companion: text in runs of both.
    XFontStruct* wide = loadFont(display, "-misc-fixed-medium-r-normal--13-*-*-*-c-70-iso10646-1");
    ASSERT_NE(wide, nullptr);
    setCompanionFont(wide, loadFont(display, companionFontName(13)));
    XFontStruct* outline = loadFont(display, outlineFontName("monospace", 20));
    ASSERT_NE(outline, nullptr);
    TestCanvas canvas;
    openScratchCanvas(canvas, display, kWidth, kHeight);
    Pixmap other = XCreatePixmap(display, canvas.pixmap, kWidth, kHeight,
                                 unsigned(DefaultDepth(display, DefaultScreen(display))));
    const DrawTarget t{display, canvas.pixmap, canvas.gc};
    const std::vector<std::uint32_t> image = {0x010203, 0x040506, 0x070809, 0x0a0b0c,
                                              0x0d0e0f, 0x101112, 0x131415, 0x161718};

    struct Case {
        const char* what;
        int lineWidth;
        bool drawnIsKnown;  // every pixel the call changed is known afterwards
        std::function<void()> draw;
    };
    // clang-format off
    const Case cases[] = {
        {"fill", 1, true, [&] { fillRect(t, 10, 10, 30, 20, kInk); }},
        {"pie", 1, false, [&] { fillArc(t, 10, 10, 31, 21, 0, 270 * 64, kInk); }},
        {"thin frame", 1, true, [&] { outlineRect(t, 10, 10, 30, 20, kInk); }},
        {"frame of line 0", 0, false, [&] { outlineRect(t, 10, 10, 30, 20, kInk); }},
        {"wide frame", 3, false, [&] { outlineRect(t, 10, 10, 30, 20, kInk); }},
        {"wide diagonal", 4, false, [&] { drawLine(t, 70, 5, 8, 50, kInk); }},
        {"thin line", 1, false, [&] { drawLine(t, 20, 55, 20, 3, kInk); }},
        {"wide arc", 5, false, [&] { drawArc(t, 12, 8, 50, 40, 45 * 64, 300 * 64, kInk); }},
        // A negative bearing and glyphs below the baseline.
        {"text", 1, false, [&] { drawString(t, font, kInk, 2, 20, "Mgjy_\xc3\xa9\xe2\x82\xac"); }},
        {"wide text", 1, false, [&] { drawString(t, wide, kInk, 4, 40, "\xce\xa9\xe6\x97\xa5\t\xe8\xaa\x9e"); }},
        // Xft's blended edges, and the fallback faces' glyphs beside core ones.
        {"outline text", 1, false, [&] { drawString(t, outline, kInk, 1, 30, "Mgjy_W\xc3\xa9"); }},
        {"outline ASCII", 1, false, [&] { drawString(t, outline, kInk, 0, 25, "Wgjy_|M"); }},
        {"outline marks", 1, false, [&] { drawString(t, outline, kInk, 3, 45, "e\xcc\x81\xcc\xa3Q\xd7\x90"); }},
        {"fallback text", 1, false, [&] { drawString(t, font, kInk, 2, 40, "a\xd8\xa8\xd9\x8a\xd8\xaa\xf0\x9f\x98\x80"); }},
        {"image", 1, true, [&] { EXPECT_TRUE(putImage(t, 30, 40, 4, 2, image.data())); }},
        {"copy", 1, false, [&] { copyArea(t, other, 0, 0, 20, 10, 50, 45); }},
    };
    // clang-format on
    XSetForeground(display, canvas.gc, kInk);
    XFillRectangle(display, other, canvas.gc, 0, 0, kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginFramePaint(canvas.pixmap);
        fillRect(t, 0, 0, kWidth, kHeight, kBackground);
        setLineWidth(t, c.lineWidth);
        c.draw();
        const Grab shown = grabPixels(display, canvas.pixmap, 0, 0, kWidth, kHeight);
        ASSERT_TRUE(shown.ok());
        int changed = 0, wrong = 0, blind = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::uint32_t noted = 0;
                const bool known = paintedBackdrop(canvas.pixmap, x, y, 1, 1, &noted);
                const unsigned long pixel = shown.at(x, y);
                if (pixel != kBackground) ++changed;
                if (known && noted != pixel) ++wrong;
                if (!known && pixel != kBackground) ++blind;
            }
        }
        endFramePaint();
        EXPECT_GT(changed, 0) << "the call drew nothing";
        EXPECT_EQ(wrong, 0) << "pixels the record knows wrongly";
        if (c.drawnIsKnown) {
            EXPECT_EQ(blind, 0) << "drawn pixels the record does not know";
        }
    }
    XFreePixmap(display, other);
    closeScratchCanvas(canvas);
}

// In a partial frame outline text is clipped to the frame's rectangles,
// and a text they miss sends nothing; the next full frame draws it whole.
TEST(Drawing, APartialFrameClipsOutlineText) {
    Display* display = sharedTestDisplay();
    ASSERT_NE(display, nullptr);
    XFontStruct* outline = loadFont(display, outlineFontName("monospace", 20));
    XFontStruct* fixed = loadFont(display, kDefaultFont);
    ASSERT_TRUE(outline && fixed);
    constexpr int width = 200, clipRight = 50;
    TestCanvas canvas;
    openScratchCanvas(canvas, display, width, kHeight);
    const DrawTarget t{display, canvas.pixmap, canvas.gc};
    auto inkRight = [&](bool wholeFrame, const std::function<void()>& draw) {
        fillRect(t, 0, 0, width, kHeight, kBackground);
        if (wholeFrame)
            beginFramePaint(canvas.pixmap);
        else
            beginPartialFramePaint(canvas.pixmap, {{0, 0, clipRight, kHeight}});
        draw();
        endFramePaint();
        const Grab shown = grabPixels(display, canvas.pixmap, 0, 0, width, kHeight);
        int left = 0, right = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < width; ++x)
                (x < clipRight ? left : right) += shown.at(x, y) != kBackground;
        EXPECT_GT(left, 0) << "drawn inside the frame's rectangle";
        return right;
    };
    // Ten letters of the outline face, and fallback glyphs beside core ones.
    const std::function<void()> texts[] = {
        [&] { drawString(t, outline, kInk, 4, 40, "MMMMMMMMMM"); },
        [&] {
            drawString(t, fixed, kInk, 4, 40,
                       "a\xd8\xa8\xd8\xa8\xd8\xa8\xd8\xa8\xd8\xa8\xd8\xa8\xd8\xa8\xd8\xa8");
        },
    };
    for (const auto& draw : texts) {
        EXPECT_EQ(inkRight(false, draw), 0) << "nothing past the frame's rectangle";
        EXPECT_GT(inkRight(true, draw), 0) << "a full frame is not clipped";
    }
    beginPartialFramePaint(canvas.pixmap, {{0, 0, clipRight, kHeight}});
    const unsigned long before = NextRequest(display);
    drawString(t, outline, kInk, 100, 40, "MM");
    drawString(t, fixed, kInk, 100, 40, "\xd8\xa8\xd8\xa8");
    EXPECT_EQ(NextRequest(display), before) << "a text outside the rectangles sends nothing";
    endFramePaint();
    closeScratchCanvas(canvas);
}

// Outline text kept on the server shows the pixels of the text composed in
// place: drawn twice (the second time copied from what the first kept),
// then once with nothing kept, each scene gives the same picture. The scenes
// run in turn, the texts kept by one still there for the next: the same text
// in another colour or over another fill is not the one kept, a fill of
// another colour under part of its box is no single backdrop, and a partial
// frame clips the copy as it clips the composition.
TEST(Drawing, KeptOutlineTextIsThePictureComposedInPlace) {
    Display* display = sharedTestDisplay();
    ASSERT_NE(display, nullptr);
    XFontStruct* outline = loadFont(display, outlineFontName("monospace", 26));
    ASSERT_NE(outline, nullptr);
    constexpr int width = 240, height = 50;
    constexpr unsigned long kOtherInk = 0x20f040, kOtherFill = 0x503010;
    TestCanvas canvas;
    openScratchCanvas(canvas, display, width, height);
    const DrawTarget t{display, canvas.pixmap, canvas.gc};
    const std::vector<XRectangle> leftHalf = {{0, 0, 100, height}};
    struct Scene {
        const char* what;
        const std::vector<XRectangle>* clip;  // null: a full frame
        std::function<void()> draw;
    };
    // clang-format off
    const Scene scenes[] = {
        {"over one fill", nullptr, [&] {
            fillRect(t, 0, 0, width, height, kBackground);
            drawString(t, outline, kInk, 6, 34, "Kept gjy 0123"); }},
        {"in another colour", nullptr, [&] {
            fillRect(t, 0, 0, width, height, kBackground);
            drawString(t, outline, kOtherInk, 6, 34, "Kept gjy 0123"); }},
        {"over another fill", nullptr, [&] {
            fillRect(t, 0, 0, width, height, kOtherFill);
            drawString(t, outline, kInk, 6, 34, "Kept gjy 0123"); }},
        {"a fill across part of its box", nullptr, [&] {
            fillRect(t, 0, 0, width, height, kBackground);
            fillRect(t, 40, 0, 30, height, kOtherFill);
            drawString(t, outline, kInk, 6, 34, "Kept gjy 0123"); }},
        {"a partial frame across it", &leftHalf, [&] {
            fillRect(t, 0, 0, width, height, kBackground);
            drawString(t, outline, kInk, 6, 34, "Kept gjy 0123"); }},
    };
    // clang-format on
    // Its own GC: a partial frame leaves its clip on the drawing calls' GC.
    GC blank = XCreateGC(display, canvas.pixmap, 0, nullptr);
    XSetForeground(display, blank, 0x123457);  // in no scene
    auto picture = [&](const Scene& scene) {
        XFillRectangle(display, canvas.pixmap, blank, 0, 0, width, height);
        if (scene.clip != nullptr)
            beginPartialFramePaint(canvas.pixmap, *scene.clip);
        else
            beginFramePaint(canvas.pixmap);
        scene.draw();
        endFramePaint();
        const Grab shown = grabPixels(display, canvas.pixmap, 0, 0, width, height);
        std::vector<unsigned long> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(shown.at(x, y));
        return pixels;
    };
    const std::size_t keptBefore = keptTextCount();
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.what);
        keptTextEnabled() = true;
        picture(scene);
        const std::vector<unsigned long> kept = picture(scene);
        keptTextEnabled() = false;
        const std::vector<unsigned long> composed = picture(scene);
        keptTextEnabled() = true;
        ASSERT_EQ(kept.size(), composed.size());
        std::size_t at = 0;
        while (at < kept.size() && kept[at] == composed[at]) ++at;
        EXPECT_EQ(at, kept.size())
            << "first different pixel at row " << at / width << ", column " << at % width;
    }
    EXPECT_GE(keptTextCount(), keptBefore + 3) << "the three texts over one fill were kept";
    XFreeGC(display, blank);
    closeScratchCanvas(canvas);
}

// A text is kept the second time it is drawn over the same pixel, not the
// first: one drawn once (a process's age) costs no pixmap.
TEST(Drawing, AnOutlineTextIsKeptTheSecondTimeItIsDrawn) {
    Display* display = sharedTestDisplay();
    ASSERT_NE(display, nullptr);
    XFontStruct* outline = loadFont(display, outlineFontName("monospace", 26));
    ASSERT_NE(outline, nullptr);
    TestCanvas canvas;
    openScratchCanvas(canvas, display, 200, kHeight);
    const DrawTarget t{display, canvas.pixmap, canvas.gc};
    auto frame = [&] {
        beginFramePaint(canvas.pixmap);
        fillRect(t, 0, 0, 200, kHeight, kBackground);
        drawString(t, outline, kInk, 4, 40, "01h 02m 03s");
        endFramePaint();
    };
    const std::size_t before = keptTextCount();
    frame();
    EXPECT_EQ(keptTextCount(), before) << "kept the first time";
    frame();
    EXPECT_EQ(keptTextCount(), before + 1) << "not kept the second time";
    frame();
    EXPECT_EQ(keptTextCount(), before + 1) << "kept again";
    closeScratchCanvas(canvas);
}

// A set of arcs shows the pixels of drawArc for each in turn, at line widths
// 1 and 3, at two places (the second drawn from the bitmap the first kept),
// and clipped as drawArc is in a partial frame.
TEST(Drawing, AnArcSetIsItsArcsDrawnInTurn) {
    Display* display = sharedTestDisplay();
    ASSERT_NE(display, nullptr);
    constexpr int width = 160, height = 120;
    TestCanvas canvas;
    openScratchCanvas(canvas, display, width, height);
    const DrawTarget t{display, canvas.pixmap, canvas.gc};
    constexpr int q = 90 * 64;
    // The rings of a rounded box's corners, and arcs that cross each other.
    const std::vector<XArc> rings = {{0, 0, 24, 24, q, q},       {60, 0, 24, 24, 0, q},
                                     {60, 40, 24, 24, 3 * q, q}, {0, 40, 24, 24, 2 * q, q},
                                     {-1, -1, 26, 26, q, q},     {59, 39, 26, 26, 3 * q, q}};
    const std::vector<XArc> crossing = {{0, 0, 50, 30, 10 * 64, 300 * 64},
                                        {20, 5, 33, 47, 200 * 64, 250 * 64}};
    const std::vector<XRectangle> band = {{0, 20, width, 25}};
    struct Case {
        const char* what;
        const std::vector<XArc>* arcs;
        int lineWidth;
        int x, y;
        const std::vector<XRectangle>* clip;
    } cases[] = {
        {"rings", &rings, 1, 10, 12, nullptr},
        {"the same rings elsewhere", &rings, 1, 63, 41, nullptr},
        {"the same rings, wide", &rings, 3, 63, 41, nullptr},
        {"crossing arcs, wide", &crossing, 3, 30, 30, nullptr},
        {"the same, elsewhere", &crossing, 3, 97, 61, nullptr},
        {"rings in a partial frame", &rings, 1, 20, 10, &band},
    };
    auto picture = [&](const Case& c, bool asSet) {
        XSetForeground(display, canvas.gc, kBackground);
        XSetClipMask(display, canvas.gc, None);
        XFillRectangle(display, canvas.pixmap, canvas.gc, 0, 0, width, height);
        if (c.clip != nullptr)
            beginPartialFramePaint(canvas.pixmap, *c.clip);
        else
            beginFramePaint(canvas.pixmap);
        setLineWidth(t, c.lineWidth);
        if (asSet) {
            drawArcSet(t, c.x, c.y, *c.arcs, kInk);
        } else {
            for (const XArc& a : *c.arcs)
                drawArc(t, c.x + a.x, c.y + a.y, a.width, a.height, a.angle1, a.angle2, kInk);
        }
        endFramePaint();
        const Grab shown = grabPixels(display, canvas.pixmap, 0, 0, width, height);
        std::vector<unsigned long> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(shown.at(x, y));
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned long> inTurn = picture(c, false);
        const std::vector<unsigned long> asSet = picture(c, true);
        ASSERT_EQ(inTurn.size(), asSet.size());
        EXPECT_NE(std::count(inTurn.begin(), inTurn.end(), kInk), 0) << "no arc drawn";
        std::size_t at = 0;
        while (at < inTurn.size() && inTurn[at] == asSet[at]) ++at;
        EXPECT_EQ(at, inTurn.size())
            << "first different pixel at row " << at / width << ", column " << at % width;
    }
    setLineWidth(t, 1);
    closeScratchCanvas(canvas);
}

// Above scale 1 a frame wider than one pixel is drawn as fills: the same
// pixels as the wide rectangle the server draws, for even and odd widths,
// down to frames narrower than their line (one of no width stays a line).
TEST(Drawing, AWideFrameAboveScaleOneIsTheServersWideRectangle) {
    Display* display = sharedTestDisplay();
    ASSERT_NE(display, nullptr);
    constexpr int width = 60, height = 50;
    TestCanvas canvas;
    openScratchCanvas(canvas, display, width, height);
    const DrawTarget t{display, canvas.pixmap, canvas.gc};
    struct Case {
        int lineWidth, x, y, w, h;
    } cases[] = {{2, 10, 10, 30, 20}, {3, 10, 10, 30, 20}, {4, 9, 8, 31, 21},
                 {5, 12, 11, 3, 2},   {2, 20, 20, 0, 7},   {6, 30, 25, 1, 1}};
    auto picture = [&](const Case& c, bool asFills) {
        XSetForeground(display, canvas.gc, kBackground);
        XFillRectangle(display, canvas.pixmap, canvas.gc, 0, 0, width, height);
        setLineWidth(t, c.lineWidth);
        applyScale(asFills ? 2.0 : 1.0);
        outlineRect(t, c.x, c.y, c.w, c.h, kInk);
        applyScale(1.0);
        const Grab shown = grabPixels(display, canvas.pixmap, 0, 0, width, height);
        std::vector<unsigned long> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(shown.at(x, y));
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.lineWidth << ", " << c.w << "x" << c.h);
        const std::vector<unsigned long> drawn = picture(c, false);
        const std::vector<unsigned long> filled = picture(c, true);
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), kInk), 0);
        std::size_t at = 0;
        while (at < drawn.size() && drawn[at] == filled[at]) ++at;
        EXPECT_EQ(at, drawn.size())
            << "first different pixel at row " << at / width << ", column " << at % width;
    }
    setLineWidth(t, 1);
    closeScratchCanvas(canvas);
}

int errorsSeen = 0;
int countError(Display*, XErrorEvent*) {
    ++errorsSeen;
    return 0;
}

// Outline text drawn into more windows than the Xft surfaces kept: the
// least recently used go, those of windows already destroyed among them
// (whose pictures the server freed with them) without an error.
TEST(Drawing, TheOutlineSurfacesOfDestroyedWindowsGoQuietly) {
    Display* display = sharedTestDisplay();
    ASSERT_NE(display, nullptr);
    XFontStruct* outline = loadFont(display, outlineFontName("monospace", 20));
    ASSERT_NE(outline, nullptr);
    XSync(display, False);
    errorsSeen = 0;
    const XErrorHandler previous = XSetErrorHandler(countError);
    const int screen = DefaultScreen(display);
    for (int i = 0; i < 24; ++i) {
        const Window w = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 80, 40,
                                             0, 0, WhitePixel(display, screen));
        drawString({display, w, DefaultGC(display, screen)}, outline, kInk, 2, 30, "Mg");
        if (i < 12) XDestroyWindow(display, w);
    }
    XSync(display, False);
    EXPECT_EQ(errorsSeen, 0);
    XSetErrorHandler(previous);
}

}  // namespace
