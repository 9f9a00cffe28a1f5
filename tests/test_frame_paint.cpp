// The frame's record of what it painted: later drawings cover earlier ones,
// unknown areas spoil what lies under them, and nothing is known outside a
// frame, for another drawable, or with the record switched off.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/frame_paint.h"
#include "toolkit/frame_notes.h"
#include "toolkit/scratch.h"

namespace {

constexpr Drawable window = 0x400001;

// The 6 x 4 pixels at (10, 20) as the record knows them, or "unknown".
std::string backdrop(Drawable drawable = window) {
    std::vector<std::uint32_t> out(24, 0xdeadbeef);
    if (!paintedBackdrop(drawable, 10, 20, 6, 4, out.data())) return "unknown";
    std::string rows;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) rows += char('a' + (out[size_t(y * 6 + x)] & 0xff));
        rows += y < 3 ? "/" : "";
    }
    return rows;
}

TEST(FramePaint, LaterDrawingsCoverEarlierOnes) {
    const std::vector<std::uint32_t> image = {2, 3, 2, 3};  // 2 x 2, 'c' and 'd'
    struct Case {
        const char* what;
        void (*paint)(const std::vector<std::uint32_t>&);
        const char* expected;
        // clang-format off
    } cases[] = {
        {"nothing painted", [](const auto&) {}, "unknown"},
        {"one clear over all", [](const auto&) { paintedSolid(window, 0, 0, 100, 100, 0x00ff00); },
         "aaaaaa/aaaaaa/aaaaaa/aaaaaa"},
        {"a clear that misses a column",
         [](const auto&) { paintedSolid(window, 11, 0, 100, 100, 0); }, "unknown"},
        {"a fill over the clear, clipped to the area",
         [](const auto&) {
             paintedSolid(window, 0, 0, 100, 100, 0);
             paintedSolid(window, 13, 18, 40, 22, 1);  // right half of the top two rows
         },
         "aaabbb/aaabbb/aaaaaa/aaaaaa"},
        {"text over the clear spoils it",
         [](const auto&) {
             paintedSolid(window, 0, 0, 100, 100, 0);
             paintedUnknown(window, 15, 23, 16, 24);  // the last pixel only
         },
         "unknown"},
        {"a fill over the text makes it known again",
         [](const auto&) {
             paintedSolid(window, 0, 0, 100, 100, 0);
             paintedUnknown(window, 15, 23, 16, 24);
             paintedSolid(window, 14, 22, 16, 24, 1);
         },
         "aaaaaa/aaaaaa/aaaabb/aaaabb"},
        {"an image put over a corner",
         [](const auto& pixels) {
             paintedSolid(window, 0, 0, 100, 100, 0);
             paintedImage(window, 9, 19, 2, 2, pixels.data());  // only its last pixel is inside
         },
         "daaaaa/aaaaaa/aaaaaa/aaaaaa"},
        {"empty boxes note nothing",
         [](const auto&) {
             paintedSolid(window, 0, 0, 100, 100, 0);
             paintedUnknown(window, 12, 21, 12, 30);
             paintedUnknown(window, 12, 21, 30, 21);
         },
         "aaaaaa/aaaaaa/aaaaaa/aaaaaa"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginFramePaint(window);
        c.paint(image);
        EXPECT_EQ(backdrop(), c.expected);
        endFramePaint();
    }
}

TEST(FramePaint, NothingIsKnownOutsideAFrameOrForAnotherDrawable) {
    auto paintAll = [] { paintedSolid(window, 0, 0, 100, 100, 0); };
    paintAll();  // before any frame: not recorded
    beginFramePaint(window);
    EXPECT_EQ(backdrop(), "unknown");
    paintAll();
    EXPECT_EQ(backdrop(), "aaaaaa/aaaaaa/aaaaaa/aaaaaa");
    EXPECT_EQ(backdrop(window + 1), "unknown");
    framePaintEnabled() = false;
    EXPECT_EQ(backdrop(), "unknown") << "switched off: every soft box reads back";
    framePaintEnabled() = true;
    endFramePaint();
    EXPECT_EQ(backdrop(), "unknown");
    beginFramePaint(window);
    EXPECT_EQ(backdrop(), "unknown") << "a new frame starts from nothing";
    endFramePaint();
}

}  // namespace

// The record's and the soft boxes' buffers: grown to exactly what is asked,
// and fitted at a frame's end to the most asked since the fit before, but
// only when that frees a quarter of the buffer and 64 KB or more.
TEST(Scratch, FitsToTheMostAskedSinceTheLastFitWhenThatFreesEnough) {
    struct Case {
        const char* what;
        std::size_t grown, asked;  // words: the first frame's, the next one's
        std::size_t freed, capacity;
    } cases[] = {
        {"a tenth of it", 1000000, 100000, 900000 * 4, 100000},
        {"four fifths: kept", 1000000, 800000, 0, 1000000},
        {"three quarters: fitted", 1000000, 750000, 250000 * 4, 750000},
        {"nothing, 40 KB: kept", 10000, 0, 0, 10000},
        {"nothing, 4 MB: let go", 1000000, 0, 1000000 * 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch<std::uint32_t> s;
        sizedScratch(s, c.grown * 2 / 3);
        sizedScratch(s, c.grown);
        EXPECT_EQ(s.items.capacity(), c.grown) << "grown to the size asked, not doubled";
        fitScratch(s);  // the first frame's end: it needed all of it
        ASSERT_EQ(s.items.capacity(), c.grown);
        if (c.asked > 0) sizedScratch(s, c.asked);
        sizedScratch(s, c.asked / 2);
        EXPECT_EQ(fitScratch(s), c.freed);
        EXPECT_EQ(s.items.capacity(), c.capacity);
    }
}
