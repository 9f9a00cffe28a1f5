// The rules every widget shares: the hit test with rounded corners, style
// resolution at every use, disabled text and measuring without a font.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/settings.h"
#include "toolkit/widgets/widget.h"

namespace {

struct RoundedScope {
    RoundedScope(bool enabled, const char* env) {
        roundedLook().enabled = enabled;
        if (env != nullptr)
            setenv("VELLUMTK_ROUNDED", env, 1);
        else
            unsetenv("VELLUMTK_ROUNDED");
    }
    ~RoundedScope() {
        roundedLook().enabled = false;
        unsetenv("VELLUMTK_ROUNDED");
    }
};

TEST(WidgetHitTest, EdgesAndRoundedCorners) {
    // A 120 x 34 widget at 100,50: right 220, bottom 84; rounded radius 8.
    StyleList list;
    Widget w = makeWidget(nullptr, 0, 0, nullptr, &list, 100, 50, 120, 34, "GtkButton", "OK");
    ASSERT_EQ(w.right, 220);
    ASSERT_EQ(w.bottom, 84);
    struct Case {
        bool enabled;
        const char* env;  // VELLUMTK_ROUNDED, null: unset
        int x, y;
        bool inside;
    };
    // clang-format off
    const Case cases[] = {
        // Square: all four edges belong to the widget.
        {false, nullptr, 100, 50, true},  {false, nullptr, 220, 84, true},
        {false, nullptr, 220, 50, true},  {false, nullptr, 221, 84, false},
        {false, nullptr, 99, 60, false},  {false, nullptr, 160, 85, false},
        {false, nullptr, 160, 49, false},
        // Rounded: the very corners miss, 8 in from both edges hits.
        {true, nullptr, 100, 50, false},  {true, nullptr, 220, 84, false},
        {true, nullptr, 220, 50, false},  {true, nullptr, 100, 84, false},
        {true, nullptr, 108, 58, true},   {true, nullptr, 212, 76, true},
        {true, nullptr, 101, 51, false},  // 7^2 + 7^2 = 98 > 64
        {true, nullptr, 102, 55, true},   // 6^2 + 3^2 = 45
        {true, nullptr, 100, 58, true},   // 8^2 exactly on the circle
        {true, nullptr, 100, 67, true},   // middle of the left edge
        {true, nullptr, 160, 84, true},   // middle of the bottom edge
        {true, nullptr, 221, 67, false},
        // The variable switches the look off; other values keep it.
        {true, "off", 100, 50, true},     {true, "0", 100, 50, true},
        {true, "OFF", 100, 50, false},    {true, "no", 100, 50, false},
        {true, "", 100, 50, false},       {false, "1", 100, 50, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        RoundedScope scope(c.enabled, c.env);
        EXPECT_EQ(widgetContains(w, c.x, c.y), c.inside)
            << (c.enabled ? "look on" : "look off")
            << ", VELLUMTK_ROUNDED=" << (c.env != nullptr ? c.env : "(unset)") << " at " << c.x
            << "," << c.y;
    }
}

TEST(WidgetHitTest, CornerRadiusOfTheWidgetIgnoresTheFont) {
    struct Case {
        int w, h, radius;
    };
    const Case cases[] = {{120, 34, 8}, {300, 20, 10}, {100, 90, 18}, {10, 4, 2}, {0, 0, 0}};
    for (const Case& c : cases) {
        Widget w = makeWidget(nullptr, 0, 0, nullptr, nullptr, 5, 5, c.w, c.h, "GtkEntry", "");
        EXPECT_EQ(widgetCornerRadius(w), c.radius) << c.w << "x" << c.h;
    }
    // A thin widget: the circle's centre range collapses to one line.
    RoundedScope scope(true, nullptr);
    Widget thin = makeWidget(nullptr, 0, 0, nullptr, nullptr, 0, 0, 120, 4, "GtkEntry", "");
    EXPECT_TRUE(widgetContains(thin, 60, 0));
    EXPECT_TRUE(widgetContains(thin, 1, 1));
    EXPECT_FALSE(widgetContains(thin, 0, 0));
}

Style named(const char* name, int radius) {
    Style s;
    s.name = name;
    s.radius = radius;
    s.hasRgb = true;
    return s;
}

TEST(WidgetStyle, ResolvedAtEveryUse) {
    StyleList list;
    list.styles = {named("default", 1), named("button", 2)};
    Widget w = makeWidget(nullptr, 0, 0, nullptr, &list, 0, 0, 10, 10, "GtkLabel", "");
    EXPECT_EQ(widgetStyle(w).radius, 1);  // empty name: the current style
    w.styleName = "button";
    EXPECT_EQ(widgetStyle(w).radius, 2);
    w.styleName = "missing";
    list.current = 1;
    EXPECT_EQ(widgetStyle(w).radius, 2);  // unknown name: the current style
    list.styles.push_back(named("missing", 3));
    EXPECT_EQ(widgetStyle(w).radius, 3);  // a style added later shows at once
    list.styles[2].radius = 4;
    EXPECT_EQ(widgetStyle(w).radius, 4);

    Widget loose = makeWidget(nullptr, 0, 0, nullptr, nullptr, 0, 0, 10, 10, "GtkLabel", "");
    EXPECT_EQ(widgetStyle(loose).lineWidth, 1);  // no list: the blank style
    EXPECT_FALSE(widgetStyle(loose).hasRgb);
}

TEST(WidgetText, WidthFromTheStyleFontOrEightPerByte) {
    Display* d = openTestDisplay();  // kept open: the caches key on it
    ASSERT_NE(d, nullptr);
    StyleList list;
    list.styles = {named("default", 0), named("text", 0)};
    list.styles[1].font = loadFont(d, "7x13");
    ASSERT_NE(list.styles[1].font, nullptr);
    Widget w = makeWidget(d, 0, 0, nullptr, &list, 0, 0, 10, 10, "GtkLabel", "");
    EXPECT_EQ(widgetTextWidth(w, "Hello"), 40);
    EXPECT_EQ(widgetTextWidth(w, ""), 0);
    w.styleName = "text";
    EXPECT_EQ(widgetTextWidth(w, "Hello"), 35);
    StyleList empty;
    w.styleList = &empty;
    EXPECT_EQ(widgetTextWidth(w, "Hello"), 40);
}

TEST(WidgetText, DisabledColourReplacesTheTextColourOfTheCopy) {
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    StyleList list;
    list.display = d;
    list.screen = DefaultScreen(d);
    Style base;  // the blank style: no colours of its own
    base.name = "default";
    base.textPixel = 0x111111;
    list.styles = {base};
    Widget w = makeWidget(d, 0, 0, nullptr, &list, 0, 0, 10, 10, "GtkButton", "OK");
    Style s = widgetStyle(w);
    applyDisabledText(w, s, Rgb{10, 20, 30});
    EXPECT_EQ(s.textPixel, 0x0a141eu);
    EXPECT_EQ(s.textRgb, (Rgb{10, 20, 30}));
    EXPECT_TRUE(s.hasRgb);
    EXPECT_EQ(list.styles[0].textPixel, 0x111111u) << "the list's style is untouched";
    EXPECT_FALSE(list.styles[0].hasRgb);
}

}  // namespace
