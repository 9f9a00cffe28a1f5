// The column table drives the console table, the list's header and cells
// and the fitting of the list's widths: a fifth column made up here (a state
// letter) shows in all of them without a change elsewhere, and the four
// real columns fit as they always have, at a grid of window widths and
// scales.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions.h"
#include "app/layout.h"
#include "app/list_columns.h"
#include "app/main_window.h"
#include "app/proc/console_table.h"
#include "app/proc/process_columns.h"
#include "support/app_window.h"
#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/settings.h"
#include "toolkit/widgets/list_view.h"

namespace {

// A literal, not a field of the record: "n/a" for a row the snapshot did
// not read, "K" for a kernel thread, "S" for the others.
std::string_view state_cell(const ProcessInfo& info, CellScratch&) {
    if (info.unread) return "n/a";
    return info.kernel_thread ? "K" : "S";
}

// The real columns with the state after PID: it shrinks to its widest text,
// and its title is wider than that.
constexpr ProcessColumn with_state[] = {
    process_columns[0],
    {.title = "STATE",
     .window_width = 50,
     .shrinks = true,
     .console_width = 5,
     .text = state_cell},
    process_columns[1],
    process_columns[2],
    process_columns[3],
};
constexpr size_t state_count = std::size(with_state);

ProcessInfo row(int pid, const char* command, const char* started, const char* age) {
    ProcessInfo info{};
    info.pid = pid;
    std::snprintf(info.command, sizeof info.command, "%s", command);
    std::snprintf(info.started, sizeof info.started, "%s", started);
    std::snprintf(info.age_text, sizeof info.age_text, "%s", age);
    return info;
}

std::vector<ProcessInfo> stateRows() {
    std::vector<ProcessInfo> rows = {
        row(1, "systemd", "2026-10-23 08:00:00", "45d 02h 11m"),
        row(2, "kthreadd", "2026-10-23 08:00:00", "45d 02h 11m"),
        row(2345, "nginx: worker process", "2026-12-01 12:00:00", "6d 23h 11m"),
        row(40000, "", "", "00m 04s"),
    };
    rows[1].kernel_thread = true;
    rows[3].unread = true;
    return rows;
}

// "scale15" for 1.5.
std::string scaleName(double scale) {
    char name[16];
    std::snprintf(name, sizeof name, "scale%d", int(scale * 10));
    return name;
}

// ---- The console -------------------------------------------------------------

TEST(ColumnTable, AFifthColumnPrintsInTheConsoleTable) {
    const std::vector<ProcessInfo> rows = stateRows();
    const std::string header = "    PID  STATE  STARTED              AGE             COMMAND\n";
    const std::string lines[] = {
        "      1  S      2026-10-23 08:00:00  45d 02h 11m     systemd\n",
        "      2  K      2026-10-23 08:00:00  45d 02h 11m     kthreadd\n",
        "   2345  S      2026-12-01 12:00:00  6d 23h 11m      nginx: worker process\n",
        "  40000  n/a      00m 04s         \n",
    };
    EXPECT_EQ(console_table_text<with_state>(rows, 0), header);
    EXPECT_EQ(console_table_text<with_state>(rows, 2), header + lines[0] + lines[1]);
    EXPECT_EQ(console_table_text<with_state>(rows, 10),
              header + lines[0] + lines[1] + lines[2] + lines[3]);
    // The real table is the four columns it always was.
    EXPECT_EQ(console_table_text<process_columns>(rows, 1),
              "    PID  STARTED              AGE             COMMAND\n"
              "      1  2026-10-23 08:00:00  45d 02h 11m     systemd\n");
}

// ---- The list ------------------------------------------------------------------

// The list of a table of columns on a canvas in the window's font at a
// scale, holding rows; each case of a scale runs in a process of its own.
class ListColumns : public testing::TestWithParam<double> {
protected:
    void SetUp() override {
        applyScale(GetParam());
        std::string error;
        ASSERT_TRUE(openCanvas(canvas, 2600, 120, error)) << error;
        font = loadFont(canvas.display, nearestFixedFont(canvas.display, 13 * GetParam()));
        ASSERT_NE(font, nullptr);
        canvas.styles.styles[0].font = font;
    }
    void TearDown() override { closeCanvas(canvas); }

