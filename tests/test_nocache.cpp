// VELLUMTK_NO_CACHE: with "1" or "on" every colour, font and width is asked
// afresh. Every test here turns the caches off before their first use; each
// runs in a process of its own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "support/child.h"
#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/style.h"

namespace {

class NoCache : public testing::Test {
protected:
    void SetUp() override {
        setenv("VELLUMTK_NO_CACHE", "1", 1);
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
    }
    // Nothing is cached for this connection, so it may go.
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }
    Display* display = nullptr;
};

TEST_F(NoCache, EveryPixelForAsksTheServer) {
    int screen = DefaultScreen(display);
    for (int i = 0; i < 3; ++i) {
        unsigned long before = NextRequest(display);
        EXPECT_EQ(pixelFor(display, screen, 200, 100, 50), 0xc86432u);
        EXPECT_EQ(NextRequest(display) - before, 1u) << "call " << i;
    }
    EXPECT_EQ(colorCacheSize(), 0u);
}

TEST_F(NoCache, EveryLoadFontAsksTheServer) {
    XFontStruct* first = loadFont(display, "fixed");
    unsigned long before = NextRequest(display);
    XFontStruct* second = loadFont(display, "fixed");
    unsigned long secondRequests = NextRequest(display) - before;
    before = NextRequest(display);
    XFontStruct* third = loadFont(display, "fixed");
    ASSERT_TRUE(second && third);
    EXPECT_GT(secondRequests, 0u);
    EXPECT_EQ(NextRequest(display) - before, secondRequests);
    EXPECT_NE(second->fid, third->fid) << "each load is a new server font";
    // Uncached fonts belong to the caller.
    for (XFontStruct* f : {first, second, third}) XFreeFont(display, f);
}

TEST_F(NoCache, TextWidthIsXTextWidthAndStoresNothing) {
    XFontStruct* font = loadFont(display, "7x13");
    ASSERT_NE(font, nullptr);
    for (const char* text : {"Refresh", "Refresh", "Show example data", ""}) {
        EXPECT_EQ(textWidth(font, text), 7 * static_cast<int>(std::string(text).size()));
    }
    EXPECT_EQ(widthCacheSize(), 0u);
    EXPECT_FALSE(widthCacheHolds(std::to_string(font->fid) + std::string(1, '\0') + "Refresh"));
    XFreeFont(display, font);
}

TEST_F(NoCache, ChangingTheVariableLaterHasNoEffect) {
    int screen = DefaultScreen(display);
    pixelFor(display, screen, 1, 1, 1);  // the switch is read here
    unsetenv("VELLUMTK_NO_CACHE");
    for (int i = 0; i < 2; ++i) {
        unsigned long before = NextRequest(display);
        pixelFor(display, screen, 1, 1, 1);
        EXPECT_EQ(NextRequest(display) - before, 1u) << "call " << i;
    }
    EXPECT_TRUE(cachesDisabled());
}

// Fresh processes for the values that must leave the caches on (and the two
// that turn them off, as a control).
TEST_F(NoCache, OnlyOneAndOnTurnTheCachesOff) {
    struct Case {
        const char* value;  // null: unset
        const char* expect;
    };
    const Case cases[] = {
        {"1", "colour=1 font=2 widths=0 disabled=1\n"},
        {"on", "colour=1 font=2 widths=0 disabled=1\n"},
        {"ON", "colour=0 font=0 widths=1 disabled=0\n"},
        {"true", "colour=0 font=0 widths=1 disabled=0\n"},
        {"0", "colour=0 font=0 widths=1 disabled=0\n"},
        {"off", "colour=0 font=0 widths=1 disabled=0\n"},
        {"", "colour=0 font=0 widths=1 disabled=0\n"},
        {" 1", "colour=0 font=0 widths=1 disabled=0\n"},
        {nullptr, "colour=0 font=0 widths=1 disabled=0\n"},
    };
    const std::string probe = std::string(GRAYTOP_TEST_HELPER_DIR) + "/cache_probe";
    for (const Case& c : cases) {
        std::vector<std::string> extra = {"DISPLAY=" + testDisplayName()};
        if (c.value != nullptr) extra.push_back(std::string("VELLUMTK_NO_CACHE=") + c.value);
        ChildResult r = runChild({probe}, baseEnvironment(extra), 20.0);
        const char* label = c.value != nullptr ? c.value : "(unset)";
        EXPECT_EQ(r.status, 0) << label << ": " << r.err;
        EXPECT_EQ(r.out, c.expect) << label;
    }
}

}  // namespace
