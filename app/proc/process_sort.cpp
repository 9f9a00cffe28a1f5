/*
 * Turns a sort key into a row order in two layers: one comparison per column gives the natural
 * direction, and the sort applies reversal and the pid tie-break on top. Parsing and header clicks
 * only produce the small order value that the sort takes.
 */
#include "app/proc/process_sort.h"

#include <algorithm>
#include <cstring>

#include "app/proc/users.h"

namespace {

// The key's comparison of a and b in its natural direction: < 0 when a
// goes first.
int compare_by(ColumnId key, const ProcessInfo& a, const ProcessInfo& b) {
    auto three_way = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (key) {
        case ColumnId::pid: return three_way(a.pid, b.pid);
        case ColumnId::user:
            // A row without an owner compares as an empty name, so it comes before named owners
            // unless reversed.
            return three_way(a.has_owner ? std::string_view(user_name(a.uid)) : "",
                             b.has_owner ? std::string_view(user_name(b.uid)) : "");
        case ColumnId::started: return three_way(a.start_time, b.start_time);
        // Swapped arguments put the bigger value first: ages 50 and 20 compare as (20, 50), giving
        // -1, so a leads.
        case ColumnId::age: return three_way(b.age, a.age);
        case ColumnId::state: return three_way(a.state, b.state);
        case ColumnId::time: return three_way(b.cpu_seconds, a.cpu_seconds);
        case ColumnId::cpu: return three_way(b.cpu_percent, a.cpu_percent);
        case ColumnId::rss: return three_way(b.rss_kib, a.rss_kib);
        case ColumnId::unit: return a.unit.compare(b.unit);
        case ColumnId::command: return std::strcmp(a.command, b.command);
        case ColumnId::args: return a.args.compare(b.args);
    }
    return 0;
}

}  // namespace

bool parse_sort_order(std::string_view text, SortOrder& order) {
    SortOrder parsed;
    parsed.reversed = text.starts_with('-');
    if (parsed.reversed) text.remove_prefix(1);
    if (!find_column(text, parsed.key)) return false;
    // Assigned only after the name is found, so a failed parse leaves the caller's order
    // untouched.
    order = parsed;
    return true;
}

SortOrder order_after_click(SortOrder order, ColumnId key) {
    if (order.key == key) return {key, !order.reversed};
    return {key, false};
}

void sort_rows(std::vector<ProcessInfo>& rows, SortOrder order) {
    std::sort(rows.begin(), rows.end(), [order](const ProcessInfo& a, const ProcessInfo& b) {
        const int by_key = compare_by(order.key, a, b);
        if (by_key != 0) return order.reversed ? by_key > 0 : by_key < 0;
        // Outside the reversal, so equal keys keep ascending pids in both directions.
        return a.pid < b.pid;
    });
}
