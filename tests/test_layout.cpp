// The window's layout as a function of its size: today's boxes at 960x680,
// the rule at other sizes and scales, and every control inside from the
// minimum size up.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/layout.h"
#include "app/proc/process_columns.h"
#include "support/files.h"

namespace {

bool inside(const LayoutBox& b, int width, int height) {
    return b.x >= 0 && b.y >= 0 && b.x + b.width <= width && b.y + b.height <= height;
}

TEST(MainLayout, BoxesFollowTheWindowSize) {
    struct Case {
        int width, height;
        MainLayout want;
        // clang-format off
    } cases[] = {
        // The default size: the boxes the window has always had.
        {960, 680,
         {{20, 12, 920, 26}, {20, 40, 920, 26}, {20, 70, 920, 460}, {20, 545, 50, 34},
          {75, 545, 60, 34}, {150, 545, 120, 34}, {290, 545, 180, 34}, {20, 600, 920, 28}, 480,
          {490, 545, 60, 34}, {555, 545, 385, 34}}},
        {480, 400,
         {{20, 12, 440, 26}, {20, 40, 440, 26}, {20, 70, 440, 180}, {20, 265, 50, 34},
          {75, 265, 60, 34}, {150, 265, 120, 34}, {290, 265, 180, 34}, {20, 320, 440, 28}, 60,
          {490, 265, 60, 34}, {555, 265, 80, 34}}},
        {1600, 1000,
         {{20, 12, 1560, 26}, {20, 40, 1560, 26}, {20, 70, 1560, 780}, {20, 865, 50, 34},
          {75, 865, 60, 34}, {150, 865, 120, 34}, {290, 865, 180, 34}, {20, 920, 1560, 28},
          1120, {490, 865, 60, 34}, {555, 865, 1025, 34}}},
        // COMMAND reaches its floor of 60 at 540 wide.
        {541, 680,
         {{20, 12, 501, 26}, {20, 40, 501, 26}, {20, 70, 501, 460}, {20, 545, 50, 34},
          {75, 545, 60, 34}, {150, 545, 120, 34}, {290, 545, 180, 34}, {20, 600, 501, 28}, 61,
          {490, 545, 60, 34}, {555, 545, 80, 34}}},
        // Too low for the rule: the list keeps its header and one row.
        {400, 200,
         {{20, 12, 360, 26}, {20, 40, 360, 26}, {20, 70, 360, 42}, {20, 127, 50, 34},
          {75, 127, 60, 34}, {150, 127, 120, 34}, {290, 127, 180, 34}, {20, 182, 360, 28}, 60,
          {490, 127, 60, 34}, {555, 127, 80, 34}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const MainLayout l = main_layout(c.width, c.height);
        EXPECT_EQ(l.title, c.want.title);
        EXPECT_EQ(l.status, c.want.status);
        EXPECT_EQ(l.list, c.want.list);
        EXPECT_EQ(l.top_label, c.want.top_label);
        EXPECT_EQ(l.top_entry, c.want.top_entry);
        EXPECT_EQ(l.refresh, c.want.refresh);
        EXPECT_EQ(l.example, c.want.example);
        EXPECT_EQ(l.summary, c.want.summary);
        EXPECT_EQ(l.command_width, c.want.command_width);
        EXPECT_EQ(l.filter_label, c.want.filter_label);
        EXPECT_EQ(l.filter_entry, c.want.filter_entry);
    }
}

TEST(MainLayout, BoxesAtAScaleAreThatManyTimesLarger) {
    struct Case {
        double scale;
        int width, height;
        MainLayout want;
        // clang-format off
    } cases[] = {
        // The default size at 1.5 and 2: every offset and size scaled, the
        // list taking what the scaled rows leave.
        {1.5, 1440, 1020,
         {{30, 18, 1380, 39}, {30, 60, 1380, 39}, {30, 105, 1380, 690}, {30, 818, 75, 51},
          {113, 818, 90, 51}, {225, 818, 180, 51}, {435, 818, 270, 51}, {30, 901, 1380, 42}, 720,
          {735, 818, 90, 51}, {833, 818, 577, 51}}},
        {2, 1920, 1360,
         {{40, 24, 1840, 52}, {40, 80, 1840, 52}, {40, 140, 1840, 920}, {40, 1090, 100, 68},
          {150, 1090, 120, 68}, {300, 1090, 240, 68}, {580, 1090, 360, 68}, {40, 1200, 1840, 56},
          960, {980, 1090, 120, 68}, {1110, 1090, 770, 68}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const MainLayout l = main_layout(c.width, c.height, c.scale);
        EXPECT_EQ(l.title, c.want.title);
        EXPECT_EQ(l.status, c.want.status);
        EXPECT_EQ(l.list, c.want.list);
        EXPECT_EQ(l.top_label, c.want.top_label);
        EXPECT_EQ(l.top_entry, c.want.top_entry);
        EXPECT_EQ(l.refresh, c.want.refresh);
        EXPECT_EQ(l.example, c.want.example);
        EXPECT_EQ(l.summary, c.want.summary);
        EXPECT_EQ(l.command_width, c.want.command_width);
        EXPECT_EQ(l.filter_label, c.want.filter_label);
        EXPECT_EQ(l.filter_entry, c.want.filter_entry);
    }
}

// The minimum size hint: from it up every control lies wholly inside, and
// one pixel less in either direction cuts one off.
TEST(MainLayout, EveryControlInsideFromTheMinimumSizeUp) {
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        const LayoutSize least = main_layout_min_size(scale);
        auto allInside = [&](int width, int height) {
            const MainLayout l = main_layout(width, height, scale);
            for (const LayoutBox& b : {l.title, l.status, l.list, l.top_label, l.top_entry,
                                       l.refresh, l.example, l.summary, l.filter_label,
                                       l.filter_entry})
                if (!inside(b, width, height)) return false;
            // The filter stands right of "Show example data".
            return l.filter_label.x > l.example.x + l.example.width;
        };
        for (int width = least.width; width <= least.width + 2000; width += 37)
            for (int height = least.height; height <= least.height + 1500; height += 29)
                ASSERT_TRUE(allInside(width, height)) << width << "x" << height;
        EXPECT_FALSE(allInside(least.width - 1, least.height + 500));
        EXPECT_FALSE(allInside(least.width + 500, least.height - 1));
    }
    EXPECT_EQ(main_layout_min_size(1.0), (LayoutSize{635, 210}));
    EXPECT_EQ(main_layout_min_size(2.0), (LayoutSize{1270, 420}));
}

// Wherever the README and the man page speak of the minimum size, they name
// the hint the window gives at scale 1.
TEST(MainLayout, TheDocumentsNameTheMinimumSizeHint) {
    const LayoutSize least = main_layout_min_size(1.0);
    const std::string want = std::to_string(least.width) + "x" + std::to_string(least.height);
    const std::regex size_after("^minimum[^.]*?([0-9]+)(x|\\\\\\(mu)([0-9]+)");
    for (const char* name : {"README.md", "docs/graytop.1"}) {
        SCOPED_TRACE(name);
        const std::string text = readFile(std::string(GRAYTOP_SOURCE_DIR) + "/" + name);
        int named = 0;
        for (std::size_t at = text.find("minimum"); at != std::string::npos;
             at = text.find("minimum", at + 1)) {
            const std::string from = text.substr(at, 80);
            std::smatch size;
            if (!std::regex_search(from, size, size_after)) continue;
            ++named;
            EXPECT_EQ(size[1].str() + "x" + size[3].str(), want) << from;
        }
        EXPECT_GE(named, 1);
    }
}

// The list's columns and the scroll bar's margin beside them fill its width
// (20, 30 and 40 at scales 1, 1.5 and 2), unless COMMAND is at its floor of
// 60 (at scale 1) and they pass it.
TEST(MainLayout, ColumnsFillTheList) {
    struct Case {
        double scale;
        int width;
        int list, pid, started, age, command;
    } cases[] = {
        {1.0, 960, 920, 90, 190, 140, 480},  // 90 + 190 + 140 + 480 + 20 = 920
        {1.0, 1600, 1560, 90, 190, 140, 1120},
        {1.0, 2000, 1960, 90, 190, 140, 1520},
        {1.0, 541, 501, 90, 190, 140, 61},
        {1.0, 540, 500, 90, 190, 140, 60},  // the floor, still filling
        {1.0, 539, 499, 90, 190, 140, 60},  // the floor: one pixel past the list
        {1.0, 480, 440, 90, 190, 140, 60},
        {1.5, 1440, 1380, 135, 285, 210, 720},  // 135 + 285 + 210 + 720 + 30 = 1380
        {1.5, 1000, 940, 135, 285, 210, 280},
        {2.0, 1920, 1840, 180, 380, 280, 960},  // 180 + 380 + 280 + 960 + 40 = 1840
        {2.0, 1200, 1120, 180, 380, 280, 240},
        {2.0, 1000, 920, 180, 380, 280, 120},  // the floor at 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide at " << c.scale);
        const MainLayout l = main_layout(c.width, 680, c.scale);
        EXPECT_EQ(l.list.width, c.list);
        std::vector<int> widths;
        for (const ProcessColumn& column : process_columns)
            widths.push_back(window_column_width(column, l.command_width, c.scale));
        EXPECT_EQ(widths, (std::vector<int>{c.pid, c.started, c.age, c.command}));
    }
}

}  // namespace

namespace {

// PID, STARTED, AGE and COMMAND as the window's list needs them: PID keeps
// its width, STARTED can drop its date and shrinks, AGE shrinks, COMMAND
// takes the rest.
std::vector<ColumnNeed> fourNeeds(int pid, int started, int age, int date, int startedLeast,
                                  int ageLeast, int commandLeast) {
    return {{.width = pid, .least = pid},
            {.width = started,
             .least = startedLeast,
             .has_narrower = true,
             .narrower_drops = date,
             .shrinks = true},
            {.width = age, .least = ageLeast, .shrinks = true},
            {.least = commandLeast, .takes_rest = true}};
}

std::string fitText(const ColumnFit& f) {
    std::string text;
    for (int w : f.widths) text += std::to_string(w) + " ";
    return text + (f.narrower ? "narrower" : "full");
}

}  // namespace

// COMMAND's floor of 12 characters (7-pixel font: 84 + 8 padding) against
// the others: full widths while COMMAND keeps it, then STARTED without its
// date, then AGE and STARTED down to their widest texts in proportion to
// what each can give, and only then COMMAND less.
TEST(FitColumns, CommandKeepsTwelveCharactersUntilTheOthersAreAtTheirLeast) {
    // "2026-12-01 " is 77; "03:09:43" and the padding 64; "21d 03h 14m" and
    // the padding 85.
    const std::vector<ColumnNeed> needs = fourNeeds(90, 190, 140, 77, 64, 85, 92);
    struct Case {
        int space;
        ColumnFit want;
    } cases[] = {
        {900, {{90, 190, 140, 480}, false}},  // the default window
        {512, {{90, 190, 140, 92}, false}},   // the last width with the date
        {511, {{90, 113, 140, 168}, true}},   // the date gone: room again
        {435, {{90, 113, 140, 92}, true}},
        {434, {{90, 113, 139, 92}, true}},  // AGE gives 55 of 104, STARTED 49
        {420, {{90, 106, 132, 92}, true}},
        {383, {{90, 89, 112, 92}, true}},  // 52 of 104: a tie, and AGE's 27.5 goes up
        {331, {{90, 64, 85, 92}, true}},   // both at their least
        {330, {{90, 64, 85, 91}, true}},   // only now does COMMAND get less
        {200, {{90, 64, 85, 0}, true}},
    };
    for (const Case& c : cases) {
        const ColumnFit f = fit_columns(needs, c.space);
        EXPECT_EQ(f, c.want) << c.space << ": " << fitText(f);
        if (f.widths[3] > 0) {
            EXPECT_EQ(f.widths[0] + f.widths[1] + f.widths[2] + f.widths[3], c.space)
                << "the columns fill it";
        }
    }
}

// At half scale on a server without a font below 7 pixels a character, the
// date is wider than what STARTED can give (95 - 77 = 18): without its date
// STARTED still keeps its time, 8 characters and the padding, and never less.
TEST(FitColumns, StartedKeepsItsTimeWhenTheDateIsWiderThanItCanGive) {
    // "03:09:43" and 4 of padding is 60; "21d 03h 14m" 81, more than AGE has.
    const std::vector<ColumnNeed> needs = fourNeeds(45, 95, 70, 77, 60, 81, 88);
    struct Case {
        int space;
        ColumnFit want;
    } cases[] = {
        {400, {{45, 95, 70, 190}, false}},
        {298, {{45, 95, 70, 88}, false}},
        {297, {{45, 60, 70, 122}, true}},
        {263, {{45, 60, 70, 88}, true}},
        {262, {{45, 60, 70, 87}, true}},
        {100, {{45, 60, 70, 0}, true}},
    };
    for (const Case& c : cases) {
        const ColumnFit f = fit_columns(needs, c.space);
        EXPECT_EQ(f, c.want) << c.space << ": " << fitText(f);
    }
}

// A fifth column that shrinks, between PID and STARTED: three columns share
// what COMMAND needs, each in proportion to what it can give, and the shares
// add up to it.
TEST(FitColumns, AFifthColumnSharesWithTheOthers) {
    std::vector<ColumnNeed> needs = fourNeeds(90, 190, 140, 77, 64, 85, 92);
    needs.insert(needs.begin() + 1, ColumnNeed{.width = 40, .least = 15, .shrinks = true});
    struct Case {
        int space;
        ColumnFit want;
    } cases[] = {
        {552, {{90, 40, 190, 140, 92}, false}},
        {551, {{90, 40, 113, 140, 168}, true}},
        {474, {{90, 40, 112, 140, 92}, true}},  // 1 of 129: STARTED's share rounds up
        {420, {{90, 29, 92, 117, 92}, true}},   // 55 of 129: 11, 21 and 23
        {346, {{90, 15, 64, 85, 92}, true}},
        {345, {{90, 15, 64, 85, 91}, true}},
    };
    for (const Case& c : cases) {
        const ColumnFit f = fit_columns(needs, c.space);
        EXPECT_EQ(f, c.want) << c.space << ": " << fitText(f);
    }
}
