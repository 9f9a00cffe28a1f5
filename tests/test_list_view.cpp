// List view against the private X server: the report layout of the app's
// list, selection, shortened cells, header boxes and the three icon styles,
// all read back with XGetImage.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include <string>
#include <vector>

#include "app/layout.h"
#include "app/proc/process_columns.h"
#include "support/canvas.h"
#include "toolkit/font.h"
#include "toolkit/style.h"
#include "toolkit/theme.h"
#include "toolkit/widgets/list_view.h"

namespace {

constexpr unsigned long kBackdrop = 0x646464;
constexpr unsigned long kWhite = 0xffffff;      // list background
constexpr unsigned long kSelection = 0xb4cdf0;  // (180,205,240)
constexpr unsigned long kGrid = 0xd7d7d7;       // (215,215,215)
constexpr unsigned long kFill = 0xe1e1e1;       // style fill: header boxes, icons
constexpr unsigned long kBorder = 0x3c3c3c;
constexpr unsigned long kText = 0x141414;
constexpr unsigned long kDisabledText = 0x8c8c8c;

constexpr int kWidth = 960;
constexpr int kHeight = 560;

// The app's list: 920 x 460 at (20, 60), its columns as the app's window
// gives them at its default size. Report rows start at y 82 and are 18
// high; column x: 22, 112, 302, 442 (widths 90, 190, 140, 480).
constexpr int kLeft = 20;
constexpr int kTop = 60;
constexpr int kRight = 940;
constexpr int kBottom = 520;

int columnWidth(size_t i) {
    return window_column_width(process_columns[i], main_layout(960, 680).command_width);
}
int columnX(size_t i) {
    int x = kLeft + 2;
    for (size_t j = 0; j < i; ++j) x += columnWidth(j);
    return x;
}

int rowTop(int k) { return 82 + 18 * k; }

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(openCanvas(canvas, kWidth, kHeight, error)) << error;
        clear();
    }

    void TearDown() override {
        closeCanvas(canvas);
        toolkit_theme = nullptr;
    }

    void clear() { fillCanvas(canvas, kBackdrop); }

    ListView listView(int x, int y, int w, int h) {
        return makeListView(canvas.display, canvas.screen, canvas.pixmap, canvas.gc,
                            &canvas.styles, x, y, w, h);
    }

    // The app's list view: its own four columns instead of the seeded ones.
    ListView appList() {
        ListView v = listView(kLeft, kTop, 920, 460);
        v.columns.clear();
        for (size_t i = 0; i < process_column_count; ++i)
            addColumn(v, process_columns[i].title, columnWidth(i));
        v.rows.clear();
        return v;
    }

    Grab drawn(ListView& v) {
        clear();
        draw(v);
        XSync(canvas.display, False);
        return grabPixels(canvas.display, canvas.pixmap, 0, 0, kWidth, kHeight);
    }

    TestCanvas canvas;
};

}  // namespace

TEST_F(ListViewTest, ConstructorSeedsColumnsRowsAndThemedColours) {
    ListView v = listView(kLeft, kTop, 920, 460);
    EXPECT_EQ(v.base.className, "TListView");
    EXPECT_EQ(v.base.text, "TListView");
    ASSERT_EQ(v.columns.size(), 3u);
    EXPECT_EQ(v.columns[0].title, "Name");
    EXPECT_EQ(v.columns[0].width, 130);
    EXPECT_EQ(v.columns[1].title, "Size");
    EXPECT_EQ(v.columns[1].width, 70);
    EXPECT_EQ(v.columns[2].title, "Type");
    EXPECT_EQ(v.columns[2].width, 110);
    ASSERT_EQ(v.rows.size(), 6u);
    for (const auto& row : v.rows) EXPECT_EQ(row.size(), 3u);
    EXPECT_EQ(v.viewStyle, 3);
    EXPECT_EQ(v.backgroundColor, (Rgb{255, 255, 255}));
    EXPECT_EQ(v.gridColor, (Rgb{215, 215, 215}));
    EXPECT_EQ(v.disabledColor, (Rgb{140, 140, 140}));

    Theme theme{"t", "T", "test", 0, {}};
    theme.colors[slotBackground] = {1, 2, 3};
    theme.colors[slotBorder] = {4, 5, 6};
    theme.colors[slotMuted] = {7, 8, 9};
    theme.colors[slotSelection] = {10, 11, 12};
    toolkit_theme = &theme;
    ListView themed = listView(0, 0, 10, 10);
    toolkit_theme = nullptr;
    EXPECT_EQ(themed.backgroundColor, (Rgb{1, 2, 3}));
    EXPECT_EQ(themed.gridColor, (Rgb{4, 5, 6}));
    EXPECT_EQ(themed.disabledColor, (Rgb{7, 8, 9}));
    EXPECT_EQ(themed.selectionColor, (Rgb{180, 205, 240}));  // not themed
}

