#include "app/actions.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/list_columns.h"
#include "app/main_window.h"
#include "app/proc/console_table.h"
#include "app/proc/process_columns.h"
#include "app/proc/top_n.h"
#include "app/proc/users.h"
#include "app/prometheus_file.h"
#include "shell/console_output.h"
#include "base/terminal_text.h"

namespace {

struct ExampleProcess {
    int pid;
    const char* command;
    const char* started;
    long age;  // fixed: not derived from started or from the clock
};

constexpr ExampleProcess example_processes[] = {
    {1, "systemd", "2026-10-23 08:00:00", 3895860},
    {456, "mysqld", "2026-10-23 08:05:12", 3895560},
    {789, "dockerd", "2026-10-24 14:30:00", 3872460},
    {1234, "sshd", "2026-11-15 09:12:45", 1907880},
    {2345, "nginx", "2026-12-01 12:00:00", 601860},
};

// N is deduced from the destination array, so the limit can't disagree with the buffer. A longer
// text is cut to N - 1 characters and still terminated: "mysqld" into a char[4] would give "mys".
template <size_t N>
void copy_cut(char (&out)[N], const char* text) {
    std::snprintf(out, N, "%s", text);
}

// A window without the entry gets the same count as an entry left empty, so callers need no case
// of their own.
long top_n_from_entry() {
    MainWindow& m = main_window();
    return m.top_entry ? parse_top_n(m.top_entry->base.text) : parse_top_n("");
}

void set_status(std::string_view text) {
    MainWindow& m = main_window();
    if (m.status_label) set_label_text(*m.status_label, text);
}

// The status text followed by what "Top:" was taken as, when it needs saying.
std::string with_top_note(std::string status) {
    const MainWindow& m = main_window();
    const std::string note = top_entry_note(m.top_entry ? m.top_entry->base.text : "");
    if (!note.empty()) status += "; " + note;
    return status;
}

// What the next live status line ends with, once: a signal's outcome.
std::string& status_suffix() {
    static std::string suffix;
    return suffix;
}

// The status line with the suffix, if one waits.
void set_status_with_suffix(std::string text) {
    // The suffix is emptied as soon as it is used, so a later refresh or filter change doesn't
    // repeat an old signal's outcome.
    std::string& suffix = status_suffix();
    if (!suffix.empty()) text += "; " + suffix;
    suffix.clear();
    set_status(text);
}

// Set while the snapshot that follows an action on a row is published: a
// selected process gone from it leaves the selection on the row that took
// its place rather than on the first.
bool& selection_keeps_its_row() {
    static bool keeps = false;
    return keeps;
}

// The text set at run time in place of --filter's, once there is one.
struct FilterText {
    // Kept apart from text because an empty text is a real setting: with set true it overrides
    // --filter with no text at all.
    bool set = false;
    std::string text;
};

FilterText& run_time_filter_text() {
    static FilterText instance;
    return instance;
}

// The order a header click set in place of --sort's, once there is one.
struct RunTimeSort {
    bool set = false;
    SortOrder order;
};

RunTimeSort& run_time_sort() {
    static RunTimeSort instance;
    return instance;
}

// " by %CPU" (" by AGE reversed"): how the status and the summary name an
// order other than the default; empty for that.
std::string order_words(SortOrder order) {
    if (order == SortOrder{}) return "";
    std::string words = std::string(" by ") + column_of(order.key).title;
    if (order.reversed) words += " reversed";
    return words;
}

// Whether the table holds example data rather than a live snapshot.
bool& showing_example_data() {
    static bool showing = false;
    return showing;
}

// The snapshot the window shows.
ProcessSnapshot& window_snapshot() {
    static ProcessSnapshot snapshot;
    return snapshot;
}

// "filter: ssh", "filter: user alice" or "filter: ssh, user alice"; the text
// as a terminal would show it harmlessly. Then an age, as --older-than was
// typed: "older than 2h", after "; " when a filter's words come first.
std::string filter_words(const ProcessFilter& filter) {
    std::string words;
    if (!filter.text.empty() || filter.by_user) {
        words = "filter: ";
        if (!filter.text.empty()) words += printable_text(filter.text);
        if (filter.by_user) {
            if (!filter.text.empty()) words += ", ";
            words += "user " + user_name(filter.uid);
        }
    }
    if (filter.min_age > 0) {
        if (!words.empty()) words += "; ";
        words += "older than " + app_options().older_than_text;
    }
    return words;
}

// The process a filter leaves out: graytop's own under a text, as pgrep
// leaves itself out (its command line may hold the text); none without one.
int32_t filter_leaves_out(const ProcessFilter& filter) {
    return filter.text.empty() ? 0 : int32_t(getpid());
}

// The status line after a snapshot or a filtering.
void set_live_status(const ProcessSnapshot& snapshot, long n, const ProcessFilter& filter) {
    const SnapshotCounts& counts = snapshot.counts;
    const std::string by = order_words(snapshot.order);
    const std::string top = by.empty() ? std::string(" oldest") : by;
    if (!counts.filtered) {
        char status[128];
        std::snprintf(status, sizeof status, "graytop: %zu processes (top %ld%s)",
                      snapshot.rows.size(), n, top.c_str());
        set_status_with_suffix(with_top_note(status));
        return;
    }
    char status[128];
    std::snprintf(status, sizeof status,
                  "graytop: %zu matching of %zu processes (top %ld%s)", counts.matching,
                  counts.processes, n, top.c_str());
    // The filter's words end the line.
    std::string text = with_top_note(status) + "; " + filter_words(filter);
    constexpr size_t status_most = 255;  // a 4 KB filter is not a status line
    if (text.size() > status_most) text.resize(status_most);
    set_status_with_suffix(text);
}

}  // namespace

