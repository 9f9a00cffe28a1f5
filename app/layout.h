// Where the ten widgets of the graytop window go, as a function of the
// window's size alone. At 960x680 it gives the boxes the window has always
// had, so the default picture does not change.
#pragma once

#include <span>
#include <vector>

#include "app/proc/process_columns.h"

struct LayoutBox {
    int x, y, width, height;
    bool operator==(const LayoutBox&) const = default;
};

struct MainLayout {
    LayoutBox title;
    LayoutBox status;
    LayoutBox list;
    LayoutBox top_label;
    LayoutBox top_entry;
    LayoutBox refresh;
    LayoutBox example;
    LayoutBox summary;
    int command_width;  // the column that takes the rest; the others keep theirs
    // The "Filter:" caption and entry, shown on demand right of "Show example
    // data"; the entry takes the rest of the row, never less than 80.
    LayoutBox filter_label;
    LayoutBox filter_entry;
};

struct LayoutSize {
    int width, height;
    bool operator==(const LayoutSize&) const = default;
};

// The margin beside the list's columns where it draws its scroll bar, at
// scale 1.
constexpr int list_side_margin = 20;

// The list's header, row and frame padding, and the scroll bar's margin, at
// a scale.
int list_header_height(double scale);
int list_row_height(double scale);
int list_frame_pad(double scale);
int list_side_margin_at(double scale);

// At scale 1: labels and list are width - 40 wide; the list height - 220
// high but never less than its header and one row; the "Top:" row 15 px
// below the list and the summary line 55 px below that row; COMMAND takes
// the rest of the list's width, never less than 60. At another scale every
// one of these sizes is that many times larger, rounded to the nearest pixel.
// The filter, shown on demand right of "Show example data", takes the rest
// of the row, never less than 80.
// The list's columns are columns: the rest column gets what the others leave.
MainLayout main_layout(int width, int height, double scale = 1.0,
                       std::span<const ProcessColumn> columns = process_columns);

// The smallest window in which every box of main_layout(width, height,
// scale) lies wholly inside, and the list keeps its columns at their widths
// with 12 characters for the rest column.
LayoutSize main_layout_min_size(double scale = 1.0,
                                std::span<const ProcessColumn> columns = process_columns);

// ---- The list's columns ------------------------------------------------------

// What one column of the process list needs, in pixels (see ProcessColumn).
struct ColumnNeed {
    int width = 0;            // what it takes while there is room; the rest column: 0
    int least = 0;            // its widest text as shown (in its narrower form
                              // where it has one) with the cell padding; the
                              // rest column: its least characters and the padding
    bool takes_rest = false;  // gets what the others leave
    bool has_narrower = false;
    int narrower_drops = 0;  // what its narrower form leaves out
    bool shrinks = false;    // gives way toward least
};

struct ColumnFit {
    std::vector<int> widths;  // one a column, in the needs' order
    bool narrower = false;    // the columns with a narrower form show it
    bool operator==(const ColumnFit&) const = default;
};

// The rest column takes what the others leave of space while that is at
// least its least; below that every column with a narrower form takes it,
// that much narrower but never narrower than its least; then the columns
// that shrink go toward their least, each in proportion to what it can give
// (the shares rounded from the right, so that they add up); and only then
// does the rest column get less, never below 0.
ColumnFit fit_columns(std::span<const ColumnNeed> needs, int space);
