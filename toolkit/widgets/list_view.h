// ListView: rows of text cells under a header of column titles (report
// style), or the first cell of each row beside or under a small icon. The
// application writes rows directly; in report style the wheel, the keys and
// the pointer scroll it and move its selection.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/theme.h"
#include "toolkit/widgets/widget.h"

// viewStyle: any value other than these four draws as listSmallIcons.
enum ListViewStyle : int {
    listIconGrid = 0,
    listSmallIcons = 1,
    listLargeIcons = 2,
    listReport = 3,
};

struct ListColumn {
    std::string title;
    int width = 0;  // pixels
    // The part of a cell's text the column shows; none: all of it.
    std::string_view (*shownPart)(std::string_view text) = nullptr;
};

struct ListView {
    Widget base;
    int viewStyle = listReport;
    std::vector<ListColumn> columns;             // in display order
    std::vector<std::vector<std::string>> rows;  // cell i belongs to column i
    int selected = 0;                            // highlighted row; no row matches = none
    int topRow = 0;               // first row drawn (report and row styles); negative: none
    int scrollBarWidth = 0;       // report style: room kept right of the columns for the bar
    bool scrollDragging = false;  // a press in the scroll bar that has not been released
    int headerHeight = 20;
    // The column whose header shows the sort mark, a small triangle right of
    // its title pointing up (sortMarkUp) or down; -1: none.
    int sortMarkColumn = -1;
    bool sortMarkUp = false;
    int rowHeight = 18;
    // Defaults without a theme; makeListView takes the themed ones.
    Rgb backgroundColor{255, 255, 255};
    Rgb selectionColor{180, 205, 240};
    Rgb gridColor{215, 215, 215};
    Rgb disabledColor{140, 140, 140};
    // Text of the selected row, when it must differ from the style's text.
    Rgb selectionTextColor{0, 0, 0};
    bool hasSelectionTextColor = false;
    // The selected row while the list does not hold the keyboard focus, when
    // it must differ from the focused one's (then in the style's own text).
    // A list that sets it shows the focus apart from the tint too: while it
    // holds the focus its selected row (report style) has an outline of the
    // scaled line width in focusColor along the inside of its fill.
    Rgb inactiveSelectionColor{0, 0, 0};
    bool hasInactiveSelectionColor = false;
    Rgb focusColor{60, 120, 200};  // the theme's accent where there is one
    // The scroll bar's thumb, when it must differ from the style's pressed fill.
    Rgb thumbColor{0, 0, 0};
    bool hasThumbColor = false;
};

// --- making ------------------------------------------------------------------
// Class and text "TListView"; seeded with three columns (Name, Size, Type)
// and six sample rows.
ListView makeListView(Display* display, int screen, Window window, GC gc, StyleList* styleList,
                      int x, int y, int width, int height);

// Appends a column at the end.
void addColumn(ListView& view, std::string title, int width);

// --- layout ------------------------------------------------------------------
// Window x where the report's columns must end: the inner right edge, less
// the scroll bar's room.
int columnsRight(const ListView& view);
// A cell's text space is its column's width less this (scaled) padding.
int listCellPadding();
// Rows that fit below the header in report style (may be 0 or negative).
int visibleReportRows(const ListView& view);
// The cell text as shown in maxWidth pixels: whole when it fits, else cut by
// characters and followed by ".." (possibly ".." alone); empty when maxWidth
// is too small for "..".
std::string shortenCell(const Style& style, std::string_view text, int maxWidth);
// The longest run of whole characters from the start of text that fits in
// maxWidth pixels, with nothing added: a header title clipped to its cell.
std::string_view clipCell(const Style& style, std::string_view text, int maxWidth);

// --- scrolling and selection (report style) ---------------------------------
// The largest topRow: the one that shows the last full page.
int maxTopRow(const ListView& view);
// Moves topRow by rows, kept within 0 .. maxTopRow; true when it moved.
bool scrollRows(ListView& view, int rows);
// Selects row n (kept within the rows) and scrolls just far enough to show
// it; true when the selection or topRow changed.
bool selectRow(ListView& view, int n);
// Up/Down, Page Up/Page Down, Home/End move the selection; true when
// something changed (so a frame is due).
bool handleListKey(ListView& view, KeySym keysym);
// Wheel (buttons 4 and 5: three rows), button 1 on a row (selects it) or in
// the scroll bar (scrolls there and starts a drag); true when something changed.
bool handleListPress(ListView& view, int x, int y, int button);
// The column whose header cell holds window point (x, y) in report style
// (as drawn: left of where the columns end); -1 for none.
int listHeaderColumnAt(const ListView& view, int x, int y);
// The row under window point (x, y) in report style: one drawn whole below
// the header, left of the scroll bar; -1 for none.
int listRowAt(const ListView& view, int x, int y);
// While a scroll bar drag runs, scrolls to the pointer's y; true when it moved.
bool handleListMotion(ListView& view, int y);
// The scroll bar is drawn only when the rows do not all fit.
bool scrollBarShown(const ListView& view);
// The bar's track and thumb as window edges (x0, y0, x1, y1).
struct ScrollBarBoxes {
    int x0, y0, x1, y1;  // track
    int thumbTop, thumbBottom;
};
ScrollBarBoxes scrollBarBoxes(const ListView& view);
// The k-th row shown in report style as window edges: its selection's fill
// and the grid line under it, with all of that line's width.
struct RowBox {
    int x0, y0, x1, y1;
};
RowBox reportRowBox(const ListView& view, int k);
// The part of that box that the cell of column shows in: the row's box cut
// to the column's span (the first column's from the row's left edge, the
// last one's to its right edge, the scroll bar's part included), a cell's
// padding wider on either side for ink that passes its text's advance.
RowBox reportCellBox(const ListView& view, int k, int column);
// Whether the selected row shows the focus outline now.
bool showsFocusOutline(const ListView& view);
// The focus outline of the k-th row shown as window edges (x0, y0, x1, y1,
// x1 and y1 excluded): the row's fill, left of the scroll bar while it shows.
RowBox focusOutlineBox(const ListView& view, int k);

// --- drawing -----------------------------------------------------------------
void draw(ListView& view);