std::string top_entry_note(std::string_view text) {
    const TopCount top = read_top_count(text);
    const std::string quoted = "Top: '" + quoted_text(text) + "' ";
    switch (top.reading) {
        case TopReading::count: return "";
        case TopReading::zero: return quoted + "is less than 1; showing 1";
        case TopReading::beyond:
            return quoted + "is more than " + std::to_string(INT_MAX) + "; showing all";
        case TopReading::not_whole: break;
    }
    return quoted + "is not a whole number; showing " +
           (top.rows == INT_MAX ? std::string("all") : std::to_string(top.rows));
}

bool example_data_shown() { return showing_example_data(); }

const ProcessSnapshot& shown_snapshot() { return window_snapshot(); }

void show_status(std::string_view text) { set_status(text); }

void take_live_snapshot_after(std::string_view outcome) {
    status_suffix() = std::string(outcome);
    selection_keeps_its_row() = true;
    take_live_snapshot();
    selection_keeps_its_row() = false;
    status_suffix().clear();  // a failed snapshot shows its own message
}

bool show_filter_entry() {
    MainWindow& m = main_window();
    if (!m.filter_entry || !m.filter_label || filter_shown(m)) return false;
    m.filter_label->base.visible = true;
    Entry& entry = *m.filter_entry;
    entry.base.visible = true;
    // The entry is filled from the filter in force, so a --filter given at start can be edited
    // here even if nothing was typed yet.
    setText(entry, current_filter().text);
    return true;
}

bool hide_filter_entry() {
    MainWindow& m = main_window();
    if (!filter_shown(m)) return false;
    m.filter_label->base.visible = false;
    Entry& entry = *m.filter_entry;
    entry.base.visible = false;
    entry.base.focused = false;
    entry.dragging = false;
    setText(entry, "");
    // set_filter_text returns without drawing while example data are shown or when the last
    // snapshot can't be filtered again. Comparing the frame count tells whether the hidden entry
    // still has to be drawn away, and avoids a second frame when it doesn't.
    const unsigned long frames = m.frames_drawn;
    set_filter_text("");
    if (m.frames_drawn == frames) redraw_all();
    return true;
}

ProcessFilter current_filter() {
    ProcessFilter filter;
    const FilterText& run_time = run_time_filter_text();
    filter.text = run_time.set ? run_time.text : app_options().filter;
    filter.by_user = app_options().by_user;
    filter.uid = app_options().user_uid;
    filter.min_age = app_options().older_than;
    return filter;
}

