// The two actions that fill the window: a live snapshot of /proc and the
// five fixed example processes. Both print the console table, set the status
// line, publish the rows and the summary, and draw the frame.
#pragma once

// ---- Actions (bound to the buttons) ------------------------------------------

// Reads N from the "Top:" entry, takes a snapshot of proc_root, prints the
// table and shows it. A failed snapshot shows and reports its message and
// empties the list.
void take_live_snapshot(const char* proc_root = "/proc");

// Replaces the process table with the example processes ("mock" data).
// Never fails and never reads /proc.
void load_example_data();

// ---- The shared report step --------------------------------------------------------

// Puts the first min(n, rows) rows of the process table into the list view,
// selects and scrolls to the first, and sets the summary line. source is
// "live" or "mock". Draws nothing.
void publish_rows(long n, const char* source);