TEST_F(ListViewTest, AppListShowsTwentyFourRows) {
    struct Case {
        int height;
        int rows;
    } cases[] = {{460, 24}, {42, 1}, {41, 0}, {10, 0}, {0, -1}};
    for (const Case& c : cases) {
        ListView v = listView(0, 0, 100, c.height);
        EXPECT_EQ(visibleReportRows(v), c.rows) << c.height;
    }

    ListView v = appList();
    for (int i = 0; i < 30; ++i) v.rows.push_back({"1234", "Mon 10:00", "5m", "init"});
    v.selected = -1;
    Grab s = drawn(v);
    for (int k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.at(30, rowTop(k) + 18), kGrid);
        EXPECT_EQ(s.at(kRight - 3, rowTop(k) + 18), kGrid);
        EXPECT_EQ(s.at(kRight - 1, rowTop(k) + 18), kBorder);  // frame, not grid
        EXPECT_GT(s.count(27, rowTop(k) + 1, 60, rowTop(k) + 17, kText), 10);
    }
    // Row 24 would begin at y 514 and write its text at 516..529.
    EXPECT_EQ(s.count(0, rowTop(23) + 18, kWidth - 1, kHeight - 1, kText), 0);
    EXPECT_EQ(s.count(0, kBottom, kWidth - 1, kHeight - 1, kGrid), 0);
    // The frame: one pixel wide, its right and bottom edges at width - 1.
    EXPECT_EQ(s.at(kLeft, 300), kBorder);
    EXPECT_EQ(s.at(kRight - 1, 300), kBorder);
    EXPECT_EQ(s.at(500, kTop), kBorder);
    EXPECT_EQ(s.at(500, kBottom - 1), kBorder);
    EXPECT_EQ(s.at(kRight, 300), kBackdrop);
    EXPECT_EQ(s.at(500, kBottom), kBackdrop);
}

TEST_F(ListViewTest, SelectedRowIsFilledAcrossTheListOnly) {
    struct Case {
        int selected;
        int topRow;
        int band;  // visible row that is filled, -1 none
    } cases[] = {{2, 0, 2}, {0, 0, 0}, {-1, 0, -1}, {5, 0, -1}, {3, 2, 1}, {0, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " top " << c.topRow);
        ListView v = appList();
        for (int i = 0; i < 5; ++i) v.rows.push_back({"1", "", "", ""});
        v.selected = c.selected;
        v.topRow = c.topRow;
        Grab s = drawn(v);
        if (c.band < 0) {
            EXPECT_EQ(s.count(0, 0, kWidth - 1, kHeight - 1, kSelection), 0);
            continue;
        }
        int y = rowTop(c.band);
        // The fill covers x 22..937 and its 18 rows; the row's separator
        // follows it and the separator of the row above lies under its top.
        EXPECT_EQ(s.at(kLeft + 2, y), kSelection);
        EXPECT_EQ(s.at(kRight - 3, y + 17), kSelection);
        EXPECT_EQ(s.at(700, y + 9), kSelection);
        EXPECT_EQ(s.at(kLeft + 1, y + 9), kWhite);
        EXPECT_EQ(s.at(kRight - 2, y + 9), kWhite);
        EXPECT_EQ(s.at(700, y + 18), kGrid);
        EXPECT_EQ(s.at(700, y - 1), kWhite);
        EXPECT_EQ(s.count(0, 0, kWidth - 1, y - 1, kSelection), 0);
        EXPECT_EQ(s.count(0, y + 18, kWidth - 1, kHeight - 1, kSelection), 0);
    }
}