void set_filter_text(std::string_view text) {
    FilterText& run_time = run_time_filter_text();
    run_time.set = true;
    run_time.text = std::string(text);
    if (showing_example_data()) return;  // the next live snapshot takes it
    const long n = top_n_from_entry();
    const ProcessFilter filter = current_filter();
    ProcessSnapshot& snapshot = window_snapshot();
    SnapshotRequest shown = live_snapshot_request(n);
    shown.leave_out_pid = filter_leaves_out(filter);
    if (!refilter_last_snapshot(filter, snapshot, shown)) return;
    set_live_status(snapshot, n, filter);
    publish_rows(snapshot, n, "live");
    redraw_all();
}

namespace {

// The first shown rows of table in the list. The selection follows its
// process while that process is listed; after an action on a row, one whose
// process is gone stays at its index (the last row at most). The scroll
// position stays too, and a selection that was in view is kept in view; one
// scrolled away from stays where the user left it.
void list_rows(ListView& view, const std::vector<ProcessInfo>& table, size_t shown) {
    std::string kept_pid;
    const int old_selected = view.selected;
    if (view.selected >= 0 && size_t(view.selected) < view.rows.size() &&
        view.rows[size_t(view.selected)].size() > pid_column)
        kept_pid = view.rows[size_t(view.selected)][pid_column];
    const int old_top = view.topRow;
    const bool was_in_view = view.selected >= old_top &&
                             view.selected < old_top + std::max(1, visibleReportRows(view));
    int kept_row = -1;
    view.rows.clear();
    view.selected = 0;
    view.topRow = 0;
    view.rows.reserve(shown);
    for (size_t i = 0; i < shown; ++i) {
        const std::vector<std::string>& row =
            view.rows.emplace_back(list_cells(shown_columns(), table[i]));
        if (!kept_pid.empty() && kept_pid == row[pid_column]) kept_row = int(i);
    }
    if (kept_row < 0 && !kept_pid.empty() && selection_keeps_its_row() && shown > 0)
        kept_row = std::min(old_selected, int(shown) - 1);
    if (kept_row >= 0) {
        view.topRow = std::clamp(old_top, 0, maxTopRow(view));
        view.selected = was_in_view ? -1 : kept_row;  // -1: selectRow scrolls to it
        if (was_in_view) selectRow(view, kept_row);
    }
}

// The summary line of the first shown of the table's rows; an order other
// than the default is named before the oldest process, which is named
// whatever the order.
void set_summary(const std::vector<ProcessInfo>& table, size_t shown, const char* source,
                 const SnapshotCounts* filtered, SortOrder order) {
    const size_t count = table.size();
    const std::string by_words = order_words(order);
    const char* by = by_words.c_str();
    const ProcessInfo* oldest = nullptr;
    if (count > 0)
        oldest = is_oldest_first(order)
                     ? &table[0]
                     : &*std::min_element(table.begin(), table.end(), older_first);
    char summary[256];
    if (filtered && count == 0) {
        std::snprintf(summary, sizeof summary, "%s: 0 matching (%zu processes)", source,
                      filtered->processes);
    } else if (filtered && shown < count) {
        std::snprintf(summary, sizeof summary,
                      "%s: showing top %ld of %zu matching (%zu processes)%s; oldest pid %d age %s",
                      source, long(shown), count, filtered->processes, by, oldest->pid,
                      oldest->age_text);
    } else if (filtered) {
        std::snprintf(summary, sizeof summary,
                      "%s: %zu matching (%zu processes)%s; oldest pid %d age %s", source, count,
                      filtered->processes, by, oldest->pid, oldest->age_text);
    } else if (count == 0) {
        std::snprintf(summary, sizeof summary, "(no processes)");
    } else if (shown < count) {
        std::snprintf(summary, sizeof summary,
                      "%s: showing top %ld of %zu processes%s; oldest pid %d age %s", source,
                      long(shown), count, by, oldest->pid, oldest->age_text);
    } else {
        std::snprintf(summary, sizeof summary, "%s: %zu processes%s; oldest pid %d age %s",
                      source, count, by, oldest->pid, oldest->age_text);
    }
    MainWindow& m = main_window();
    if (m.summary_label) set_label_text(*m.summary_label, summary);
}

// The header's mark beside the title of the column the rows are sorted by,
// pointing the way its values run down the list; none for the default order.
void mark_sorted_column(ListView& view, SortOrder order) {
    view.sortMarkColumn = order == SortOrder{} ? -1 : shown_column_of(order.key);
    view.sortMarkUp = sorts_biggest_first(order.key) == order.reversed;
}

}  // namespace