    ListView list(std::span<const ProcessColumn> columns, const std::vector<ProcessInfo>& rows) {
        const double scale = GetParam();
        ListView view = makeListView(canvas.display, canvas.screen, canvas.pixmap, canvas.gc,
                                     &canvas.styles, 0, 0, 100, 100);
        view.scrollBarWidth = list_side_margin_at(scale) - 2 * list_frame_pad(scale);
        view.headerHeight = list_header_height(scale);
        view.rowHeight = list_row_height(scale);
        set_list_columns(view, columns, main_layout(960, 680, scale).command_width, scale);
        view.rows.clear();
        for (const ProcessInfo& info : rows) view.rows.push_back(list_cells(columns, info));
        return view;
    }

    // The list as the window lays it out at width, its columns fitted.
    void layOut(ListView& view, std::span<const ProcessColumn> columns, int width) {
        const double scale = GetParam();
        const LayoutBox box = main_layout(width, 680, scale).list;
        view.base.left = 0;
        view.base.right = box.width;
        view.base.bottom = view.base.top + box.height;
        fit_list_columns(view, columns, font, box.width - list_side_margin_at(scale), scale);
    }

    TestCanvas canvas;
    XFontStruct* font = nullptr;
};

TEST_P(ListColumns, AFifthColumnShowsInTheHeaderAndTheRowsAndGivesWay) {
    const double scale = GetParam();
    const std::vector<ProcessInfo> rows = stateRows();
    ListView view = list(with_state, rows);
    const std::vector<std::string> titles = {"PID", "STATE", "STARTED", "AGE", "COMMAND"};
    ASSERT_EQ(view.columns.size(), state_count);
    for (size_t i = 0; i < state_count; ++i) EXPECT_EQ(view.columns[i].title, titles[i]);
    EXPECT_EQ(view.rows[3], (std::vector<std::string>{"40000", "n/a", "", "00m 04s", ""}));
    EXPECT_EQ(view.rows[1][1], "K");

    const int pad = listCellPadding();
    const int twelve = textWidth(font, "MMMMMMMMMMMM") + pad;
    // What each column takes with room to spare, and the least it shows.
    const int full[] = {int(90 * scale + 0.5), int(50 * scale + 0.5), int(190 * scale + 0.5),
                        int(140 * scale + 0.5)};
    const int least[] = {full[0], textWidth(font, "n/a") + pad, textWidth(font, "12:00:00") + pad,
                         textWidth(font, "45d 02h 11m") + pad};
    const int smallest = main_layout_min_size(scale).width;
    for (int width = int(150 * scale); width <= int(2000 * scale); width += 7) {
        SCOPED_TRACE(width);
        layOut(view, with_state, width);
        const std::vector<ListColumn>& c = view.columns;
        const int space = view.base.right - list_side_margin_at(scale);
        const bool narrower = c[2].shownPart != nullptr;
        EXPECT_EQ(c[0].width, full[0]) << "PID never gives way";
        for (size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(c[i].shownPart, nullptr) << i;
        if (narrower) {
            EXPECT_EQ(c[2].shownPart("2026-12-01 12:00:00"), "12:00:00");
            EXPECT_LT(space - full[0] - full[1] - full[2] - full[3], twelve)
                << "the date goes only when COMMAND would have less than 12 characters";
        } else {
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(c[i].width, full[i]) << i;
        }
        for (size_t i = 1; i < 4; ++i) EXPECT_GE(c[i].width, least[i]) << i;
        if (width >= smallest) {
            EXPECT_GE(c[4].width, twelve) << "COMMAND keeps 12 characters";
        }
        if (c[4].width < twelve) {
            EXPECT_TRUE(narrower);
            for (size_t i = 1; i < 4; ++i) EXPECT_EQ(c[i].width, least[i]) << i;
        }
        if (c[4].width > 0) {
            int sum = 0;
            for (const ListColumn& column : c) sum += column.width;
            EXPECT_EQ(sum, space) << "the columns fill the list";
        }
    }
}

// Where the list is narrow the titles are cut to their cells: each shows
// what fits of it, and its ink ends inside its cell.
TEST_P(ListColumns, TitlesOfAFifthColumnAreCutToTheirCells) {
    const std::vector<ProcessInfo> rows = stateRows();
    ListView view = list(with_state, rows);
    const unsigned long ink = 0x141414;
    const Style style = canvas.styles.styles[0];
    for (int width : {int(300 * GetParam()), int(400 * GetParam())}) {
        SCOPED_TRACE(width);
        layOut(view, with_state, width);
        ASSERT_LT(view.columns[1].width, textWidth(font, "STATE") + listCellPadding())
            << "STATE's title is wider than its cell";
        fillCanvas(canvas, 0xffffff);
        draw(view);
        XSync(canvas.display, False);
        const Grab header =
            grabPixels(canvas.display, canvas.pixmap, 0, 0, view.base.right, view.headerHeight);
        const int limit = columnsRight(view);
        int x = view.base.left + list_frame_pad(GetParam());
        for (const ListColumn& column : view.columns) {
            if (x >= limit) break;
            SCOPED_TRACE(column.title);
            const int end = std::min(x + column.width, limit);
            const bool shown =
                !clipCell(style, column.title, end - x - listCellPadding()).empty();
            EXPECT_EQ(header.count(x, 1, end - 1, view.headerHeight - 2, ink) > 0, shown);
            EXPECT_EQ(header.count(end - 1, 1, end - 1, view.headerHeight - 2, ink), 0);
            x += column.width;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ListColumns, testing::Values(0.5, 1.0, 1.5, 2.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return scaleName(info.param);
                         });

// ---- The real columns in the window ----------------------------------------------

struct Fitted {
    int width;
    int pid, started, age, command;
    bool time_only;
};

struct ScaleCase {
    double scale;
    std::vector<Fitted> fitted;
};

// The window's four columns with the example data, as they have always been
// fitted: every stage at every scale, from no COMMAND at all through the
// shares of STARTED and AGE, the date gone, to full widths.
const ScaleCase real_columns[] = {
    // clang-format off
    {0.5, {{150, 45, 36, 48, 0, true},    {200, 45, 36, 48, 41, true},
           {230, 45, 44, 59, 52, true},   {260, 45, 51, 70, 64, true},
           {291, 45, 51, 70, 95, true},   {292, 45, 95, 70, 52, false},
           {318, 45, 95, 70, 78, false},  {480, 45, 95, 70, 240, false}}},
    {1.0, {{200, 90, 64, 85, 0, true},    {300, 90, 64, 85, 1, true},
           {350, 90, 64, 85, 51, true},   {392, 90, 64, 86, 92, true},
           {420, 90, 78, 100, 92, true},  {480, 90, 106, 132, 92, true},
           {540, 90, 113, 140, 137, true}, {571, 90, 113, 140, 168, true},
           {572, 90, 190, 140, 92, false}, {635, 90, 190, 140, 155, false},
           {960, 90, 190, 140, 480, false}, {1400, 90, 190, 140, 920, false}}},
    // Above 1 the text is the outline face's at 13 x scale pixels: 12 and 16
    // pixels a character at 1.5 and 2.
    {1.5, {{400, 135, 108, 144, 0, true},  {500, 135, 108, 144, 23, true},
           {600, 135, 108, 144, 123, true}, {700, 135, 135, 184, 156, true},
           {875, 135, 153, 210, 287, true}, {876, 135, 285, 210, 156, false},
           {977, 135, 285, 210, 257, false}, {1440, 135, 285, 210, 720, false}}},
    {2.0, {{500, 180, 144, 192, 0, true},  {700, 180, 144, 192, 64, true},
           {800, 180, 144, 192, 164, true}, {900, 180, 167, 225, 208, true},
           {1167, 180, 204, 280, 383, true}, {1168, 180, 380, 280, 208, false},
           {1342, 180, 380, 280, 382, false}, {1920, 180, 380, 280, 960, false}}},
    // clang-format on
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.scale; }

class RealColumns : public testing::TestWithParam<ScaleCase> {};

TEST_P(RealColumns, FitAsTheyAlwaysHave) {
    const ScaleCase& c = GetParam();
    applyScale(c.scale);
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(showAppWindow(display));
    testing::internal::CaptureStdout();
    load_example_data();
    testing::internal::GetCapturedStdout();
    const ListView& view = *main_window().list_view;
    const std::vector<std::string> titles = {"PID", "STARTED", "AGE", "COMMAND"};
    ASSERT_EQ(view.columns.size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(view.columns[i].title, titles[i]);
    for (const Fitted& want : c.fitted) {
        SCOPED_TRACE(want.width);
        apply_layout(want.width, 680);
        const std::vector<ListColumn>& got = view.columns;
        EXPECT_EQ(got[0].width, want.pid);
        EXPECT_EQ(got[1].width, want.started);
        EXPECT_EQ(got[2].width, want.age);
        EXPECT_EQ(got[3].width, want.command);
        EXPECT_EQ(got[1].shownPart != nullptr, want.time_only);
    }
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Scales, RealColumns, testing::ValuesIn(real_columns),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                             return scaleName(info.param.scale);
                         });

}  // namespace
