#include "app/layout.h"

#include <algorithm>

#include "app/proc/process_columns.h"
#include "toolkit/rounding.h"

namespace {

// The sizes at scale 1; every one is multiplied by the scale.
constexpr int margin = 20;  // left, and right of the full-width boxes
constexpr int title_top = 12;
constexpr int status_top = 40;
constexpr int label_height = 26;
constexpr int list_top = 70;
constexpr int list_reserved = 220;  // the height the other rows take
constexpr int row_gap = 15;         // list to the "Top:" row
constexpr int summary_gap = 55;     // "Top:" row to the summary line
constexpr int summary_height = 28;
constexpr int row_height = 34;
constexpr int filter_label_x = 490;  // 20 right of "Show example data"
constexpr int filter_label_width = 60;
constexpr int filter_entry_x = 555;
constexpr int filter_entry_min_width = 80;
constexpr int list_character_width = 6;  // of the list's fixed font
// The y of these boxes is a placeholder: in_row puts the row's position in its place.
constexpr LayoutBox top_label_box{20, 0, 50, row_height};
constexpr LayoutBox top_entry_box{75, 0, 60, row_height};
constexpr LayoutBox refresh_box{150, 0, 120, row_height};
constexpr LayoutBox example_box{290, 0, 180, row_height};

// Each size is rounded on its own, halves away from zero: 75 at scale 1.5 is 112.5 and becomes
// 113.
int at_scale(int v, double scale) { return scale == 1.0 ? v : roundHalfAway(v * scale); }

// row is already in scaled pixels and must not be scaled again.
LayoutBox in_row(const LayoutBox& box, int row, double scale) {
    return {at_scale(box.x, scale), row, at_scale(box.width, scale), at_scale(box.height, scale)};
}

}  // namespace

int window_column_width(const ProcessColumn& column, int rest_width, double scale) {
    // rest_width is likewise in final pixels; only the table's own widths are scaled.
    return column.takes_rest ? rest_width : at_scale(column.window_width, scale);
}

int list_header_height(double scale) { return at_scale(20, scale); }
int list_row_height(double scale) { return at_scale(18, scale); }
int list_frame_pad(double scale) { return at_scale(2, scale); }
int list_side_margin_at(double scale) { return at_scale(list_side_margin, scale); }

MainLayout main_layout(int width, int height, double scale,
                       std::span<const ProcessColumn> columns) {
    const int side = at_scale(margin, scale);
    const int full = width - 2 * side;
    // The header, the frame's padding above and below, and one row.
    const int list_min_height =
        list_header_height(scale) + 2 * list_frame_pad(scale) + list_row_height(scale);
    const int list_height = std::max(height - at_scale(list_reserved, scale), list_min_height);
    const int list_y = at_scale(list_top, scale);
    const int row = list_y + list_height + at_scale(row_gap, scale);
    MainLayout l{};
    l.title = {side, at_scale(title_top, scale), full, at_scale(label_height, scale)};
    l.status = {side, at_scale(status_top, scale), full, at_scale(label_height, scale)};
    l.list = {side, list_y, full, list_height};
    l.top_label = in_row(top_label_box, row, scale);
    l.top_entry = in_row(top_entry_box, row, scale);
    l.refresh = in_row(refresh_box, row, scale);
    l.example = in_row(example_box, row, scale);
    l.summary = {side, row + at_scale(summary_gap, scale), full, at_scale(summary_height, scale)};
    l.filter_label = in_row({filter_label_x, 0, filter_label_width, row_height}, row, scale);
    const int filter_x = at_scale(filter_entry_x, scale);
    l.filter_entry = {filter_x, row,
                      std::max(at_scale(filter_entry_min_width, scale), width - side - filter_x),
                      at_scale(row_height, scale)};
    int fixed = 0, rest_least = 0;
    for (const ProcessColumn& c : columns) {
        if (!c.takes_rest) fixed += at_scale(c.window_width, scale);
        if (c.takes_rest) rest_least = at_scale(c.window_width, scale);
    }
    l.command_width = std::max(rest_least, full - list_side_margin_at(scale) - fixed);
    return l;
}