TEST_F(ListViewTest, ShortenCellCutsBytesUntilTheDotsFit) {
    const Style& fixed = canvas.styles.styles[0];  // 7 px a byte
    const Style fontless{};                        // 8 px a byte
    struct Case {
        const Style* style;
        const char* text;
        int maxWidth;
        const char* shown;
        // clang-format off
    } cases[] = {
        {&fixed, "abc", 21, "abc"},     {&fixed, "abcd", 21, "a.."},
        {&fixed, "abcd", 27, "a.."},    {&fixed, "abcd", 28, "abcd"},
        {&fixed, "abcde", 28, "ab.."},  {&fixed, "abc", 14, ".."},
        {&fixed, "", 0, ""},            {&fixed, "abcdefghijkl", 68, "abcdefg.."},
        {&fontless, "Refresh", 20, ".."}, {&fontless, "Refresh", 40, "Ref.."},
        // Narrower than the dots, a negative width among them: nothing.
        {&fixed, "abc", 13, ""},        {&fixed, "abc", 5, ""},
        {&fixed, "abc", -1, ""},        {&fixed, "", -1, ""},
        {&fixed, "a", 7, "a"},          {&fontless, "Refresh", 15, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(shortenCell(*c.style, c.text, c.maxWidth), c.shown)
            << c.text << " in " << c.maxWidth;
    }
}

TEST_F(ListViewTest, CellsAreShortenedOrLeftOutByColumnWidth) {
    ListView v = appList();
    v.columns.clear();
    // Text spaces 21, 8, 7 and 92 pixels.
    addColumn(v, "", 29);   // x 22: "abcd" -> "a.." at 27..47
    addColumn(v, "", 16);   // x 51: "a" fits at 56
    addColumn(v, "", 15);   // x 67: no text at all
    addColumn(v, "", 100);  // x 82: "abc" at 87
    v.rows.push_back({"abcd", "a", "a", "abc"});
    v.selected = -1;
    Grab s = drawn(v);
    int y0 = rowTop(0) + 1;
    int y1 = rowTop(0) + 17;
    EXPECT_GT(s.count(27, y0, 47, y1, kText), 0);
    EXPECT_EQ(s.count(48, y0, 55, y1, kText), 0);  // where the "d" would be
    EXPECT_GT(s.count(56, y0, 62, y1, kText), 0);
    EXPECT_EQ(s.count(63, y0, 86, y1, kText), 0);
    EXPECT_GT(s.count(87, y0, 107, y1, kText), 0);
}

TEST_F(ListViewTest, CellsBeyondTheColumnsAndColumnsBeyondTheCells) {
    ListView v = appList();
    v.columns.clear();
    addColumn(v, "", 100);
    addColumn(v, "", 100);
    v.rows.push_back({"aaa", "bbb", "ccc"});
    v.rows.push_back({"aaa"});
    v.selected = -1;
    Grab s = drawn(v);
    EXPECT_GT(s.count(22, rowTop(0), 121, rowTop(0) + 17, kText), 0);
    EXPECT_GT(s.count(122, rowTop(0), 221, rowTop(0) + 17, kText), 0);
    EXPECT_EQ(s.count(222, rowTop(0), kRight, rowTop(0) + 17, kText), 0);
    EXPECT_GT(s.count(22, rowTop(1), 121, rowTop(1) + 17, kText), 0);
    EXPECT_EQ(s.count(122, rowTop(1), kRight, rowTop(1) + 17, kText), 0);
}

TEST_F(ListViewTest, HeaderBoxesAndTitlesFollowTheColumns) {
    ListView v = appList();
    Grab s = drawn(v);
    for (size_t i = 0; i < process_column_count; ++i) {
        const char* title = process_columns[i].title;
        SCOPED_TRACE(title);
        int x = columnX(i);
        int end = x + columnWidth(i);
        // Outline edges of the raised box from (x, 61) to (end, 80).
        EXPECT_EQ(s.at(x, kTop + 10), kBorder);
        EXPECT_EQ(s.at(end, kTop + 10), kBorder);
        EXPECT_EQ(s.at(x + 40, kTop + 1), kBorder);
        EXPECT_EQ(s.at(x + 40, kTop + 20), kBorder);
        EXPECT_EQ(s.at(end - 10, kTop + 5), kFill);
        // The title starts 5 px in; the baseline is at y 75.
        int titleEnd = x + 5 + 7 * int(std::string(title).size());
        EXPECT_GT(s.count(x + 5, kTop + 4, titleEnd, kTop + 17, kText), 5);
        EXPECT_EQ(s.count(x + 1, kTop + 2, x + 4, kTop + 19, kText), 0);
        EXPECT_EQ(s.count(titleEnd + 1, kTop + 2, end - 1, kTop + 19, kText), 0);
    }
    // Right of the last column (x 922) the header is plain background.
    EXPECT_EQ(s.at(930, kTop + 10), kWhite);
    // No rows: frame and header only.
    EXPECT_EQ(s.count(0, 0, kWidth - 1, kHeight - 1, kSelection), 0);
    EXPECT_EQ(s.count(0, 0, kWidth - 1, kHeight - 1, kGrid), 0);
    EXPECT_EQ(s.count(0, kTop + 21, kWidth - 1, kHeight - 1, kText), 0);
}

TEST_F(ListViewTest, InsensitiveTextUsesTheDisabledColourButBoxesKeepTheStyle) {
    ListView v = appList();
    v.rows.push_back({"1234", "Mon 10:00", "5m", "init"});
    v.base.sensitive = false;
    Grab s = drawn(v);
    EXPECT_EQ(s.count(0, 0, kWidth - 1, kHeight - 1, kText), 0);
    EXPECT_GT(s.count(27, kTop + 4, 48, kTop + 17, kDisabledText), 5);  // "PID"
    EXPECT_GT(s.count(27, rowTop(0), 60, rowTop(0) + 17, kDisabledText), 5);
    EXPECT_EQ(s.at(columnX(1) - 10, kTop + 5), kFill);
    EXPECT_EQ(s.at(columnX(1), kTop + 10), kBorder);
}

TEST_F(ListViewTest, ColumnsRemovedAndAddedAgain) {
    ListView v = appList();
    ASSERT_EQ(v.columns.size(), 4u);
    EXPECT_EQ(v.columns[3].title, "COMMAND");
    EXPECT_EQ(v.columns[3].width, 480);
    {
        Grab s = drawn(v);
        EXPECT_EQ(s.at(112, kTop + 10), kBorder);
    }
    v.columns.clear();
    addColumn(v, "A", 50);
    Grab s = drawn(v);
    EXPECT_EQ(s.at(72, kTop + 10), kBorder);
    EXPECT_EQ(s.at(112, kTop + 10), kWhite);
    EXPECT_EQ(s.at(500, kTop + 10), kWhite);
    EXPECT_GT(s.count(27, kTop + 4, 34, kTop + 17, kText), 3);
}

TEST_F(ListViewTest, IconRowStyles) {
    struct Case {
        int viewStyle;
        int rowHeight;
        int iconCentreX;
        int iconCentreY;  // from the row top
        int textX;
        int visible;
    } cases[] = {
        {1, 20, 33, 10, 46, 22},
        {2, 30, 37, 15, 54, 15},
        {4, 20, 33, 10, 46, 22},  // unknown styles draw as small icon rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewStyle);
        ListView v = appList();
        v.viewStyle = c.viewStyle;
        for (int i = 0; i < 40; ++i) v.rows.push_back({"abc", "never", "drawn"});
        v.rows[0] = {};  // a row without cells still gets its icon
        v.selected = 1;
        Grab s = drawn(v);
        for (int k = 0; k < c.visible; ++k) {
            int y = kTop + 2 + k * c.rowHeight;
            EXPECT_EQ(s.at(c.iconCentreX, y + c.iconCentreY), kFill) << k;
            if (k > 0) {
                EXPECT_GT(s.count(c.textX, y, c.textX + 21, y + c.rowHeight - 1, kText), 5) << k;
            }
        }
        // The first row that does not fit has no icon.
        int after = kTop + 2 + c.visible * c.rowHeight;
        EXPECT_EQ(s.at(c.iconCentreX, std::min(after + c.iconCentreY, kBottom - 2)), kWhite);
        // Only the first cell, no header, no separators; row 1 is selected.
        EXPECT_EQ(s.count(0, 0, kWidth - 1, kHeight - 1, kGrid), 0);
        EXPECT_EQ(s.count(c.textX, kTop + 2, c.textX + 4, kTop + 1 + c.rowHeight, kText), 0);
        EXPECT_EQ(s.count(c.textX + 40, kTop, kRight, kBottom, kText), 0);
        int sel = kTop + 2 + c.rowHeight;
        EXPECT_EQ(s.at(kLeft + 2, sel), kSelection);
        EXPECT_EQ(s.at(kRight - 3, sel + c.rowHeight - 1), kSelection);
        EXPECT_EQ(s.at(kRight - 3, sel + c.rowHeight), kWhite);
    }

    ListView one = appList();
    one.viewStyle = 1;
    for (int i = 0; i < 5; ++i) one.rows.push_back({"abc"});
    ListView four = one;
    four.viewStyle = 4;
    Grab a = drawn(one);
    Grab b = drawn(four);
    EXPECT_TRUE(a == b);

    one.topRow = 2;
    one.selected = 2;
    Grab shifted = drawn(one);
    EXPECT_EQ(shifted.at(700, kTop + 12), kSelection);
    EXPECT_EQ(shifted.at(33, kTop + 2 + 2 * 20 + 10), kFill);   // rows 2..4 drawn
    EXPECT_EQ(shifted.at(33, kTop + 2 + 3 * 20 + 10), kWhite);  // row 5 is none
}

TEST_F(ListViewTest, IconGridTilesCaptionsAndTheLastLine) {
    ListView v = appList();
    v.viewStyle = 0;
    v.rows.push_back({"abc"});
    v.rows.push_back({"abcdefghijkl"});  // 84 px: "abcdefg.." (63 px)
    v.rows.push_back({});
    for (int i = 3; i < 70; ++i) v.rows.push_back({""});
    v.selected = 0;
    v.topRow = 5;  // the grid always starts at the first row
    Grab s = drawn(v);
    // Tile 0 at (24, 64): selection 74 x 62, icon (44, 67)-(78, 101).
    EXPECT_EQ(s.at(25, 65), kSelection);
    EXPECT_EQ(s.at(97, 125), kSelection);
    EXPECT_EQ(s.at(98, 100), kWhite);
    EXPECT_EQ(s.at(61, 84), kFill);
    EXPECT_EQ(s.at(44, 84), kBorder);
    // "abc" (21 px) centred at x 50, baseline 119.
    EXPECT_GT(s.count(50, 106, 70, 121, kText), 5);
    EXPECT_EQ(s.count(25, 104, 49, 125, kText), 0);
    EXPECT_EQ(s.count(71, 104, 97, 125, kText), 0);
    // Tile 1 at x 102: the shortened caption starts at 107; uncut it would
    // start at 97.
    EXPECT_GT(s.count(107, 106, 169, 121, kText), 10);
    EXPECT_EQ(s.count(98, 104, 106, 125, kText), 0);
    EXPECT_EQ(s.count(170, 104, 179, 125, kText), 0);
    // Eleven tiles a line, six lines: tile 65 is the last one drawn.
    EXPECT_EQ(s.at(804 + 37, 394 + 20), kFill);
    EXPECT_EQ(s.at(24 + 37, 460 + 20), kWhite);
    EXPECT_EQ(s.count(0, 0, kWidth - 1, kHeight - 1, kGrid), 0);
}

TEST_F(ListViewTest, TextOriginsAndBaselinesOfEveryStyle) {
    // Each text is found as the box of its ink inside a region; a glyph's ink
    // lies at its origin plus the font's bearings.
    XFontStruct* font = canvas.styles.styles[0].font;
    ASSERT_EQ(font->ascent - font->descent, 9);
    struct Case {
        const char* name;
        int viewStyle;
        int xa, ya, xb, yb;  // the region searched
        const char* text;
        int originX, baseline;
    } cases[] = {
        // Header 21 high: 61 + trunc((21 + 9 - 1) / 2).
        {"title", 3, 21, 61, 111, 81, "PID", 27, 75},
        // Rows start at 60 + 21 + 2 = 83: 83 + trunc((18 + 9) / 2).
        {"cell", 3, 21, 83, 111, 100, "1234", 27, 96},
        // Row 0 at 62: 62 + trunc((11 + 20 - 2) / 2), 62 + trunc((11 + 30 - 2) / 2).
        {"small row", 1, 41, 62, 300, 81, "1234", 46, 76},
        {"large row", 2, 49, 62, 300, 91, "1234", 54, 81},
        // Tile at (24, 64), caption area from 104: 24 + floor((74 - 28) / 2) and
        // 104 + floor((64 + 62 - 104 + 9) / 2).
        {"tile caption", 0, 24, 104, 97, 125, "1234", 47, 119},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListView v = appList();
        v.viewStyle = c.viewStyle;
        v.headerHeight = 21;
        v.rows.push_back({"1234", "", "", ""});
        v.selected = -1;
        Grab s = drawn(v);
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        for (int y = c.ya; y <= c.yb; ++y)
            for (int x = c.xa; x <= c.xb; ++x)
                if (s.at(x, y) == kText) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        int dir = 0, asc = 0, desc = 0;
        XCharStruct ink{};
        XTextExtents(font, c.text, int(std::string(c.text).size()), &dir, &asc, &desc, &ink);
        ASSERT_GE(x1, 0);
        EXPECT_EQ(x0, c.originX + ink.lbearing);
        EXPECT_EQ(x1, c.originX + ink.rbearing - 1);
        EXPECT_EQ(y0, c.baseline - ink.ascent);
        EXPECT_EQ(y1, c.baseline + ink.descent - 1);
    }
}

namespace {

std::vector<std::vector<std::string>> numberedRows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i) rows.push_back({std::to_string(i), "s", "a", "c"});
    return rows;
}

}  // namespace

