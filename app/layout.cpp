#include "app/layout.h"

#include <algorithm>

#include "app/process_columns.h"

namespace {

constexpr int margin = 20;  // left, and right of the full-width boxes
constexpr int list_top = 70;
constexpr int list_reserved = 220;   // the height the other rows take
constexpr int list_min_height = 42;  // 20 header + 4 frame + one 18-pixel row
constexpr int row_gap = 15;          // list to the "Top:" row
constexpr int summary_gap = 55;      // "Top:" row to the summary line
constexpr int row_height = 34;
constexpr int filter_label_x = 490;  // 20 right of "Show example data"
constexpr int filter_label_width = 60;
constexpr int filter_entry_x = 555;
constexpr int filter_entry_min_width = 80;

}  // namespace

MainLayout main_layout(int width, int height) {
    const int full = width - 2 * margin;
    const int list_height = std::max(height - list_reserved, list_min_height);
    const int row = list_top + list_height + row_gap;
    MainLayout l{};
    l.title = {margin, 12, full, 26};
    l.status = {margin, 40, full, 26};
    l.list = {margin, list_top, full, list_height};
    l.top_label = {margin, row, 50, row_height};
    l.top_entry = {75, row, 60, row_height};
    l.refresh = {150, row, 120, row_height};
    l.example = {290, row, 180, row_height};
    l.summary = {margin, row + summary_gap, full, 28};
    l.filter_label = {filter_label_x, row, filter_label_width, row_height};
    l.filter_entry = {filter_entry_x, row,
                      std::max(filter_entry_min_width, width - margin - filter_entry_x),
                      row_height};
    l.command_width =
        std::max(rest_column_min_width(), full - list_side_margin - fixed_columns_width());
    return l;
}