LayoutSize main_layout_min_size(double scale, std::span<const ProcessColumn> columns) {
    // The rightmost control is the filter entry at its least width, right of
    // the "Top:" row's buttons; the lowest is the summary line under a list of
    // one row.
    const MainLayout l = main_layout(0, 0, scale);
    int width = 0, height = 0;
    for (const LayoutBox& b : {l.top_label, l.top_entry, l.refresh, l.example, l.filter_label,
                               l.filter_entry}) {
        width = std::max(width, b.x + b.width);
        height = std::max(height, b.y + b.height);
    }
    height = std::max(height, l.summary.y + l.summary.height);
    // The full-width boxes keep their margins on both sides.
    width = std::max(width, 2 * l.title.x + 1);
    // The list: its columns, the rest column's least characters (6 pixels
    // each in the fixed font), the cell padding and the scroll bar's margin.
    int list = list_side_margin_at(scale);
    for (const ProcessColumn& c : columns)
        list += c.takes_rest ? at_scale(c.least_characters * list_character_width + 10, scale)
                             : at_scale(c.window_width, scale);
    width = std::max(width, 2 * l.title.x + list);
    return {width, height};
}

namespace {

// What the columns other than the rest column leave of space.
int rest_of(const ColumnFit& f, std::span<const ColumnNeed> needs, int space) {
    for (size_t i = 0; i < needs.size(); ++i)
        if (!needs[i].takes_rest) space -= f.widths[i];
    return space;
}

// The columns that shrink give need pixels between them, each in proportion
// to what it has above its least (of can_give in all), the rightmost first:
// each takes its running total's rounded share less what those before took.
void share_out(ColumnFit& f, std::span<const ColumnNeed> needs, int need, int can_give) {
    long running = 0, given = 0;
    for (size_t i = needs.size(); i-- > 0;) {
        if (!needs[i].shrinks || needs[i].takes_rest) continue;
        running += std::max(0, f.widths[i] - needs[i].least);
        const long upto = (long(need) * running + can_give / 2) / can_give;
        f.widths[i] -= int(upto - given);
        given = upto;
    }
}

}  // namespace

ColumnFit fit_columns(std::span<const ColumnNeed> needs, int space) {
    ColumnFit f;
    f.widths.resize(needs.size());
    size_t rest_column = needs.size();
    int rest_least = 0;
    for (size_t i = 0; i < needs.size(); ++i) {
        f.widths[i] = needs[i].takes_rest ? 0 : needs[i].width;
        if (!needs[i].takes_rest) continue;
        rest_column = i;
        rest_least = needs[i].least;
    }
    auto done = [&](int rest) {
        if (rest_column < needs.size()) f.widths[rest_column] = rest;
        return f;
    };
    if (rest_of(f, needs, space) >= rest_least) return done(rest_of(f, needs, space));
    f.narrower = true;
    for (size_t i = 0; i < needs.size(); ++i) {
        const ColumnNeed& n = needs[i];
        if (n.has_narrower && !n.takes_rest)
            f.widths[i] = std::max(n.width - n.narrower_drops, std::min(n.width, n.least));
    }
    if (rest_of(f, needs, space) >= rest_least) return done(rest_of(f, needs, space));
    const int need = rest_least - rest_of(f, needs, space);
    int can_give = 0;
    for (size_t i = 0; i < needs.size(); ++i)
        if (needs[i].shrinks && !needs[i].takes_rest)
            can_give += std::max(0, f.widths[i] - needs[i].least);
    if (need <= can_give) {
        share_out(f, needs, need, can_give);
        return done(rest_least);
    }
    for (size_t i = 0; i < needs.size(); ++i)
        if (needs[i].shrinks && !needs[i].takes_rest)
            f.widths[i] = std::min(f.widths[i], needs[i].least);
    return done(std::max(0, rest_of(f, needs, space)));
}