// The app's list holds 24 rows a page: with 100 rows topRow runs 0 .. 76.
TEST_F(ListViewTest, ScrollingAndSelectionStopAtBothEnds) {
    ListView v = appList();
    v.scrollBarWidth = 16;
    v.rows = numberedRows(100);
    ASSERT_EQ(maxTopRow(v), 76);

    struct Step {
        const char* what;
        int button;  // a press at (400, 300) with this button, or 0
        KeySym key;  // else this key
        bool changed;
        int topRow, selected;
    } steps[] = {
        {"wheel up at the top", Button4, 0, false, 0, 0},
        {"up at the first row", 0, XK_Up, false, 0, 0},
        {"wheel down", Button5, 0, true, 3, 0},
        {"wheel up", Button4, 0, true, 0, 0},
        {"down", 0, XK_Down, true, 0, 1},
        {"page down", 0, XK_Page_Down, true, 2, 25},
        {"end", 0, XK_End, true, 76, 99},
        {"end again", 0, XK_End, false, 76, 99},
        {"down at the last row", 0, XK_Down, false, 76, 99},
        {"wheel down at the bottom", Button5, 0, false, 76, 99},
        {"page up", 0, XK_Page_Up, true, 75, 75},
        {"home", 0, XK_Home, true, 0, 0},
        {"button 3 does nothing", Button3, 0, false, 0, 0},
        {"a key of nobody's", 0, XK_a, false, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const bool changed =
            s.button != 0 ? handleListPress(v, 400, 300, s.button) : handleListKey(v, s.key);
        EXPECT_EQ(changed, s.changed);
        EXPECT_EQ(v.topRow, s.topRow);
        EXPECT_EQ(v.selected, s.selected);
    }

    // Button 1 on a row selects it: y 300 is row k = (300 - 82) / 18 = 12.
    scrollRows(v, 10);
    EXPECT_TRUE(handleListPress(v, 400, 300, Button1));
    EXPECT_EQ(v.selected, 22);
    EXPECT_FALSE(handleListPress(v, 400, 300, Button1)) << "the same row again";
    EXPECT_FALSE(handleListPress(v, 400, 70, Button1)) << "the header";
    // Rows 82 .. 514 hold 24 whole rows; the strip below them down to the
    // frame's padding at 518 is no row.
    EXPECT_FALSE(handleListPress(v, 400, 515, Button1)) << "below the last whole row";
    EXPECT_EQ(v.selected, 22);
    EXPECT_EQ(v.topRow, 10);
    EXPECT_FALSE(handleListPress(v, 400, 530, Button4)) << "below the list";

    // Fewer rows than a page: nothing scrolls.
    v.rows = numberedRows(10);
    v.topRow = 0;
    EXPECT_EQ(maxTopRow(v), 0);
    EXPECT_FALSE(scrollRows(v, 3));
    EXPECT_FALSE(scrollBarShown(v));
}

TEST_F(ListViewTest, ScrollBarThumbShowsTheVisiblePartAndFollowsThePointer) {
    ListView v = appList();
    v.scrollBarWidth = 16;
    v.rows = numberedRows(96);  // four pages
    ASSERT_TRUE(scrollBarShown(v));
    ScrollBarBoxes b = scrollBarBoxes(v);
    EXPECT_EQ(b.x0, 922);
    EXPECT_EQ(b.x1, 938);
    EXPECT_EQ(b.y0, 82);
    EXPECT_EQ(b.y1, 518);
    EXPECT_EQ(b.thumbTop, 82);
    EXPECT_EQ(b.thumbBottom, 82 + 436 / 4);

    // Dragged 3 px down from the top: 3 of the 327 px of travel are 0.66 of
    // the 72 rows it scrolls, which rounds to row 1.
    const int grip = (b.thumbBottom - b.thumbTop) / 2;  // the thumb is held by its middle
    EXPECT_TRUE(handleListPress(v, 930, b.y0 + grip + 3, Button1));
    EXPECT_EQ(v.topRow, 1);
    EXPECT_TRUE(handleListMotion(v, b.y0 + grip));
    EXPECT_EQ(v.topRow, 0);
    v.scrollDragging = false;

    // A press at the bottom of the track scrolls to the end and starts a
    // drag; dragging to the top scrolls back; the release ends it.
    EXPECT_TRUE(handleListPress(v, 930, 517, Button1));
    EXPECT_EQ(v.topRow, maxTopRow(v));
    EXPECT_TRUE(v.scrollDragging);
    EXPECT_EQ(scrollBarBoxes(v).thumbBottom, 518);
    EXPECT_TRUE(handleListMotion(v, 300));
    const int middle = v.topRow;
    EXPECT_GT(middle, 20);
    EXPECT_LT(middle, 55);
    EXPECT_FALSE(handleListMotion(v, 300)) << "no move, no frame";
    EXPECT_TRUE(handleListMotion(v, 0));
    EXPECT_EQ(v.topRow, 0);
    v.scrollDragging = false;
    EXPECT_FALSE(handleListMotion(v, 517));
    EXPECT_EQ(v.selected, 0) << "the bar scrolls without selecting";

    // Drawn: the thumb in the style's pressed fill inside the track, the
    // track in the list's background, the columns ending at its left.
    scrollRows(v, 24);
    draw(v);
    Grab s = grabPixels(canvas.display, canvas.pixmap, 0, 0, kWidth, kHeight);
    const unsigned long thumb = s.at(930, scrollBarBoxes(v).thumbTop + 5);
    EXPECT_NE(thumb, kWhite);
    EXPECT_EQ(s.at(930, scrollBarBoxes(v).thumbBottom + 5), kWhite);
    EXPECT_EQ(s.at(930, 84), kWhite);
    EXPECT_EQ(s.at(922, 300), kGrid);

    // So many rows that a page's share of the track is under a pixel: the
    // thumb keeps 10 px to be grabbed by, at both ends of its travel.
    v.rows = numberedRows(10000);
    v.topRow = 0;
    b = scrollBarBoxes(v);
    EXPECT_EQ(b.thumbBottom - b.thumbTop, 10);
    EXPECT_EQ(b.thumbTop, 82);
    scrollRows(v, maxTopRow(v));
    EXPECT_EQ(scrollBarBoxes(v).thumbBottom, 518);

    v.rows = numberedRows(24);
    clear();
    draw(v);
    s = grabPixels(canvas.display, canvas.pixmap, 0, 0, kWidth, kHeight);
    EXPECT_EQ(s.at(930, 300), kWhite) << "a list that fits draws no bar";
}

// A header cell answers a point inside it, edges included, and nothing
// else does: the frame above, the first row below, the room past the last
// column, another style.
TEST_F(ListViewTest, HeaderCellsAnswerThePointsInsideThem) {
    ListView v = appList();
    const int headerBottom = kTop + v.headerHeight;  // the first y below the header boxes
    struct Case {
        int x, y;
        int column;
    };
    const Case cases[] = {
        {columnX(0), kTop + 1, 0},
        {columnX(1) - 1, kTop + 10, 0},
        {columnX(1), kTop + 10, 1},
        {columnX(3), headerBottom - 1, 3},
        {columnX(2) + 5, kTop, -1},
        {columnX(2) + 5, headerBottom, -1},
        {columnX(0) - 1, kTop + 10, -1},
        {columnX(3) + columnWidth(3), kTop + 10, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listHeaderColumnAt(v, c.x, c.y), c.column) << c.x << "," << c.y;
    v.viewStyle = listSmallIcons;
    EXPECT_EQ(listHeaderColumnAt(v, columnX(1) + 5, kTop + 10), -1);
}

// The sort mark: a triangle in the title's colour right of the title of
// its column alone, its widest row at the top pointing down and at the
// bottom pointing up.
TEST_F(ListViewTest, TheSortMarkIsATriangleRightOfItsTitle) {
    ListView v = appList();
    const size_t marked = 2;  // AGE
    const int titleEnd = columnX(marked) + 5 + 7 * 3;
    const int end = columnX(marked) + columnWidth(marked);
    auto rowCounts = [&](const Grab& s) {
        std::vector<int> counts;
        for (int y = kTop + 2; y < kTop + 19; ++y) {
            const int n = s.count(titleEnd + 1, y, end - 1, y, kText);
            if (n > 0) counts.push_back(n);
        }
        return counts;
    };
    EXPECT_TRUE(rowCounts(drawn(v)).empty());
    v.sortMarkColumn = int(marked);
    v.sortMarkUp = false;
    const std::vector<int> down = rowCounts(drawn(v));
    ASSERT_GE(down.size(), 3u);
    for (size_t i = 1; i < down.size(); ++i) EXPECT_EQ(down[i - 1], down[i] + 2) << i;
    EXPECT_EQ(down.back(), 1);
    v.sortMarkUp = true;
    Grab up = drawn(v);
    const std::vector<int> upCounts = rowCounts(up);
    EXPECT_EQ(upCounts, std::vector<int>(down.rbegin(), down.rend()));
    // No other header cell has ink right of its title.
    for (size_t i = 0; i < process_column_count; ++i) {
        if (i == marked) continue;
        const int other = columnX(i) + 5 + 7 * int(std::string(process_columns[i].title).size());
        EXPECT_EQ(up.count(other + 1, kTop + 2, columnX(i) + columnWidth(i) - 1, kTop + 19, kText), 0)
            << process_columns[i].title;
    }
}
