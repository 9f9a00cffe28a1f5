// The soft box renderer: the rasteriser as a pure function, the image cache,
// and renderSoftBox against a real X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/x_errors.h"
#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/drawing.h"
#include "toolkit/frame_notes.h"
#include "toolkit/frame_paint.h"
#include "toolkit/settings.h"
#include "toolkit/soft_box.h"

namespace {

// Colours with three different channels so that a swapped channel shows.
constexpr Rgb kTop{100, 60, 20};
constexpr Rgb kBottom{200, 160, 120};
constexpr Rgb kBorder{250, 250, 250};
constexpr Rgb kBackdrop{13, 17, 23};

// The look as a dark theme leaves it.
void useDarkLook() {
    RoundedLook& look = roundedLook();
    look.enabled = true;
    look.shadowStrength = 0.45;
    look.backdropColor = kBackdrop;
}

// The standard fixture: a 120x34 box, radius 8, at shadow scale 1.0.
SoftBoxParams standardBox() {
    useDarkLook();
    return softBoxParams(120, 34, 8, kTop, kBottom, kBorder, 1.0, nullptr);
}

// Pixel at box coordinates (col, row); the box starts at (margin, margin).
std::uint32_t at(const SoftBoxImage& image, int col, int row) {
    int i = col + image.margin;
    int k = row + image.margin;
    return image.pixels[static_cast<std::size_t>(k) * image.imageWidth + i];
}

unsigned long rgbWord(int r, int g, int b) {
    return (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) |
           static_cast<unsigned long>(b);
}

std::string hex(unsigned long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lX", v);
    return buf;
}

// A scratch canvas filled with one pixel value.
TestCanvas makeScratch(Display* d, int width, int height, unsigned long fill) {
    TestCanvas s;
    openScratchCanvas(s, d, width, height);
    fillCanvas(s, fill);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters and image geometry

TEST(SoftBoxParams, StandardDarkBoxHasMarginTwentyFourAndA168x82Image) {
    SoftBoxParams p = standardBox();
    EXPECT_EQ(p.radius, 8);
    EXPECT_EQ(p.edgeWidth, 1);
    EXPECT_EQ(p.shadowOffset, 6);
    EXPECT_EQ(p.shadowBlur, 16);
    EXPECT_DOUBLE_EQ(p.shadowStrength, 0.45);
    EXPECT_EQ(p.backdrop, kBackdrop);
    EXPECT_EQ(softBoxMargin(p), 24);

    SoftBoxImage image = rasterizeSoftBox(p);
    EXPECT_EQ(image.margin, 24);
    EXPECT_EQ(image.imageWidth, 168);
    EXPECT_EQ(image.imageHeight, 82);
    EXPECT_EQ(image.pixels.size(), 168u * 82u);
}

TEST(SoftBoxParams, RadiusLimitScaleAndBackdropChoice) {
    useDarkLook();
    // The radius cannot exceed half the shorter side.
    EXPECT_EQ(softBoxParams(10, 4, 8, kTop, kBottom, kBorder, 1.0, nullptr).radius, 2);
    EXPECT_EQ(softBoxParams(7, 30, 8, kTop, kBottom, kBorder, 1.0, nullptr).radius, 3);
    // fillBox's half scale halves the strength.
    EXPECT_DOUBLE_EQ(
        softBoxParams(50, 20, 8, kTop, kBottom, kBorder, 0.5, nullptr).shadowStrength, 0.225);
    // A caller's backdrop wins over the look's.
    Rgb own{1, 2, 3};
    EXPECT_EQ(softBoxParams(50, 20, 8, kTop, kBottom, kBorder, 1.0, &own).backdrop, own);
    // Without a shadow only the anti-aliasing margin is left.
    SoftBoxParams flat = softBoxParams(50, 20, 8, kTop, kBottom, kBorder, 0.0, nullptr);
    EXPECT_EQ(softBoxMargin(flat), 2);
    SoftBoxImage image = rasterizeSoftBox(flat);
    EXPECT_EQ(image.imageWidth, 54);
    EXPECT_EQ(image.imageHeight, 24);
}

// ---------------------------------------------------------------------------
// The rasteriser, pixel by pixel

// Values worked out by hand from the formulas for the standard fixture
// (hw 60, hh 17, r 8, shadow strength 0.45, offset 6, blur 16).
TEST(SoftBoxRaster, HandComputedPixelsOfTheStandardBox) {
    struct Case {
        int col, row;
        std::uint32_t expected;
        const char* why;
    };
    const Case cases[] = {
        // Row 17, t = 17/33: 151.52, 111.52, 71.52; far inside, opaque.
        {60, 17, 0xFF987048, "far inside: row colour at alpha 255"},
        // d = -0.5: coverage 1, half way to the border: (100+250)/2 ...
        {60, 0, 0xFFAF9B87, "top edge: top colour turned half towards border"},
        {60, 33, 0xFFE1CDB9, "bottom edge: bottom colour turned half towards border"},
        {0, 17, 0xFFC9B5A1, "left edge: row colour (152,112,72) half towards border"},
        // d = sqrt(60.5) - 8 = -0.2218, C = 0.7218; shadow d 4.7475, S = 0.04823;
        // A = 0.73524 -> 187; colour (218,209,200) * C / A -> (214,205,196).
        {2, 2, 0xBBD6CDC4, "corner, partly covered"},
        // C = 0.5943, S = 0.03447, A = 0.60829 -> 155; (236,232,229) -> (231,227,224).
        {3, 1, 0x9BE7E3E0, "corner, top row, partly covered"},
        // Below the box: C = 0, shadow d = -3.5, v = 0.71875, S = 0.36324 -> 92.6.
        {60, 36, 0x5D000000, "shadow under the bottom edge"},
        // Left of the box: shadow d = 1.1924, S = 0.17507 -> 44.6.
        {-1, 10, 0x2D000000, "shadow beside the left edge"},
        // Just outside the bottom-right corner: S = 0.23982 -> 61.2.
        {119, 33, 0x3D000000, "outside the corner, inside the shadow"},
        // Top-left corner pixel: S = 0.0016, 255 S = 0.41 rounds to 0.
        {0, 0, 0x00000000, "outside the corner where the shadow has faded"},
        {-24, -24, 0x00000000, "image corner: fully transparent"},
    };
    SoftBoxImage image = rasterizeSoftBox(standardBox());
    for (const Case& c : cases)
        EXPECT_EQ(hex(at(image, c.col, c.row)), hex(c.expected))
            << c.why << " at (" << c.col << "," << c.row << ")";
}

TEST(SoftBoxRaster, PixelOutsideTheCornerIsTranslucentBlackShadow) {
    SoftBoxParams p = standardBox();
    SoftBoxImage image = rasterizeSoftBox(p);
    // Just below-right of the bottom-right corner, and just below-left of the
    // bottom-left one: inside the shadow, outside the box.
    for (auto [col, row] : {std::pair{119, 33}, std::pair{0, 34}, std::pair{120, 34}}) {
        std::uint32_t s = at(image, col, row);
        unsigned alpha = s >> 24;
        EXPECT_EQ(s & 0xFFFFFFu, 0u) << col << "," << row;
        EXPECT_GT(alpha, 0u) << col << "," << row;
        EXPECT_LT(alpha, 255 * 0.45) << col << "," << row;
    }
}

TEST(SoftBoxRaster, MiddleColumnRunsFromTopToBottomWithHalfBlendedEdgeRows) {
    SoftBoxImage image = rasterizeSoftBox(standardBox());
    // First and last rows: full coverage, half way to the border.
    EXPECT_EQ(hex(at(image, 60, 0)), hex(0xFFAF9B87));
    EXPECT_EQ(hex(at(image, 60, 33)), hex(0xFFE1CDB9));
    // Row 1 (t = 1/33): 103.03, 63.03, 23.03; row 32 (t = 32/33): 196.97, ...
    EXPECT_EQ(hex(at(image, 60, 1)), hex(0xFF673F17));
    EXPECT_EQ(hex(at(image, 60, 32)), hex(0xFFC59D75));
    // In between, opaque and running steadily from top towards bottom.
    std::uint32_t previous = at(image, 60, 1);
    for (int row = 2; row <= 32; ++row) {
        std::uint32_t s = at(image, 60, row);
        EXPECT_EQ(s >> 24, 255u) << row;
        EXPECT_GE(s & 0xFFFFFFu, previous & 0xFFFFFFu) << row;
        int red = (s >> 16) & 0xFF, green = (s >> 8) & 0xFF, blue = s & 0xFF;
        EXPECT_EQ(red - green, 40) << row;
        EXPECT_EQ(green - blue, 40) << row;
        previous = s;
    }
}

TEST(SoftBoxRaster, TinyBoxHasNoFarInsideSpan) {
    useDarkLook();
    // 3x3, radius limited to 1: the centre is 1.5 deep, outside the edge band;
    // row 1 is half way down: (150, 110, 70).
    SoftBoxImage image =
        rasterizeSoftBox(softBoxParams(3, 3, 8, kTop, kBottom, kBorder, 1.0, nullptr));
    EXPECT_EQ(image.imageWidth, 51);
    EXPECT_EQ(hex(at(image, 1, 1)), hex(0xFF966E46));
    // The middle of an edge: d = -0.5, half way to the border at full coverage;
    // row 0 is the top colour (100, 60, 20) -> (175, 155, 135).
    EXPECT_EQ(hex(at(image, 1, 0)), hex(0xFFAF9B87));
}

TEST(SoftBoxRaster, OpaqueFormComposesOverTheBackdrop) {
    struct Case {
        int col, row;
        std::uint32_t expected;
        const char* why;
    };
    const Case cases[] = {
        {60, 17, 0x00987048, "far inside: row colour"},
        {60, 0, 0x00AF9B87, "full coverage edge: the edge colour alone"},
        // Backdrop (13,17,23) x (1 - 0.36324) = (8.28, 10.82, 14.65).
        {60, 36, 0x00080B0F, "shadow: backdrop darkened"},
        // Dark backdrop (12,16,22) + ((218,209,200) - it) x 0.72183.
        {2, 2, 0x00A19B96, "partly covered corner over the dark backdrop"},
        {-24, -24, 0x000D1117, "beyond the shadow: the backdrop itself"},
    };
    SoftBoxImage image = rasterizeOpaqueSoftBox(standardBox());
    EXPECT_EQ(image.imageWidth, 168);
    EXPECT_EQ(image.imageHeight, 82);
    for (const Case& c : cases)
        EXPECT_EQ(hex(at(image, c.col, c.row)), hex(c.expected))
            << c.why << " at (" << c.col << "," << c.row << ")";
}

// ---------------------------------------------------------------------------
// Composing over a read-back of any layout

namespace {

// A read-back as a server might send it, built byte by byte so that the
// layout is exactly the one named. The top byte of a 32-bit pixel carries
// junk that must not reach the result.
struct ReadBack {
    std::vector<unsigned char> bytes;
    XImage image{};
};

bool makeReadBack(int width, int height, int bitsPerPixel, int byteOrder, int padBytes,
                  unsigned long (*colourAt)(int x, int y), ReadBack& out) {
    const int bytesPerPixel = bitsPerPixel / 8;
    const int rowBytes = (width * bytesPerPixel + 3) / 4 * 4 + padBytes;
    // Word aligned, as malloc gives the data of a real read-back.
    out.bytes.assign(static_cast<std::size_t>(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long c = colourAt(x, y) | 0xAB000000ul;
            unsigned char* at = out.bytes.data() + y * rowBytes + x * bytesPerPixel;
            for (int i = 0; i < bytesPerPixel; ++i) {
                const int shift = byteOrder == LSBFirst ? 8 * i : 8 * (bytesPerPixel - 1 - i);
                at[i] = static_cast<unsigned char>((c >> shift) & 0xFF);
            }
        }
    }
    XImage& im = out.image;
    im.width = width;
    im.height = height;
    im.xoffset = 0;
    im.format = ZPixmap;
    im.data = reinterpret_cast<char*>(out.bytes.data());
    im.byte_order = byteOrder;
    im.bitmap_unit = 32;
    im.bitmap_bit_order = byteOrder;
    im.bitmap_pad = 32;
    im.depth = 24;
    im.bytes_per_line = rowBytes;
    im.bits_per_pixel = bitsPerPixel;
    im.red_mask = 0xFF0000;
    im.green_mask = 0x00FF00;
    im.blue_mask = 0x0000FF;
    return XInitImage(&im) != 0;
}

}  // namespace

// A 40x30 read-back under box columns -10..29 and rows -10..19 of the
// standard box: transparent margin, shadow, the top-left corner, the edges
// and the far inside. The window under it is a gradient, so that a pixel
// taken from the wrong place shows: (40 + 4x, 80 + 4y, 120).
TEST(SoftBoxCompose, EveryReadBackLayoutGivesTheSamePixels) {
    const SoftBoxImage& image = cachedSoftBox(standardBox());
    constexpr int kW = 40, kH = 30, kCol = 24 - 10, kRow = 24 - 10;
    auto gradient = [](int x, int y) { return rgbWord(40 + 4 * x, 80 + 4 * y, 120); };

    struct Probe {
        int col, row;  // box coordinates
        unsigned long expected;
        const char* why;
    };
    const Probe probes[] = {
        {-10, -10, rgbWord(40, 80, 120), "alpha 0: the window pixel"},
        // (214,205,196) at alpha 187 over (88,128,120): 46002/255 ...
        {2, 2, rgbWord(180, 184, 175), "partly covered corner"},
        // (231,227,224) at alpha 155 over (92,124,120).
        {3, 1, rgbWord(176, 186, 183), "corner, top row"},
        // Black at alpha 45 over (76,160,120): 76 x 210 / 255 = 62.6 ...
        {-1, 10, rgbWord(62, 131, 98), "shadow beside the left edge"},
        {0, 17, rgbWord(201, 181, 161), "left edge: opaque"},
        {29, 0, rgbWord(175, 155, 135), "top edge: opaque"},
        // Row 15: t = 15/33 gives (145.45, 105.45, 65.45).
        {20, 15, rgbWord(145, 105, 65), "far inside: row colour"},
    };
    struct Layout {
        const char* name;
        int bitsPerPixel, byteOrder, padBytes;
    };
    // clang-format off
    const Layout layouts[] = {
        {"32-bit LSBFirst", 32, LSBFirst, 0},
        {"32-bit LSBFirst, padded rows", 32, LSBFirst, 12},
        {"32-bit MSBFirst", 32, MSBFirst, 0},
        {"24-bit LSBFirst", 24, LSBFirst, 0},
        {"24-bit MSBFirst", 24, MSBFirst, 4},
    };
    // clang-format on
    std::vector<std::uint32_t> first;
    for (const Layout& l : layouts) {
        ReadBack under;
        ASSERT_TRUE(
            makeReadBack(kW, kH, l.bitsPerPixel, l.byteOrder, l.padBytes, +gradient, under))
            << l.name;
        std::vector<std::uint32_t> out(kW * kH, 0xDEADBEEFu);
        composeSoftBox(image, kCol, kRow, under.image, out.data());
        for (const Probe& p : probes)
            EXPECT_EQ(hex(out[(p.row + 10) * kW + p.col + 10]), hex(p.expected))
                << p.why << " at box (" << p.col << "," << p.row << "), " << l.name;
        if (first.empty()) {
            first = out;
            continue;
        }
        int differing = 0;
        for (std::size_t i = 0; i < out.size(); ++i) differing += out[i] != first[i];
        EXPECT_EQ(differing, 0) << l.name << " against " << layouts[0].name;
    }
}

// ---------------------------------------------------------------------------
// The image cache

TEST(SoftBoxCache, HitsDoNotRasteriseAndThe1026thImageEmptiesIt) {
    useDarkLook();
    auto params = [](int n) {
        // Distinct keys by the top colour; 3x3 keeps the images small.
        Rgb top{n % 256, (n / 256) % 256, 7};
        return softBoxParams(3, 3, 1, top, kBottom, kBorder, 1.0, nullptr);
    };
    // Fill with keys of this test alone until the cache holds 1025 images
    // (other tests of this process may have left some behind).
    const std::size_t start = softBoxCacheSize();
    ASSERT_LE(start, 1025u);
    const unsigned long rasterised = softBoxRasterCount();
    int n = 0;
    while (softBoxCacheSize() < 1025) cachedSoftBox(params(n++));
    EXPECT_EQ(softBoxCacheSize(), 1025u);
    EXPECT_EQ(softBoxRasterCount() - rasterised, 1025u - start);

    // Hits leave both alone and hand back the stored image.
    const SoftBoxImage& again = cachedSoftBox(params(17));
    EXPECT_EQ(again.imageWidth, 51);
    EXPECT_EQ(softBoxCacheSize(), 1025u);
    EXPECT_EQ(softBoxRasterCount() - rasterised, 1025u - start);

    // Key 1025 has top (1, 4, 7): its centre row is half way to the bottom,
    // (100.5, 82, 63.5), halves rounded away from zero.
    const SoftBoxImage& last = cachedSoftBox(params(1025));
    EXPECT_EQ(softBoxCacheSize(), 1u);
    EXPECT_TRUE(softBoxCacheHolds(params(1025)));
    EXPECT_FALSE(softBoxCacheHolds(params(17)));
    EXPECT_EQ(last.imageWidth, 51);
    EXPECT_EQ(hex(at(last, 1, 1)), hex(0xFF655240));
}

// Large boxes empty the cache by their bytes long before their count: a
// 1000x1000 box is a 1048x1048 image, 4.4 MB, so the image that arrives
// while more than 64 MB are held starts the cache again from empty.
TEST(SoftBoxCache, ImagesHoldingMoreThan64MegabytesEmptyIt) {
    useDarkLook();
    constexpr std::size_t bound = std::size_t(64) << 20;
    auto params = [](int n) {
        return softBoxParams(1000, 1000 + n, 8, Rgb{n % 256, 3, 5}, kBottom, kBorder, 1.0,
                             nullptr);
    };
    // Start from a cache holding this test's first image alone.
    int n = 0;
    while (softBoxCacheSize() != 1 || !softBoxCacheHolds(params(n - 1))) {
        cachedSoftBox(params(n++));
        ASSERT_LT(n, 40) << "the cache was never emptied by its bytes";
    }
    const int first = n - 1;
    std::size_t peak = softBoxCacheBytes();
    while (softBoxCacheBytes() <= bound) {
        cachedSoftBox(params(n++));
        peak = std::max(peak, softBoxCacheBytes());
        ASSERT_LT(n, first + 40) << "the cache never passed 64 MB";
    }
    // Passed 64 MB with a few images, far below the count bound.
    EXPECT_LT(softBoxCacheSize(), 20u);
    EXPECT_TRUE(softBoxCacheHolds(params(first)));
    EXPECT_LE(peak, bound + std::size_t(1060 * 1100 * 4 + 1100 * sizeof(SoftBoxRowRuns)));

    // A hit brings no new image and leaves it alone.
    cachedSoftBox(params(first));
    EXPECT_GT(softBoxCacheBytes(), bound);
    // The next new image empties it: only that one is held.
    const SoftBoxImage& last = cachedSoftBox(params(n));
    EXPECT_EQ(softBoxCacheSize(), 1u);
    EXPECT_FALSE(softBoxCacheHolds(params(first)));
    EXPECT_TRUE(softBoxCacheHolds(params(n)));
    EXPECT_EQ(softBoxCacheBytes(),
              last.pixels.size() * 4 + last.rowRuns.size() * sizeof(SoftBoxRowRuns));
    EXPECT_EQ(last.imageWidth, 1048);
}

// ---------------------------------------------------------------------------
// renderSoftBox on the real server

TEST(SoftBoxRender, DeclinesBoxesTwoPixelsThinAndDrawsThreeByThree) {
    useDarkLook();
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    TestCanvas s = makeScratch(d, 200, 200, 0x000000);
    struct Case {
        int x0, y0, x1, y1;
        bool drawn;
    };
    // clang-format off
    const Case cases[] = {
        {50, 50, 53, 53, true},   // 3x3
        {50, 50, 52, 100, false}, // 2x50
        {50, 50, 100, 52, false}, // 50x2
        {50, 50, 50, 80, false},  // empty
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(renderSoftBox(d, s.pixmap, s.gc, c.x0, c.y0, c.x1, c.y1, 8, kTop, kBottom,
                                kBorder, 1.0, nullptr),
                  c.drawn)
            << c.x1 - c.x0 << "x" << c.y1 - c.y0;
    // The 3x3 box really is there: its centre is the row colour (150, 110, 70).
    EXPECT_EQ(hex(pixelAt(d, s.pixmap, 51, 51)), hex(rgbWord(150, 110, 70)));
    closeScratchCanvas(s);
    XCloseDisplay(d);
}

TEST(SoftBoxRender, BoxWhollyLeftOfTheDrawableSendsOnlyTheGeometryRequest) {
    useDarkLook();
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    TestCanvas s = makeScratch(d, 300, 100, 0x102030);
    XSync(d, False);

    // x1 + margin = 0: the image ends at column 0 exactly.
    unsigned long before = NextRequest(d);
    EXPECT_TRUE(renderSoftBox(d, s.pixmap, s.gc, -144, 10, -24, 44, 8, kTop, kBottom, kBorder,
                              1.0, nullptr));
    EXPECT_EQ(NextRequest(d) - before, 1u) << "only XGetGeometry";

    // One column further right the image touches the drawable: geometry,
    // read-back and put.
    before = NextRequest(d);
    EXPECT_TRUE(renderSoftBox(d, s.pixmap, s.gc, -143, 10, -23, 44, 8, kTop, kBottom, kBorder,
                              1.0, nullptr));
    EXPECT_EQ(NextRequest(d) - before, 3u);

    // Wholly below, too.
    before = NextRequest(d);
    EXPECT_TRUE(renderSoftBox(d, s.pixmap, s.gc, 10, 124, 130, 158, 8, kTop, kBottom, kBorder,
                              1.0, nullptr));
    EXPECT_EQ(NextRequest(d) - before, 1u);
    closeScratchCanvas(s);
    XCloseDisplay(d);
}

namespace {
int badDrawables = 0;
int countBadDrawable(Display*, XErrorEvent* event) {
    if (event->error_code == BadDrawable) ++badDrawables;
    return 0;
}
}  // namespace

TEST(SoftBoxRender, DrawableWithoutGeometryIsDeclinedAfterTheGeometryRequest) {
    useDarkLook();
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    TestCanvas s = makeScratch(d, 200, 100, 0x000000);
    XFreePixmap(d, s.pixmap);
    XSync(d, False);
    XErrorHandler previous = XSetErrorHandler(countBadDrawable);
    badDrawables = 0;

    const unsigned long before = NextRequest(d);
    EXPECT_FALSE(renderSoftBox(d, s.pixmap, s.gc, 10, 10, 130, 44, 8, kTop, kBottom, kBorder, 1.0,
                               nullptr));
    EXPECT_EQ(NextRequest(d) - before, 1u) << "no read-back, no put";
    XSync(d, False);
    EXPECT_EQ(badDrawables, 1);

    XSetErrorHandler(previous);
    XFreeGC(d, s.gc);
    XCloseDisplay(d);
}

TEST(SoftBoxRender, SameSizeAndColoursRasteriseOnceWhereverTheyAre) {
    useDarkLook();
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    TestCanvas s = makeScratch(d, 400, 300, 0x000000);
    // A border no other test uses, so that every key here starts uncached.
    const Rgb border{240, 241, 242};
    const unsigned long start = softBoxRasterCount();

    ASSERT_TRUE(renderSoftBox(d, s.pixmap, s.gc, 10, 10, 130, 44, 8, kTop, kBottom, border, 1.0,
                              nullptr));
    EXPECT_EQ(softBoxRasterCount() - start, 1u);
    ASSERT_TRUE(renderSoftBox(d, s.pixmap, s.gc, 200, 150, 320, 184, 8, kTop, kBottom, border,
                              1.0, nullptr));
    EXPECT_EQ(softBoxRasterCount() - start, 1u) << "second position is a cache hit";
    // Both copies are the same picture: box pixel (60, 17) is the row colour.
    EXPECT_EQ(hex(pixelAt(d, s.pixmap, 70, 27)), hex(rgbWord(152, 112, 72)));
    EXPECT_EQ(hex(pixelAt(d, s.pixmap, 260, 167)), hex(rgbWord(152, 112, 72)));

    // Another shadow scale, another radius, another colour: new keys.
    ASSERT_TRUE(renderSoftBox(d, s.pixmap, s.gc, 200, 150, 320, 184, 8, kTop, kBottom, border,
                              0.5, nullptr));
    EXPECT_EQ(softBoxRasterCount() - start, 2u);
    ASSERT_TRUE(renderSoftBox(d, s.pixmap, s.gc, 200, 150, 320, 184, 7, kTop, kBottom, border,
                              0.5, nullptr));
    EXPECT_EQ(softBoxRasterCount() - start, 3u);
    ASSERT_TRUE(renderSoftBox(d, s.pixmap, s.gc, 200, 150, 320, 184, 7, kTop, kBottom, kBorder,
                              0.5, nullptr));
    EXPECT_EQ(softBoxRasterCount() - start, 4u);
    closeScratchCanvas(s);
    XCloseDisplay(d);
}

namespace {

// The pixel the server gives the colour (r, g, b) as the toolkit asks for
// it (each channel times 256); uncached, so that servers started one after
// another cannot share an entry.
unsigned long allocatedPixel(Display* d, int r, int g, int b) {
    XColor c{};
    c.red = static_cast<unsigned short>(r << 8);
    c.green = static_cast<unsigned short>(g << 8);
    c.blue = static_cast<unsigned short>(b << 8);
    c.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c) != 0 ? c.pixel : ~0ul;
}

// A pixel as 0xRRGGBB through a TrueColor visual's masks: the top 8 bits of
// each channel.
unsigned long rgbThrough(const Visual& v, unsigned long pixel) {
    auto channel = [pixel](unsigned long mask) {
        int shift = 0, bits = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        while (((mask >> (shift + bits)) & 1u) != 0) ++bits;
        return ((pixel & mask) >> shift) >> (bits - 8);
    };
    return channel(v.red_mask) << 16 | channel(v.green_mask) << 8 | channel(v.blue_mask);
}

}  // namespace

// At every depth the box is composed through the visual's masks, or declined
// (the caller draws flat) where the visual is not TrueColor with 8 bits a
// channel; whether composed over a read-back or over what the frame record
// knows, the pixels read back are the colours the 24-bit server shows, and
// an opaque pixel is the pixel the server gives its colour.
TEST(SoftBoxRender, EveryDepthComposesThroughTheVisualOrDeclines) {
    useDarkLook();
    struct Probe {
        int col, row;
        unsigned long expected;
    };
    // Over (40, 80, 120), as in the test below.
    const Probe probes[] = {
        {60, 17, rgbWord(152, 112, 72)}, {60, 0, rgbWord(175, 155, 135)},
        {2, 2, rgbWord(167, 171, 175)},  {-1, 10, rgbWord(32, 65, 98)},
        {0, 0, rgbWord(40, 80, 120)},    {-30, 10, rgbWord(40, 80, 120)},
    };
    struct Depth {
        int depth;
        bool composed;
    };
    for (const Depth& c : {Depth{8, false}, Depth{15, false}, Depth{16, false}, Depth{24, true},
                           Depth{30, true}}) {
        SCOPED_TRACE(testing::Message() << c.depth << "-bit");
        XServer server;
        std::string error;
        ASSERT_TRUE(startXServer(c.depth, server, error)) << error;
        Display* d = XOpenDisplay(server.name.c_str());
        ASSERT_NE(d, nullptr);
        const Visual& visual = *DefaultVisual(d, DefaultScreen(d));
        const unsigned long under = allocatedPixel(d, 40, 80, 120);
        const unsigned long inside = allocatedPixel(d, 152, 112, 72);
        ASSERT_NE(under, ~0ul);
        for (bool known : {false, true}) {
            SCOPED_TRACE(known ? "over the frame record" : "over the read-back");
            Pixmap pixmap = XCreatePixmap(d, DefaultRootWindow(d), 300, 120,
                                          unsigned(DefaultDepth(d, DefaultScreen(d))));
            GC gc = XCreateGC(d, pixmap, 0, nullptr);
            XSetForeground(d, gc, under);
            XFillRectangle(d, pixmap, gc, 0, 0, 300, 120);
            if (known) {
                beginFramePaint(pixmap);
                paintedSolid(pixmap, 0, 0, 300, 120, under);
            }
            const unsigned long rasterised = softBoxRasterCount();
            EXPECT_EQ(renderSoftBox(d, pixmap, gc, 60, 30, 180, 64, 8, kTop, kBottom, kBorder,
                                    1.0, nullptr),
                      c.composed);
            if (known) endFramePaint();
            XImage* shown = XGetImage(d, pixmap, 0, 0, 300, 120, AllPlanes, ZPixmap);
            ASSERT_NE(shown, nullptr);
            if (c.composed) {
                for (const Probe& p : probes)
                    EXPECT_EQ(hex(rgbThrough(visual, XGetPixel(shown, 60 + p.col, 30 + p.row))),
                              hex(p.expected))
                        << "at box (" << p.col << "," << p.row << ")";
                EXPECT_EQ(hex(XGetPixel(shown, 120, 47)), hex(inside));
            } else {
                EXPECT_EQ(softBoxRasterCount(), rasterised) << "declined before rasterising";
                int changed = 0;
                for (int y = 0; y < 120; ++y)
                    for (int x = 0; x < 300; ++x) changed += XGetPixel(shown, x, y) != under;
                EXPECT_EQ(changed, 0) << "nothing drawn: the caller draws flat";
            }
            XDestroyImage(shown);
            XFreeGC(d, gc);
            XFreePixmap(d, pixmap);
        }
        XCloseDisplay(d);
        stopXServer(server);
    }
}

// Inside a frame a box is put once into a pixmap and copied from there; the
// same box over the same pixels is only copied again. A connection that
// closes takes its pixmaps with it, so a later connection (which Xlib may
// give the same address) composes its own.
TEST(SoftBoxRender, AFrameCopiesItsBoxFromAPixmapThatLivesWithItsConnection) {
    useDarkLook();
    const std::size_t before = softBoxPixmapCount();
    for (int connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(testing::Message() << "connection " << connection);
        Display* d = XOpenDisplay(testDisplayName().c_str());
        ASSERT_NE(d, nullptr);
        TestCanvas s = makeScratch(d, 300, 120, rgbWord(40, 80, 120));
        std::vector<unsigned long> requests;
        for (int frame = 0; frame < 2; ++frame) {
            XSync(d, False);
            beginFramePaint(s.pixmap);
            paintedSolid(s.pixmap, 0, 0, 300, 120, rgbWord(40, 80, 120));
            const unsigned long first = NextRequest(d);
            ASSERT_TRUE(renderSoftBox(d, s.pixmap, s.gc, 60, 30, 180, 64, 8, kTop, kBottom,
                                      kBorder, 1.0, nullptr));
            requests.push_back(NextRequest(d) - first);
            endFramePaint();
        }
        EXPECT_EQ(softBoxPixmapCount(), before + 1);
        // The first frame makes the connection's GC, the pixmap, puts the
        // image and copies it; the second copies it alone.
        EXPECT_EQ(requests[0], 4u);
        EXPECT_EQ(requests[1], 1u);
        EXPECT_EQ(hex(pixelAt(d, s.pixmap, 62, 32)), hex(rgbWord(167, 171, 175)));
        EXPECT_EQ(hex(pixelAt(d, s.pixmap, 120, 47)), hex(rgbWord(152, 112, 72)));
        closeScratchCanvas(s);
        XCloseDisplay(d);
        EXPECT_EQ(softBoxPixmapCount(), before) << "gone with the connection";
    }
}

// A partial frame draws the box only inside its rectangle, and there as a
// full frame over the same backdrop does, though the server holds the box
// composed over another backdrop: a grey drawable whose right part (from
// x = 120) turned red. Left of the rectangle the drawable keeps its pixels,
// a marker strip among them.
TEST(SoftBoxRender, APartialFrameDrawsInsideItsRectanglesWhatTheFullFrameDraws) {
    useDarkLook();
    Display* d = XOpenDisplay(testDisplayName().c_str());
    ASSERT_NE(d, nullptr);
    const unsigned long grey = rgbWord(40, 80, 120), red = rgbWord(200, 30, 30);
    const unsigned long marker = rgbWord(10, 200, 10);
    auto fill = [&](const TestCanvas& c, int x, int w, unsigned long pixel) {
        XSetForeground(d, c.gc, pixel);
        XFillRectangle(d, c.pixmap, c.gc, x, 0, unsigned(w), 120);
        paintedSolid(c.pixmap, x, 0, x + w, 120, pixel);
    };
    auto box = [&](const TestCanvas& c) {
        ASSERT_TRUE(renderSoftBox(d, c.pixmap, c.gc, 60, 30, 180, 64, 8, kTop, kBottom, kBorder,
                                  1.0, nullptr));
    };
    // What the full frame draws over grey alone, and over grey and red: the
    // server keeps both boxes, the grey one first.
    TestCanvas s = makeScratch(d, 300, 120, grey);
    beginFramePaint(s.pixmap);
    fill(s, 0, 300, grey);
    box(s);
    endFramePaint();
    TestCanvas reference = makeScratch(d, 300, 120, grey);
    beginFramePaint(reference.pixmap);
    fill(reference, 0, 120, grey);
    fill(reference, 120, 180, red);
    box(reference);
    endFramePaint();
    XSetForeground(d, s.gc, marker);
    XFillRectangle(d, s.pixmap, s.gc, 40, 0, 20, 120);

    beginPartialFramePaint(s.pixmap, {{120, 0, 180, 120}});
    fillRect({d, s.pixmap, s.gc}, 0, 0, 300, 120, red);  // clipped to the rectangle
    box(s);
    endFramePaint();
    XSync(d, False);
    XImage* shown = XGetImage(d, s.pixmap, 0, 0, 300, 120, AllPlanes, ZPixmap);
    XImage* full = XGetImage(d, reference.pixmap, 0, 0, 300, 120, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(full, nullptr);
    int wrong = 0, moved = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 300; ++x) {
            if (x >= 120) wrong += XGetPixel(shown, x, y) != XGetPixel(full, x, y);
            if (x >= 40 && x < 60) moved += XGetPixel(shown, x, y) != marker;
        }
    EXPECT_EQ(wrong, 0) << "pixels inside the rectangle unlike the full frame's";
    EXPECT_EQ(moved, 0) << "pixels drawn outside the rectangle";
    XDestroyImage(shown);
    XDestroyImage(full);
    closeScratchCanvas(s);
    closeScratchCanvas(reference);
    XCloseDisplay(d);
}

// The box is composed over whatever the drawable held: a blue-grey upper
// part and a red lower part starting at y = 135. It is placed in the middle
// and clipped at either side of the 400-wide drawable; probes are in box
// coordinates and only those inside the drawable are read.
TEST(SoftBoxRender, ComposedPixelsBlendTheImageOverWhatWasUnder) {
    useDarkLook();
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    struct Probe {
        int col, row;
        unsigned long expected;
        const char* why;
    };
    const Probe probes[] = {
        // alpha 93 black over (200,20,20): 200 x 162 / 255 = 127.06 ...
        {60, 36, rgbWord(127, 12, 12), "shadow over the red part"},
        // alpha 45 black over (40,80,120): 40 x 210 / 255 = 32.9 ...
        {-1, 10, rgbWord(32, 65, 98), "shadow left of the box"},
        {120, 10, rgbWord(32, 65, 98), "shadow right of the box"},
        // (214,205,196) at alpha 187 over (40,80,120): 42738/255 ...
        {2, 2, rgbWord(167, 171, 175), "partly covered top-left corner"},
        {117, 2, rgbWord(167, 171, 175), "partly covered top-right corner"},
        {60, 17, rgbWord(152, 112, 72), "far inside: row colour"},
        {0, 17, rgbWord(201, 181, 161), "left edge: opaque, half way to the border"},
        {60, 0, rgbWord(175, 155, 135), "top edge"},
        {0, 0, rgbWord(40, 80, 120), "alpha 0 corner keeps what was there"},
        {-30, 10, rgbWord(40, 80, 120), "left of the image: untouched"},
        {60, 70, rgbWord(200, 20, 20), "below the image: untouched"},
    };
    for (int x0 : {100, 5, -50, 280}) {
        TestCanvas s = makeScratch(d, 400, 300, rgbWord(40, 80, 120));
        XSetForeground(d, s.gc, rgbWord(200, 20, 20));
        XFillRectangle(d, s.pixmap, s.gc, 0, 135, 400, 165);
        ASSERT_TRUE(renderSoftBox(d, s.pixmap, s.gc, x0, 100, x0 + 120, 134, 8, kTop, kBottom,
                                  kBorder, 1.0, nullptr));
        for (const Probe& p : probes) {
            int x = x0 + p.col, y = 100 + p.row;
            if (x < 0 || x >= 400) continue;
            EXPECT_EQ(hex(pixelAt(d, s.pixmap, x, y)), hex(p.expected))
                << p.why << " at box (" << p.col << "," << p.row << ") placed at x0 " << x0;
        }
        closeScratchCanvas(s);
    }
    XCloseDisplay(d);
}

TEST(SoftBoxRender, WindowPartlyOffTheScreenGetsTheOpaqueFormAndTheProcessLives) {
    useDarkLook();
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    install_x_error_handler();
    // 300 wide at x 1200 on a 1280-wide screen: only columns 0..79 are visible.
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 1200, 100, 300, 120, 0, 0,
                                   WhitePixel(d, DefaultScreen(d)));
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &attrs);
    XMapWindow(d, w);
    XSync(d, False);
    GC gc = XCreateGC(d, w, 0, nullptr);

