// A snapshot of /proc: its rows oldest first, its counts and its clock, as a
// record the caller keeps. Taken in full (on threads when there are many
// processes) or, live, incrementally: the model remembers what the last
// snapshot of a proc root learnt, so that the next reads only what can have
// changed.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "app/proc/process_filter.h"
#include "app/proc/process_info.h"
#include "app/proc/process_sort.h"

// ---- The record --------------------------------------------------------------

// How many rows there are.
struct SnapshotCounts {
    size_t processes = 0;  // rows there are without the filter
    size_t matching = 0;   // rows in the table
    bool filtered = false;
};

// The clock the snapshot measured its rows against: a row's start time is
// boot_time + start_ticks / tick_rate, its age taken - that start time.
struct SnapshotTimes {
    time_t taken = 0;    // the snapshot's "now", Unix seconds
    long boot_time = 0;  // btime of <proc_root>/stat, Unix seconds
    long tick_rate = 0;  // clock ticks a second
};

struct ProcessSnapshot {
    std::vector<ProcessInfo> rows;  // by order
    SortOrder order{};              // oldest first unless a request asked otherwise
    SnapshotCounts counts;
    SnapshotTimes times;  // all zero for rows no snapshot read
};

// ---- Taking one ----------------------------------------------------------------

// What a snapshot reads of a process besides its stat line.
constexpr unsigned wants_owner = 1;
constexpr unsigned wants_command_line = 2;
constexpr unsigned wants_unit = 4;

// What the columns of choice read of a shown row (wants_*).
unsigned reads_for_columns(const ColumnChoice& choice);

// How a snapshot reads proc_root.
struct SnapshotRequest {
    const char* proc_root = "/proc";
    bool hide_kernel_threads = false;
    // Reuse what the last snapshot of the same proc_root learnt: list the
    // directory, forget the pids that are gone, and read only the first
    // rows_shown rows (again: a changed start time is a recycled pid) and the
    // never-seen processes those rows need. The first snapshot reads all.
    bool incremental = false;
    long rows_shown = LONG_MAX;
    // Threads of a full read: 1, or 0 for min(cores, processes / 2000).
    int threads = 1;
    // The first detail_rows rows also get their owner and, with
    // detail_command_lines, their command line.
    long detail_rows = 0;
    bool detail_command_lines = true;
    // With an active filter the rows are only the matching processes; the
    // counts say how many there were. A text or a user needs every
    // process read; an age alone does not, as a process's age follows from
    // its start time, which never changes: an incremental snapshot works
    // every remembered age out afresh, so processes that have aged into the
    // filter since are counted and listed, and it reads the never-seen
    // processes once the oldest of them could be old enough.
    const ProcessFilter* filter = nullptr;
    // A process left out of the rows and the counts as if it were not
    // there, such as graytop's own under a filter's text (its command line
    // may hold the text, as pgrep's own does); 0: none. The model still
    // remembers it, so a later snapshot without it lists it in its place.
    int32_t leave_out_pid = 0;
    // The rows' order. Another than oldest first needs every process read,
    // and what it compares of each (the owner, the command line, the unit);
    // the detail_rows oldest rows get their details before the sort too.
    SortOrder order{};
    // What the first rows_shown rows also get (wants_*), for the columns shown.
    unsigned shown_reads = 0;
    // Work out every read process's %CPU, against the last snapshot's reading.
    bool cpu_share = false;
};

// Fills snapshot from proc_root (its "stat" file and every all-digit
// directory): the rows, their age texts, oldest first; the rows a full read
// would give, in its order and count. With hide_kernel_threads, processes
// flagged as kernel threads are left out. False with a "graytop: ..."
// message when there is no boot time, no directory or no process; the
// snapshot is then empty (counts and times zero) and the next one reads
// everything.
bool take_snapshot(const SnapshotRequest& request, ProcessSnapshot& snapshot,
                   std::string& message);

// A full read on one thread.
bool collect_processes(ProcessSnapshot& snapshot, std::string& message,
                       const char* proc_root = "/proc", bool hide_kernel_threads = false);

// The number of reader threads a full read of processes takes with cores
// cores: min(cores, processes / 2000), at least 1; without cores, this
// machine's.
int full_read_threads(size_t processes, unsigned cores);
int full_read_threads(size_t processes);

// Refills snapshot from the last one taken, with another filter and without
// a new listing: what that snapshot did not read is read once; ages and the
// clock stay its own; leave_out_pid is left out as a request's is. False,
// snapshot untouched, when there is no last snapshot to filter.
bool refilter_last_snapshot(const ProcessFilter& filter, ProcessSnapshot& snapshot,
                            long detail_rows = 0, int32_t leave_out_pid = 0);

// The same, the rows ordered and their columns read as shown asks:
// detail_rows, leave_out_pid, order, rows_shown and shown_reads count there.
bool refilter_last_snapshot(const ProcessFilter& filter, ProcessSnapshot& snapshot,
                            const SnapshotRequest& shown);

// ---- What the last snapshot learnt -----------------------------------------------

// How many rows of snapshot, the last one taken, are at least ages[i]
// seconds old, into counts[i] (the two spans are of one size). Exact, and
// lean: the rows read stand oldest first, so each count is a binary search
// (in another order every row was read, and each count is a pass over them);
// the rows an incremental snapshot left unread at the end (never-seen
// processes, all started after the last snapshot's bound) are read only for
// an age that bound lets them reach, once: the model keeps what was read
// for the next snapshot.
void count_rows_at_least(const ProcessSnapshot& snapshot, std::span<const long> ages,
                         std::span<size_t> counts);

// The row's full command line (NULs as spaces; "[name]" for a kernel thread)
// as the last snapshot read it, or "" when it did not read it.
std::string process_command_line(const ProcessInfo& row);
