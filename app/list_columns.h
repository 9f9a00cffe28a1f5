// The process list's columns from a table of columns (see
// process_columns.h): the header, the cells of a row, and the widths fitted
// to the list's width and to the texts it shows. The window's list takes
// process_columns.
#pragma once

#include <X11/Xlib.h>

#include <span>
#include <string>
#include <vector>

#include "app/layout.h"
#include "app/proc/process_columns.h"
#include "toolkit/widgets/list_view.h"

// The columns the window and the console table show: --columns' choice
// (process_columns itself for the default one).
std::span<const ProcessColumn> shown_columns();

// The column of the sort order key among them, or -1 when it is not shown.
int shown_column_of(ColumnId key);

// Replaces the list's columns by the table's: each its title, as wide as the
// layout makes it when the rest column is rest_width wide, at scale.
void set_list_columns(ListView& view, std::span<const ProcessColumn> columns, int rest_width,
                      double scale);

// The list's cells of one process, one a column.
std::vector<std::string> list_cells(std::span<const ProcessColumn> columns,
                                    const ProcessInfo& info);

// What each column needs in font at scale (see ColumnNeed), its widest
// texts taken from the list's rows.
std::vector<ColumnNeed> column_needs(std::span<const ProcessColumn> columns, const ListView& view,
                                     XFontStruct* font, double scale);

// Fits the list's columns into space pixels (see fit_columns), each showing
// its narrower form when the fit takes those. Nothing when the list's
// columns are not the table's.
void fit_list_columns(ListView& view, std::span<const ProcessColumn> columns, XFontStruct* font,
                      int space, double scale);
