// The two actions that fill the window: a live snapshot of /proc and the
// five fixed example processes. Both print the console table, set the status
// line, publish the rows and the summary, and draw the frame.
#pragma once

#include <string>
#include <string_view>

#include "app/proc/snapshot.h"

// ---- Actions (bound to the buttons) ------------------------------------------

// Reads N from the "Top:" entry, takes a snapshot of proc_root, prints the
// table and shows it. A failed snapshot shows and reports its message and
// empties the list.
void take_live_snapshot(const char* proc_root = "/proc");

// The snapshot take_live_snapshot asks for, for the top n rows: incremental,
// n rows shown and read in detail, a full read on the machine's threads, the
// --hide-kernel-threads option's. The filter is the caller's to add.
SnapshotRequest live_snapshot_request(long n, const char* proc_root = "/proc");

// Every live snapshot, the window's and --batch's, is taken into snapshot
// and published here: request (rows_shown being the table's row count) with
// the current filter, whose text leaves graytop's own process out as
// pgrep's leaves pgrep out (where the request leaves none out), then the
// console table of its first rows_shown rows; whatever else each live
// snapshot publishes belongs here too. A failed snapshot prints its message
// on standard error and publishes nothing: false, with message. The
// window's own parts (status line, list, summary) are the caller's.
bool take_and_publish_live_snapshot(SnapshotRequest request, ProcessSnapshot& snapshot,
                                    std::string& message);

// The live snapshot that follows a signal: as take_live_snapshot, with the
// signal's outcome kept at the end of the status line ("...; sent SIGTERM
// to 1234 (sleep)").
void take_live_snapshot_after(std::string_view outcome);

// Replaces the window's snapshot with the example processes ("mock" data).
// Never fails and never reads /proc.
void load_example_data();

// The snapshot the window shows: the last live one (as the filter last left
// it) or the example data.
const ProcessSnapshot& shown_snapshot();

// ---- "Top:" ------------------------------------------------------------------

// What the status line adds about a "Top:" text that is not a whole number
// of 1 or more: the count used instead ("Top: 'abc' is not a whole number;
// showing 1"; "showing all" beyond the int range). Empty for one that is.
std::string top_entry_note(std::string_view text);

// Whether the table holds the example data rather than a live snapshot.
bool example_data_shown();

// Replaces the status line's text; draws nothing.
void show_status(std::string_view text);

// ---- Finding --------------------------------------------------------------------

// The filter of live snapshots: --filter's text, or the one set_filter_text
// gave in its place, --user and --older-than.
ProcessFilter current_filter();

// Sets the filter's text (empty: none) and filters the last live snapshot
// again at once (a text leaves graytop's own process out): the list, the
// status line and the summary show the result. No snapshot is taken and no
// table printed. While example data are shown the text waits for the next
// live snapshot.
void set_filter_text(std::string_view text);

// Shows the "Filter:" caption and entry, holding the filter's text now.
// The caller gives the entry the focus and draws. False when already shown.
bool show_filter_entry();

// Clears and hides them: the filter's text becomes empty and the last live
// snapshot is shown unfiltered (drawn). False when not shown.
bool hide_filter_entry();

// ---- Sorting ----------------------------------------------------------------------

// The order of live snapshots: --sort's, or the one header clicks gave.
SortOrder live_sort_order();

// A click on the header of the column-th shown column: the rows are sorted
// by it (see order_after_click) and a live snapshot shows them so. While
// example data are shown the next live snapshot takes the order.
void sort_by_shown_column(int column);

// ---- The shared report step --------------------------------------------------------

// Puts the first min(n, rows) rows of snapshot into the list view, selects
// and scrolls to the first, and sets the summary line. source is "live" or
// "mock". Of a filtered snapshot, the summary says how many match of how
// many processes. Draws nothing.
void publish_rows(const ProcessSnapshot& snapshot, long n, const char* source);
