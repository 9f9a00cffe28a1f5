// What marks a place in every built-in theme, read back from the window's
// pixels: the menu's keyboard item against the same item without it, the
// list's selected row with and without the focus against the rows beside
// it, the focused list's outline round its selected row, and the menu's
// square panel under the rounded look. Each theme runs in a process of its
// own with the main window as graytop opens it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/main_window.h"
#include "shell/themes.h"
#include "support/app_window.h"
#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/settings.h"
#include "toolkit/widgets/menu.h"

namespace {

Rgb rgbOf(unsigned long p) { return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)}; }

// The commonest pixel of [x0, x1) x [y0, y1): a row's fill under its text.
unsigned long commonest(const Grab& g, int x0, int y0, int x1, int y1) {
    std::map<unsigned long, int> counts;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++counts[g.at(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

class ThemeHighlights : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::optional<int> index = find_theme(GetParam());
        ASSERT_TRUE(index.has_value());
        toolkit_theme = &builtin_themes[*index];
        apply_rounded_look(toolkit_theme);
        ASSERT_TRUE(roundedActive());
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        CommonOptions options;
        options.theme = toolkit_theme;
        ASSERT_TRUE(showAppWindow(display, options));
        testing::internal::CaptureStdout();
        load_example_data();
        testing::internal::GetCapturedStdout();
        pump();
        XSetInputFocus(display, main_window().window, RevertToParent, CurrentTime);
        pump();
    }
    void TearDown() override {
        closeMenu(menu);
        if (display != nullptr) XCloseDisplay(display);
    }

    void pump() { pumpAppEvents(display, wmDelete); }
    ListView& list() { return *main_window().list_view; }
    Grab listPixels() {
        redraw_all();
        pump();
        const Widget& w = list().base;
        return grabPixels(display, main_window().window, w.left, w.top, widgetWidth(w),
                          widgetHeight(w));
    }
    Grab menuPixels() {
        draw(menu);
        XSync(display, False);
        return grabPixels(display, menu.window, 0, 0, menu.width, menu.height);
    }

    Display* display = nullptr;
    Atom wmDelete = None;
    Menu menu;
};

// The selected row (the list's first) against the second, with the focus
// and after Tab took it to "Top:": both reach 1.25. The focused row has an
// outline in the accent colour along the inside of its fill; everything
// that changes when the focus goes lies in that row, and more than its fill
// changes, so the focus shows even where the two fills were alike.
TEST_P(ThemeHighlights, SelectedRowSeenWithAndWithoutTheFocusWhichItsOutlineShows) {
    ASSERT_TRUE(list().base.focused);
    ASSERT_EQ(list().selected, 0);
    ASSERT_GE(list().rows.size(), 2u);
    const Grab focused = listPixels();
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Tab), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Tab), False, CurrentTime);
    pump();
    ASSERT_FALSE(list().base.focused);
    const Grab unfocused = listPixels();
    ASSERT_TRUE(focused.ok());
    ASSERT_TRUE(unfocused.ok());

    const RowBox first = reportRowBox(list(), 0), second = reportRowBox(list(), 1);
    const int line = std::max(1, scaled(1));
    auto fill = [&](const Grab& g, const RowBox& r) {
        return commonest(g, r.x0 + 2 * line, r.y0 + 2 * line, r.x1 - 2 * line,
                         r.y0 + list().rowHeight - 2 * line);
    };
    const unsigned long ground = fill(focused, second);
    EXPECT_EQ(fill(unfocused, second), ground);
    const unsigned long row = fill(focused, first), faded = fill(unfocused, first);
    EXPECT_GE(contrast_ratio(rgbOf(row), rgbOf(ground)), 1.25) << std::hex << row;
    EXPECT_GE(contrast_ratio(rgbOf(faded), rgbOf(ground)), 1.25) << std::hex << faded;

    const RowBox o = focusOutlineBox(list(), 0);
    const unsigned long accent = pixelFor(main_window().style_list, list().focusColor);
    EXPECT_EQ(rgbOf(accent), toolkit_theme->colors[slotAccent]);
    int ring = 0, ringAccent = 0, ringAccentUnfocused = 0;
    for (int y = o.y0; y < o.y1; ++y)
        for (int x = o.x0; x < o.x1; ++x) {
            const bool onRing =
                x < o.x0 + line || x >= o.x1 - line || y < o.y0 + line || y >= o.y1 - line;
            if (!onRing) continue;
            ++ring;
            ringAccent += focused.at(x, y) == accent;
            ringAccentUnfocused += unfocused.at(x, y) == accent;
        }
    EXPECT_GT(ring, 2 * (o.x1 - o.x0));
    EXPECT_EQ(ringAccent, ring);
    EXPECT_EQ(ringAccentUnfocused, 0);

    int outside = 0, beyondFill = 0;
    for (int y = focused.y0; y < focused.y0 + focused.height; ++y)
        for (int x = focused.x0; x < focused.x0 + focused.width; ++x) {
            const unsigned long a = focused.at(x, y), b = unfocused.at(x, y);
            if (a == b) continue;
            const bool inRow = x >= first.x0 && x < first.x1 && y >= first.y0 && y < first.y1;
            outside += !inRow;
            beyondFill += !(a == row && b == faded);
        }
    EXPECT_EQ(outside, 0) << "the focus changes pixels outside the selected row";
    EXPECT_GE(beyondFill, ring);
}