    ASSERT_TRUE(
        renderSoftBox(d, w, gc, 20, 20, 140, 54, 8, kTop, kBottom, kBorder, 1.0, nullptr));
    XSync(d, False);

    struct Case {
        int x, y;
        unsigned long expected;
        const char* why;
    };
    const Case cases[] = {
        {50, 37, rgbWord(152, 112, 72), "far inside: row colour"},
        {50, 56, rgbWord(8, 11, 15), "shadow: the darkened backdrop, not the white window"},
        {22, 22, rgbWord(161, 155, 150), "partly covered corner over the backdrop"},
        {0, 0, rgbWord(13, 17, 23), "whole image drawn: its faded corner is the backdrop"},
        {0, 110, rgbWord(255, 255, 255), "below the image: the window background"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(pixelAt(d, w, c.x, c.y)), hex(c.expected))
            << c.why << " at (" << c.x << "," << c.y << ")";
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

// ---------------------------------------------------------------------------
// The boxes kept on the server, and what a full frame lets go of

namespace {

// A box on a canvas whose frame record knows the pixels under it: the whole
// canvas filled with one colour first, so that every box is composed over
// that colour alone. The top colour tells the boxes apart.
struct KeptBox {
    int x0, y0, x1, y1;
    Rgb top;
};

SoftBoxParams paramsOf(const KeptBox& b) {
    return softBoxParams(b.x1 - b.x0, b.y1 - b.y0, 8, b.top, kBottom, kBorder, 1.0, nullptr);
}

// The requests the box sent: 1 is a copy from the pixmap the server held.
unsigned long drawOverSolid(const TestCanvas& c, const KeptBox& b, unsigned long under) {
    fillRect({c.display, c.pixmap, c.gc}, 0, 0, c.width, c.height, under);
    const unsigned long first = NextRequest(c.display);
    EXPECT_TRUE(renderSoftBox(c.display, c.pixmap, c.gc, b.x0, b.y0, b.x1, b.y1, 8, b.top,
                              kBottom, kBorder, 1.0, nullptr));
    return NextRequest(c.display) - first;
}

// A full frame of the canvas drawing the given boxes.
void fullFrame(const TestCanvas& c, const std::vector<KeptBox>& boxes, unsigned long under) {
    beginFramePaint(c.pixmap);
    for (const KeptBox& b : boxes) drawOverSolid(c, b, under);
    endFramePaint();
}

constexpr std::size_t kServerByteBound = std::size_t(32) << 20;

}  // namespace

// Many boxes in one frame, which lets go of nothing before its end, fill the
// server's bounds: 256 small ones reach the count, large ones the bytes; the
// least recently used went first, so that the last box drawn is still
// copied, the first composed again.
TEST(SoftBoxServerCache, OneFrameOfManyBoxesStaysWithinTheBoundsOldestOut) {
    useDarkLook();
    struct Case {
        const char* what;
        int width, height, boxes;
    } cases[] = {
        {"small boxes: the count", 20, 10, 300},
        {"large boxes: the bytes", 800, 600, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display* d = XOpenDisplay(testDisplayName().c_str());
        ASSERT_NE(d, nullptr);
        const unsigned long grey = rgbWord(40, 80, 120);
        TestCanvas s = makeScratch(d, c.width + 100, c.height + 100, grey);
        auto box = [&](int n) {
            return KeptBox{50, 50, 50 + c.width, 50 + c.height, Rgb{n % 256, n / 256, 99}};
        };
        const std::size_t before = softBoxPixmapCount();
        beginFramePaint(s.pixmap);
        std::size_t most = 0, mostBytes = 0;
        for (int n = 0; n < c.boxes; ++n) {
            drawOverSolid(s, box(n), grey);
            most = std::max(most, softBoxPixmapCount());
            mostBytes = std::max(mostBytes, softBoxPixmapBytes());
        }
        EXPECT_LE(most, 256u);
        EXPECT_LE(mostBytes, kServerByteBound);
        if (c.boxes > 256)
            EXPECT_EQ(softBoxPixmapCount(), 256u);
        else
            EXPECT_GT(softBoxPixmapBytes(), kServerByteBound * 7 / 8);
        EXPECT_LT(softBoxPixmapCount(), before + std::size_t(c.boxes)) << "some went";
        EXPECT_EQ(drawOverSolid(s, box(c.boxes - 1), grey), 1u) << "the latest is kept";
        EXPECT_GT(drawOverSolid(s, box(0), grey), 1u) << "the first went";
        endFramePaint();
        closeScratchCanvas(s);
        XCloseDisplay(d);
    }
}

// A box whose pixmap alone would pass the 32 MB bound is put as it is: no
// pixmap is made for it and none of the boxes the server holds is freed for
// it; it is drawn all the same.
TEST(SoftBoxServerCache, ABoxLargerThanTheByteBoundIsNotKeptAndEvictsNothing) {
    useDarkLook();
    Display* d = XOpenDisplay(testDisplayName().c_str());
    ASSERT_NE(d, nullptr);
    const unsigned long grey = rgbWord(40, 80, 120);
    TestCanvas s = makeScratch(d, 3000, 3000, grey);
    const std::vector<KeptBox> small = {{50, 50, 170, 84, Rgb{1, 2, 3}},
                                        {50, 50, 250, 84, Rgb{4, 5, 6}},
                                        {50, 50, 170, 120, Rgb{7, 8, 9}}};
    // 2900 x 2900 pixels and more with the shadow: 4 bytes each pass 32 MB.
    const KeptBox huge{40, 40, 2940, 2940, Rgb{10, 11, 12}};
    ASSERT_GT(std::size_t(2900) * 2900 * 4, kServerByteBound);

    beginFramePaint(s.pixmap);
    for (const KeptBox& b : small) drawOverSolid(s, b, grey);
    const std::size_t count = softBoxPixmapCount(), bytes = softBoxPixmapBytes();
    drawOverSolid(s, huge, grey);
    EXPECT_EQ(softBoxPixmapCount(), count);
    EXPECT_EQ(softBoxPixmapBytes(), bytes);
    for (const KeptBox& b : small)
        EXPECT_EQ(drawOverSolid(s, b, grey), 1u) << "still copied from its pixmap";
    drawOverSolid(s, huge, grey);
    EXPECT_EQ(softBoxPixmapCount(), count) << "not kept the second time either";
    endFramePaint();
    // Its middle is the row colour, as the image has it.
    const SoftBoxImage& image = cachedSoftBox(paramsOf(huge));
    EXPECT_EQ(hex(pixelAt(d, s.pixmap, 1490, 1490)), hex(at(image, 1450, 1450) & 0xFFFFFF));
    closeScratchCanvas(s);
    XCloseDisplay(d);
}

// The end of a full frame drops the images and the pixmaps of the boxes it
// did not draw (one larger than the 1 MB kept of such boxes); a box drawn
// every frame stays and is only copied; a box drawn by a partial frame
// outlives the next full frame; boxes of another drawable stay.
TEST(SoftBoxServerCache, AFullFrameDropsTheBoxesItNoLongerDraws) {
    useDarkLook();
    Display* d = XOpenDisplay(testDisplayName().c_str());
    ASSERT_NE(d, nullptr);
    const unsigned long grey = rgbWord(40, 80, 120);
    TestCanvas s = makeScratch(d, 700, 560, grey);
    TestCanvas other = makeScratch(d, 300, 120, grey);
    const KeptBox every{50, 50, 170, 84, Rgb{21, 22, 23}};
    // 600 x 450 and its shadow: over 1 MB both as an image and on the server.
    const KeptBox large{50, 50, 650, 500, Rgb{24, 25, 26}};
    const KeptBox elsewhere{50, 30, 170, 64, Rgb{27, 28, 29}};
    fullFrame(other, {elsewhere}, grey);
    fullFrame(s, {every, large}, grey);
    const std::size_t count = softBoxPixmapCount();
    ASSERT_TRUE(softBoxCacheHolds(paramsOf(large)));

    // The next frame does not draw it: both its image and its pixmap go.
    fullFrame(s, {every}, grey);
    EXPECT_FALSE(softBoxCacheHolds(paramsOf(large)));
    EXPECT_EQ(softBoxPixmapCount(), count - 1);
    EXPECT_TRUE(softBoxCacheHolds(paramsOf(every)));
    EXPECT_TRUE(softBoxCacheHolds(paramsOf(elsewhere))) << "another drawable's frames keep it";

    // Drawn by a partial frame only: kept by the full frame after it, which
    // the partial frame's picture still stands on, dropped by the next.
    beginPartialFramePaint(s.pixmap, {{0, 0, 700, 560}});
    drawOverSolid(s, large, grey);
    endFramePaint();
    fullFrame(s, {every}, grey);
    EXPECT_TRUE(softBoxCacheHolds(paramsOf(large)));
    fullFrame(s, {every}, grey);
    EXPECT_FALSE(softBoxCacheHolds(paramsOf(large)));

    const unsigned long rasterised = softBoxRasterCount();
    beginFramePaint(s.pixmap);
    EXPECT_EQ(drawOverSolid(s, every, grey), 1u) << "drawn every frame: copied alone";
    endFramePaint();
    EXPECT_EQ(softBoxRasterCount(), rasterised);
    beginFramePaint(other.pixmap);
    EXPECT_EQ(drawOverSolid(other, elsewhere, grey), 1u);
    endFramePaint();
    closeScratchCanvas(s);
    closeScratchCanvas(other);
    XCloseDisplay(d);
}

// Of the boxes a full frame no longer draws, the latest drawn are kept while
// they hold 1 MB or less (a pressed button's look comes back with a copy):
// two of about 0.6 MB each are one too many, and the older goes.
TEST(SoftBoxServerCache, TheLatestBoxesNoLongerDrawnWithinAMegabyteStay) {
    useDarkLook();
    Display* d = XOpenDisplay(testDisplayName().c_str());
    ASSERT_NE(d, nullptr);
    const unsigned long grey = rgbWord(40, 80, 120);
    TestCanvas s = makeScratch(d, 500, 500, grey);
    const KeptBox every{50, 50, 170, 84, Rgb{31, 32, 33}};
    const KeptBox older{50, 50, 410, 410, Rgb{34, 35, 36}};
    const KeptBox newer{50, 50, 410, 410, Rgb{37, 38, 39}};
    fullFrame(s, {every}, grey);
    const std::size_t images = softBoxCacheBytes(), pixmaps = softBoxPixmapBytes();
    fullFrame(s, {every, older}, grey);
    const std::size_t imageBytes = softBoxCacheBytes() - images;
    const std::size_t pixmapBytes = softBoxPixmapBytes() - pixmaps;
    constexpr std::size_t megabyte = std::size_t(1) << 20;
    ASSERT_GT(imageBytes, megabyte / 2);
    ASSERT_LE(imageBytes, megabyte);
    ASSERT_GT(pixmapBytes, megabyte / 2);
    ASSERT_LE(pixmapBytes, megabyte);

    // Alone, within the megabyte: kept through frames that do not draw it.
    for (int frame = 0; frame < 3; ++frame) fullFrame(s, {every}, grey);
    EXPECT_TRUE(softBoxCacheHolds(paramsOf(older)));
    EXPECT_EQ(softBoxPixmapBytes(), pixmaps + pixmapBytes);
    fullFrame(s, {every, newer}, grey);
    fullFrame(s, {every}, grey);
    EXPECT_FALSE(softBoxCacheHolds(paramsOf(older)));
    EXPECT_TRUE(softBoxCacheHolds(paramsOf(newer)));
    EXPECT_EQ(softBoxPixmapBytes(), pixmaps + pixmapBytes) << "the newer one's pixmap alone";
    beginFramePaint(s.pixmap);
    EXPECT_EQ(drawOverSolid(s, newer, grey), 1u) << "its look comes back with a copy";
    endFramePaint();
    closeScratchCanvas(s);
    XCloseDisplay(d);
}