SortOrder live_sort_order() {
    const RunTimeSort& run_time = run_time_sort();
    return run_time.set ? run_time.order : app_options().sort;
}

void sort_by_shown_column(int column) {
    const ColumnChoice& choice = app_options().columns;
    if (column < 0 || size_t(column) >= choice.count) return;
    RunTimeSort& run_time = run_time_sort();
    run_time.order = order_after_click(live_sort_order(), choice.ids[column]);
    run_time.set = true;
    // The example data keep their order: the next live snapshot takes it.
    if (!showing_example_data()) take_live_snapshot();
}

void publish_rows(const ProcessSnapshot& snapshot, long n, const char* source) {
    const std::vector<ProcessInfo>& table = snapshot.rows;
    const SnapshotCounts* filtered = snapshot.counts.filtered ? &snapshot.counts : nullptr;
    const size_t count = table.size();
    const size_t shown = n < 0 ? 0 : (size_t(n) < count ? size_t(n) : count);
    MainWindow& m = main_window();

    if (m.list_view) {
        list_rows(*m.list_view, table, shown);
        // The least widths of STARTED and AGE follow the texts shown.
        fit_process_columns();
    }
    set_summary(table, shown, source, filtered, snapshot.order);
    if (m.list_view) mark_sorted_column(*m.list_view, snapshot.order);
}

SnapshotRequest live_snapshot_request(long n, const char* proc_root) {
    SnapshotRequest request;
    request.proc_root = proc_root;
    request.hide_kernel_threads = app_options().hide_kernel_threads;
    request.incremental = true;
    request.rows_shown = n;
    request.threads = 0;
    request.detail_rows = n;
    const ColumnChoice& columns = app_options().columns;
    request.order = live_sort_order();
    request.shown_reads = reads_for_columns(columns);
    request.cpu_share =
        choice_shows(columns, ColumnId::cpu) || request.order.key == ColumnId::cpu;
    return request;
}

bool take_and_publish_live_snapshot(SnapshotRequest request, ProcessSnapshot& snapshot,
                                    std::string& message) {
    const ProcessFilter filter = current_filter();
    if (filter_active(filter)) request.filter = &filter;
    if (request.leave_out_pid == 0) request.leave_out_pid = filter_leaves_out(filter);
    if (!take_snapshot(request, snapshot, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        return false;
    }
    queue_console_text(console_output(),
                       process_table_text(snapshot.rows, request.rows_shown, shown_columns()));
    write_prometheus_snapshot(prometheus_file(), snapshot, request.rows_shown);
    return true;
}

void take_live_snapshot(const char* proc_root) {
    const long n = top_n_from_entry();
    std::string message;
    showing_example_data() = false;
    ProcessSnapshot& snapshot = window_snapshot();
    if (!take_and_publish_live_snapshot(live_snapshot_request(n, proc_root), snapshot, message)) {
        set_status(message);
        publish_rows(snapshot, n, "live");
        redraw_all();
        return;
    }
    set_live_status(snapshot, n, current_filter());
    publish_rows(snapshot, n, "live");
    redraw_changed();
}

void load_example_data() {
    const long n = top_n_from_entry();
    showing_example_data() = true;
    ProcessSnapshot& snapshot = window_snapshot();
    std::vector<ProcessInfo>& table = snapshot.rows;
    table.clear();
    for (const ExampleProcess& e : example_processes) {
        ProcessInfo p{};
        p.pid = e.pid;
        copy_cut(p.command, e.command);
        copy_cut(p.started, e.started);
        p.age = e.age;
        table.push_back(p);
    }
    fill_age_texts(table);
    std::sort(table.begin(), table.end(), older_first);
    snapshot.counts = SnapshotCounts{table.size(), table.size(), false};
    snapshot.times = SnapshotTimes{};
    // The table and its line go out together, or are dropped together.
    char done[64];
    std::snprintf(done, sizeof done, "example: ok (%zu mock processes)\n", table.size());
    queue_console_text(console_output(), process_table_text(table, n, shown_columns()) + done);
    char status[128];
    std::snprintf(status, sizeof status, "graytop (mock data, top %ld oldest)", n);
    set_status(with_top_note(status));
    publish_rows(snapshot, n, "mock");
    redraw_all();
}
