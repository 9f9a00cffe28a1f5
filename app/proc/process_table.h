// The process table: a snapshot of /proc, oldest process first, and the
// console table printed from it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- The record ----------------------------------------------------------

// One process. Fixed size and copied by value.
struct ProcessInfo {
    int32_t pid;        // from the name of its /proc directory
    char command[256];  // between the first "(" and the last ")", NUL-terminated
    time_t start_time;  // boot time + start ticks / tick rate
    long age;           // snapshot time - start_time, seconds; the sort key
    char started[32];   // start_time as local "%Y-%m-%d %H:%M:%S"
    char age_text[32];  // age as "1d 02h 03m", "02h 03m 04s" or "03m 04s"
    // What the next live snapshot compares, and what an action on a row checks.
    uint64_t start_ticks;  // (22) starttime as read: a recycled pid has another
    bool kernel_thread;    // (9) flags held the kernel-thread bit
    // A process first listed by this snapshot and younger than every row the
    // snapshot had to read: only pid is set. Such rows stand after all others.
    bool unread;
    // The owner (as process_owner below takes it), read for the rows shown
    // and while a filter needs it.
    bool has_owner;
    uint32_t uid;
};

// The process-wide table. Only the GUI thread touches it.
std::vector<ProcessInfo>& process_table();

// ---- Pieces of a snapshot, pure --------------------------------------------

// What one /proc/<pid>/stat file yields.
struct ParsedStat {
    char command[256];
    uint32_t flags;        // (9) flags, the kernel's PF_* bits
    uint64_t start_ticks;  // (22) starttime, clock ticks since boot
};

// The flags bit of a kernel thread.
constexpr uint32_t kernel_thread_flag = 0x00200000;  // PF_KTHREAD

// Parses the bytes of one stat file. False when the parentheses around the
// command are missing or misordered, or when field 3 or field 22 is missing.
bool parse_stat_line(const char* data, size_t len, ParsedStat& out);

// Formats an age in seconds by the rule of the AGE column.
void format_age_text(long age, char (&out)[32]);

// True when a goes before b: longer age first, equal ages by ascending pid.
bool older_first(const ProcessInfo& a, const ProcessInfo& b);

// The "Top:" entry as a row count: read like atol, at least 1, at most INT_MAX.
int parse_top_n(std::string_view text);

// ---- Finding ------------------------------------------------------------------

// Which processes a snapshot keeps. A process matches when text occurs, ASCII
// letters of either case alike, in its command name, its full command line
// or its owner's user name; with by_user it must also be owned by uid; and
// its age at the snapshot must be at least min_age seconds.
struct ProcessFilter {
    std::string text;
    bool by_user = false;
    uint32_t uid = 0;
    long min_age = 0;  // 0: any age
};

// True when the filter leaves anything out: a text, a user or an age.
bool filter_active(const ProcessFilter& filter);

// The counts of the table as the last snapshot or filtering left it.
struct SnapshotCounts {
    size_t processes = 0;  // rows there are without the filter
    size_t matching = 0;   // rows in the table
    bool filtered = false;
};
const SnapshotCounts& snapshot_counts();

// ---- Taking a snapshot -------------------------------------------------------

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
    // The first detail_rows rows also get their owner and command line.
    long detail_rows = 0;
    // With an active filter the table holds only the matching processes;
    // snapshot_counts says how many there were. A text or a user needs every
    // process read; an age alone does not, as a process's age follows from
    // its start time, which never changes: an incremental snapshot works
    // every remembered age out afresh, so processes that have aged into the
    // filter since are counted and listed, and it reads the never-seen
    // processes once the oldest of them could be old enough.
    const ProcessFilter* filter = nullptr;
    // A process left out as if it were not there, such as a --batch run's
    // own (its command line holds every --filter text); 0: none.
    int32_t leave_out_pid = 0;
};

// Replaces the table with a snapshot of proc_root (its "stat" file and every
// all-digit directory), fills the age texts and sorts oldest first; the rows
// a full read would print, in its order and count. With hide_kernel_threads,
// processes flagged as kernel threads are left out. False with a
// "graytop: ..." message when there is no boot time, no directory or no
// process; the table is then empty and the next snapshot reads everything.
bool take_snapshot(const SnapshotRequest& request, std::string& message);

