// The order of a snapshot's rows: by one column, biggest first for AGE,
// TIME, %CPU and RSS and smallest (or A to Z) first for the others, or the
// other way round; ties by ascending pid. The default, by AGE, is the
// table's oldest first.
#pragma once

#include <string_view>
#include <vector>

#include "app/proc/process_columns.h"
#include "app/proc/process_info.h"

struct SortOrder {
    ColumnId key = ColumnId::age;
    bool reversed = false;
    bool operator==(const SortOrder&) const = default;
};

// Whether the column sorts biggest first.
constexpr bool sorts_biggest_first(ColumnId key) {
    return key == ColumnId::age || key == ColumnId::time || key == ColumnId::cpu ||
           key == ColumnId::rss;
}

// Whether the order is oldest first (by AGE, or STARTED, not reversed): the
// order the snapshot makes by itself.
constexpr bool is_oldest_first(SortOrder order) {
    return !order.reversed && (order.key == ColumnId::age || order.key == ColumnId::started);
}

// A --sort KEY: a column name, reversed by a leading "-". False for another.
bool parse_sort_order(std::string_view text, SortOrder& order);

// The order a click on column key's header gives after order: the first
// click sorts by it, the next reverses; under the default order (by AGE)
// AGE's first click is such a next one and reverses it.
SortOrder order_after_click(SortOrder order, ColumnId key);

// Sorts rows by order. USER compares the owners' names, UNIT and ARGS the
// rows' texts: the caller has them read.
void sort_rows(std::vector<ProcessInfo>& rows, SortOrder order);
