// The reads behind a snapshot: what the snapshots know of one listed
// process, and the ways they read it: one entry, every entry (on threads, or
// split by pid ranges on a real /proc), and the incremental read of only
// what can have changed. Only snapshot.cpp includes it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/proc/proc_read.h"
#include "app/proc/process_info.h"
#include "app/proc/snapshot.h"

// ---- The entry -------------------------------------------------------------

// What the snapshots know of one listed process. Kept between snapshots by
// ascending pid; a start time never changes, so only a row that is shown
// needs its stat read again.
struct Seen {
    int32_t pid;
    bool known;          // ticks, kernel_thread and command hold what its stat said
    bool kernel_thread;  // (9) flags held the kernel-thread bit
    bool dropped;        // its stat could not be read this time: not a row
    bool moved;          // its directory is another than last time: read it again
    uint64_t inode;      // of its directory, as listed
    uint64_t ticks;      // (22) starttime
    std::string command;
    // Read only while a filter needs them, or for a shown row.
    bool has_owner;
    bool has_command_line;
    uint32_t uid;              // owner of its stat file, as of its /proc directory
    std::string command_line;  // NULs as spaces; "[name]" when empty
    // The rest of its stat line as last read, for the columns and the sort.
    bool fresh;          // read by this snapshot
    char state;          // (3)
    uint64_t cpu_ticks;  // (14) + (15)
    uint64_t resident;   // (24) pages
    double cpu_percent;  // worked out by a snapshot that asks for it
    // Read only while the sort needs it, or for a shown row that shows it.
    bool has_unit;
    std::string unit;
};

// A listed pid not read yet.
inline Seen listed_entry(const ListedPid& listed) {
    return Seen{listed.pid, false, false, false, false, listed.inode, 0, {}, false, false, 0, {},
                false,      0,     0,     0,     0,     false,        {}};
}

// When a process of ticks started, and its age, by the snapshot's clock.
inline time_t start_time_of(uint64_t ticks, const SnapshotTimes& times) {
    // Unsigned arithmetic: a garbage tick count wraps instead of overflowing.
    return static_cast<time_t>(static_cast<uint64_t>(times.boot_time) +
                               ticks / static_cast<uint64_t>(times.tick_rate));
}

inline long age_of(uint64_t ticks, const SnapshotTimes& times) {
    return static_cast<long>(static_cast<uint64_t>(times.taken) -
                             static_cast<uint64_t>(start_time_of(ticks, times)));
}

// ---- One entry -------------------------------------------------------------

// Reads the stat of one entry into it, and what else asks for; a failure
// drops it.
void read_entry(int dir_fd, Seen& entry, unsigned what = 0);

// The entry of a row, by pid and start time; nullptr when there is none.
Seen* entry_of(std::vector<Seen>& entries, const ProcessInfo& row);

// The owner and (with command_lines) the command line of the first rows
// rows, for whoever acts on a shown row or names its owner.
void read_shown_details(int dir_fd, std::vector<Seen>& entries, std::vector<ProcessInfo>& table,
                        long rows, bool command_lines = true);

// The first rows rows' texts that what (wants_*) asks for, read where the
// entry lacks them, into the rows: the owner, the command line as args and
// the unit.
void read_shown_texts(int dir_fd, std::vector<Seen>& entries, std::vector<ProcessInfo>& table,
                      long rows, unsigned what);

// Every row's copy of the entry's text a sort by key compares (ARGS, UNIT).
void copy_sort_texts(std::vector<Seen>& entries, std::vector<ProcessInfo>& table, ColumnId key);

// ---- The listing and what was known -----------------------------------------

// The listed pids with what was known of each (old, ascending pid, is
// emptied of what is taken); see the definition for pids listed twice and
// recycled ones.
std::vector<Seen> join_listing(const std::vector<ListedPid>& listed, std::vector<Seen>& old);

// ---- Reading them -------------------------------------------------------------

// Reads every entry, on the given number of threads (0: by the rule).
void read_every_entry(int dir_fd, std::vector<Seen>& entries, int threads, unsigned what);

// A full read of a real /proc on threads that each list and read a pid range,
// cut by the last snapshot's pids (old). False, entries untouched, when the
// directory cannot be split so.
bool read_split(int dir_fd, const std::vector<Seen>& old, int threads, unsigned what,
                std::vector<Seen>& entries);

// An incremental snapshot's reads: the first rows again, and the never-seen
// processes where they could stand among them or must be counted.
void read_needed_entries(int dir_fd, std::vector<Seen>& entries, const SnapshotRequest& request,
                         const SnapshotTimes& times, uint64_t unknown_bound);