// A full read on one thread.
bool collect_processes(std::string& message, const char* proc_root = "/proc",
                       bool hide_kernel_threads = false);

// The number of reader threads a full read of processes takes with cores
// cores: min(cores, processes / 2000), at least 1; without cores, this
// machine's.
int full_read_threads(size_t processes, unsigned cores);
int full_read_threads(size_t processes);

// Refills the table from the last live snapshot with another filter, without
// a new listing: what the snapshot did not read is read once, ages stay the
// snapshot's. False when there is no live snapshot to filter.
bool refilter_last_snapshot(const ProcessFilter& filter, long detail_rows = 0);

// ---- The last snapshot's clock and ages ----------------------------------------

// The clock the last snapshot measured its rows against: a row's start time
// is boot_time + start_ticks / tick_rate, its age taken - that start time.
struct SnapshotTimes {
    time_t taken = 0;    // the snapshot's "now", Unix seconds
    long boot_time = 0;  // btime of <proc_root>/stat, Unix seconds
    long tick_rate = 0;  // clock ticks a second
};

// All zero when there is no live snapshot.
SnapshotTimes last_snapshot_times();

// How many rows of the table are at least ages[i] seconds old, into
// counts[i] (the two spans are of one size). Exact, and lean: the rows read
// stand oldest first, so each count is a binary search; the rows an
// incremental snapshot left unread at the end (never-seen processes, all
// started after the last snapshot's bound) are read only for an age that
// bound lets them reach, once: the snapshot keeps what was read for the next.
void count_rows_at_least(std::span<const long> ages, std::span<size_t> counts);

// ---- What the last snapshot read of a row -------------------------------------

// The row's full command line (NULs as spaces; "[name]" for a kernel thread),
// or "" when the snapshot did not read it.
std::string process_command_line(const ProcessInfo& row);

// ---- Owners ---------------------------------------------------------------------

// A process that changed its uid without exec is not dumpable, and its /proc
// entry stays root's: where the entry is root's and the process no kernel
// thread, the owner is the effective uid of its status file, as ps shows it.
inline bool owner_needs_status(uint32_t entry_uid, bool kernel_thread) {
    return entry_uid == 0 && !kernel_thread;
}

// The effective uid (the second number of the "Uid:" line) of the text of a
// status file; false without one.
bool parse_status_effective_uid(std::string_view status, uint32_t& uid);

// The owner of process pid below the proc root dir_fd, given the uid of its
// entry: entry_uid, or where owner_needs_status the effective uid of its
// status file when that can be read.
uint32_t process_owner(int dir_fd, int32_t pid, uint32_t entry_uid, bool kernel_thread);

// The same from proc_root/<pid> itself; false when it is gone.
bool read_process_owner(const char* proc_root, int32_t pid, bool kernel_thread, uint32_t& uid);

// The user name of uid from the password database, or uid in decimal.
// Remembered for the rest of the run.
const std::string& user_name(uint32_t uid);

// The uid of a user name or of a decimal uid; false for an unknown name.
bool find_user(const std::string& name, uint32_t& uid);

// Sets age_text of every row from its age.
void fill_age_texts();

// ---- Output -------------------------------------------------------------------

// Writes the header and the first min(n, rows) rows. A command goes out as
// printable_text makes it, so a process name cannot drive the terminal. The text is
// formatted into a buffer and leaves in writes of at least 64 KiB (the last may
// be shorter), after whatever out still buffered; out itself is not flushed
// afterwards, and a write that fails drops the rest of the table.
void print_process_table(long n, FILE* out = stdout);

// The same table as one text, for the console output's queue, which takes
// it whole or not at all.
std::string process_table_text(long n);

// One row as the table prints it, without its newline: what the window copies.
std::string process_row_text(const ProcessInfo& row);

// ---- Live counts for the metric log ------------------------------------------

// { process_count, procs_running } as decimal text. Reads only proc_root and
// shares nothing with the snapshot, so the worker thread may call it.
std::vector<std::string> read_live_counts(const char* proc_root = "/proc");

// read_live_counts of /proc: the metric log's sampler, window or not.
std::vector<std::string> sample_live_counts();
