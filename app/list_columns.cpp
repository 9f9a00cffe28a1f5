#include "app/list_columns.h"

#include <algorithm>

#include "app/app_options.h"
#include "toolkit/font.h"

std::span<const ProcessColumn> shown_columns() {
    const ColumnChoice& choice = app_options().columns;
    if (is_default_choice(choice)) return process_columns;
    // Made again only when the choice changes.
    static ColumnChoice made_for;
    static std::vector<ProcessColumn> columns;
    if (columns.empty() || made_for.count != choice.count ||
        !std::equal(choice.ids, choice.ids + choice.count, made_for.ids)) {
        columns = chosen_columns(choice);
        made_for = choice;
    }
    return columns;
}

int shown_column_of(ColumnId key) {
    const ColumnChoice& choice = app_options().columns;
    for (size_t i = 0; i < choice.count; ++i)
        if (choice.ids[i] == key) return int(i);
    return -1;
}

void set_list_columns(ListView& view, std::span<const ProcessColumn> columns, int rest_width,
                      double scale) {
    view.columns.clear();
    for (const ProcessColumn& column : columns)
        addColumn(view, column.title, window_column_width(column, rest_width, scale));
}

std::vector<std::string> list_cells(std::span<const ProcessColumn> columns,
                                    const ProcessInfo& info) {
    std::vector<std::string> cells;
    cells.reserve(columns.size());
    for (const ProcessColumn& column : columns) {
        CellScratch scratch;
        cells.emplace_back(column.text(info, scratch));
    }
    return cells;
}

namespace {

// The widest text of column i among the rows, in its narrower form when it
// has one; rows of another number of cells do not count.
int widest_text(const ProcessColumn& column, size_t i, const ListView& view, size_t count,
                XFontStruct* font) {
    int widest = 0;
    for (const std::vector<std::string>& row : view.rows) {
        if (row.size() != count) continue;
        const std::string_view text =
            column.narrower != nullptr ? column.narrower(row[i]) : std::string_view(row[i]);
        widest = std::max(widest, textWidth(font, text));
    }
    return widest;
}

}  // namespace

std::vector<ColumnNeed> column_needs(std::span<const ProcessColumn> columns, const ListView& view,
                                     XFontStruct* font, double scale) {
    const int pad = listCellPadding();
    std::vector<ColumnNeed> needs;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ProcessColumn& column = columns[i];
        ColumnNeed& need = needs.emplace_back();
        need.width = window_column_width(column, 0, scale);
        need.takes_rest = column.takes_rest;
        need.has_narrower = column.narrower != nullptr;
        need.shrinks = column.shrinks;
        if (column.takes_rest)
            need.least = textWidth(font, std::string(size_t(column.least_characters), 'M')) + pad;
        else if (column.shrinks || need.has_narrower)
            need.least = widest_text(column, i, view, columns.size(), font) + pad;
        else
            need.least = need.width;
        if (need.has_narrower) need.narrower_drops = textWidth(font, column.narrower_drops);
    }
    return needs;
}

void fit_list_columns(ListView& view, std::span<const ProcessColumn> columns, XFontStruct* font,
                      int space, double scale) {
    if (view.columns.size() != columns.size()) return;
    const ColumnFit fit = fit_columns(column_needs(columns, view, font, scale), space);
    for (size_t i = 0; i < columns.size(); ++i) {
        view.columns[i].width = fit.widths[i];
        view.columns[i].shownPart = fit.narrower ? columns[i].narrower : nullptr;
    }
}
