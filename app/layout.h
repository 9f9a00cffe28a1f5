// Where the eight widgets of the graytop window go, as a function of the
// window's size alone. At 960x680 it gives the boxes the window has always
// had, so the default picture does not change.
#pragma once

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
MainLayout main_layout(int width, int height, double scale = 1.0);

// The smallest window in which every box of main_layout(width, height,
// scale) lies wholly inside.
LayoutSize main_layout_min_size(double scale = 1.0);

// ---- The list's columns ------------------------------------------------------

// What the columns of the process list need, in pixels.
struct ColumnNeeds {
    int space = 0;                      // the list's width less the scroll bar's margin
    int pid = 0, started = 0, age = 0;  // the widths they take when there is room
    int date = 0;                       // what STARTED gives up when it drops its date
    int started_least = 0;              // STARTED's widest time text with the cell padding
    int age_least = 0;                  // AGE's widest text with the cell padding
    int command_least = 0;              // 12 characters of COMMAND with the cell padding
};

struct ColumnFit {
    int pid = 0, started = 0, age = 0, command = 0;
    bool started_time_only = false;  // STARTED shows "03:09:43", not the date before it
    bool operator==(const ColumnFit&) const = default;
};

// COMMAND takes what the others leave while that is at least command_least;
// below that STARTED drops its date, then AGE and STARTED shrink toward
// their least (each in proportion to what it can give), and only then does
// COMMAND get less, never below 0.
ColumnFit fit_columns(const ColumnNeeds& needs);
