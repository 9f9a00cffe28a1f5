// The drawing calls note what they paint: every pixel the frame's record
// claims to know is the pixel the drawable shows, and what a fill, a thin
// frame or an image paints is known.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support/canvas.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/frame_paint.h"
#include "toolkit/glyphs.h"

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
    TestCanvas canvas;
    openScratchCanvas(canvas, display, kWidth, kHeight);
    // X copies areas only between drawables of equal depth, hence the default depth here.
    Pixmap other = XCreatePixmap(display, canvas.pixmap, kWidth, kHeight,
                                 unsigned(DefaultDepth(display, DefaultScreen(display))));
    const DrawTarget t{display, canvas.pixmap, canvas.gc};
    // Eight distinct values for a 4 x 2 image: a record with swapped rows or columns would
    // disagree with the screen.
    const std::vector<std::uint32_t> image = {0x010203, 0x040506, 0x070809, 0x0a0b0c,
                                              0x0d0e0f, 0x101112, 0x131415, 0x161718};

    struct Case {
        const char* what;
        int lineWidth;
        // False does not demand that the pixels be unknown; it only drops the check on blind. A
        // wrongly known pixel fails the test either way.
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
        {"image", 1, true, [&] { EXPECT_TRUE(putImage(t, 30, 40, 4, 2, image.data())); }},
        {"copy", 1, false, [&] { copyArea(t, other, 0, 0, 20, 10, 50, 45); }},
    };
    // clang-format on
    XSetForeground(display, canvas.gc, kInk);
    // Filled with ink so that the copy case brings in pixels that differ from the background.
    XFillRectangle(display, other, canvas.gc, 0, 0, kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginFramePaint(canvas.pixmap);
        // Wipes the previous case and, coming after beginFramePaint, makes the whole canvas known
        // as background. A call that then paints without telling the record leaves it stale: noted
        // stays 0x102030 where the drawable shows 0xf0e0d0, and the pixel counts as wrong.
        fillRect(t, 0, 0, kWidth, kHeight, kBackground);
        setLineWidth(t, c.lineWidth);
        c.draw();
        const Grab shown = grabPixels(display, canvas.pixmap, 0, 0, kWidth, kHeight);
        ASSERT_TRUE(shown.ok());
        int changed = 0, wrong = 0, blind = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::uint32_t noted = 0;
                // Asked one pixel at a time, so that an unknown neighbour cannot hide a known
                // pixel; noted is compared only when known is true.
                const bool known = paintedBackdrop(canvas.pixmap, x, y, 1, 1, &noted);
                const unsigned long pixel = shown.at(x, y);
                if (pixel != kBackground) ++changed;
                if (known && noted != pixel) ++wrong;
                if (!known && pixel != kBackground) ++blind;
            }
        }
        endFramePaint();
        // Without this, a call that paints nothing would pass the two checks below.
        EXPECT_GT(changed, 0) << "the call drew nothing";
        EXPECT_EQ(wrong, 0) << "pixels the record knows wrongly";
        if (c.drawnIsKnown) {
            EXPECT_EQ(blind, 0) << "drawn pixels the record does not know";
        }
    }
    XFreePixmap(display, other);
    closeScratchCanvas(canvas);
}

}  // namespace