// The menu opened from the keyboard highlights its first item: at every
// row of that item, clear of its text, the highlight against the same item
// drawn without it reaches 1.25 over the shading of the panel; on a
// highlight of its own (not the theme's selection) the item's text reads
// at 4.5.
TEST_P(ThemeHighlights, MenuKeyboardItemSeenAgainstTheSameItemWithoutIt) {
    MainWindow& m = main_window();
    menu = makeMenu(display, m.screen, &m.style_list,
                    {{"Details", 1}, {"End process", 2}, {"Copy command line", 3}});
    ASSERT_TRUE(openMenu(menu, 100, 100, CurrentTime, true));
    ASSERT_EQ(menu.highlighted, 0);
    const Grab highlighted = menuPixels();
    menu.highlighted = -1;
    const Grab plain = menuPixels();
    ASSERT_TRUE(highlighted.ok());
    ASSERT_TRUE(plain.ok());
    const int line = std::max(1, scaled(1)), row = menuItemHeight(menu);
    const int x = menu.width - line - 3;  // right of "Details"
    double least = 21;
    for (int y = line; y < line + row; ++y)
        least =
            std::min(least, contrast_ratio(rgbOf(highlighted.at(x, y)), rgbOf(plain.at(x, y))));
    EXPECT_GE(least, 1.25);

    const unsigned long fill = highlighted.at(x, line + row / 2);
    if (rgbOf(fill) == toolkit_theme->colors[slotSelection]) return;
    std::map<unsigned long, int> others;
    for (int y = line; y < line + row; ++y)
        for (int i = line; i < menu.width - line; ++i)
            if (highlighted.at(i, y) != fill) ++others[highlighted.at(i, y)];
    ASSERT_FALSE(others.empty()) << "no text on the highlight";
    const unsigned long text =
        std::max_element(others.begin(), others.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    EXPECT_GE(contrast_ratio(rgbOf(text), rgbOf(fill)), 4.5) << std::hex << text;
}

// The popup is a square window: its outline runs all round its edge, and
// just inside each corner lies the panel as in the middle of that row, not
// a rounded corner's backdrop or shadow.
TEST_P(ThemeHighlights, RoundedMenuIsSquareInsideItsSquareOutline) {
    MainWindow& m = main_window();
    menu = makeMenu(display, m.screen, &m.style_list,
                    {{"Details", 1}, {"End process", 2}, {"Copy command line", 3}});
    ASSERT_TRUE(openMenu(menu, 100, 100, CurrentTime, false));
    const Grab g = menuPixels();
    ASSERT_TRUE(g.ok());
    const unsigned long border = lookupStyle(m.style_list, "").borderPixel;
    const int line = std::max(1, scaled(1)), w = menu.width, h = menu.height;
    int offEdge = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool edge = x < line || x >= w - line || y < line || y >= h - line;
            if (edge) offEdge += g.at(x, y) != border;
        }
    EXPECT_EQ(offEdge, 0);
    for (const int y : {line, h - 1 - line})
        for (const int x : {line, w - 1 - line}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(g.at(x, y), g.at(w / 2, y));
            EXPECT_NE(g.at(x, y), border);
        }
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeHighlights,
                         testing::Values("github-dark", "one-dark", "dracula", "monokai",
                                         "tokyo-night", "catppuccin-mocha", "nord",
                                         "solarized-dark", "gruvbox-dark", "github-light",
                                         "catppuccin-latte", "solarized-light"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
