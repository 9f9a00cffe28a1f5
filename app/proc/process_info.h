// One process of a snapshot, the texts of its STARTED and AGE, and the
// table's one order: oldest first.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// ---- The record ----------------------------------------------------------

// One process, copied by value.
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
    // The owner (as process_owner in proc_read.h takes it), read for the
    // rows shown and while a filter needs it.
    bool has_owner;
    uint32_t uid;
    // What the chosen columns and the sort read; zero or empty where they
    // read nothing.
    char state;            // (3) its letter
    uint64_t cpu_seconds;  // (14) + (15), user and system time, whole seconds
    double cpu_percent;    // that time's share of the time since it was last read
    uint64_t rss_kib;      // (24) resident pages, in KiB
    std::string unit;      // its systemd unit or container (process_unit.h)
    std::string args;      // its full command line, as a filter sees it
};

// ---- Its texts -------------------------------------------------------------

// Formats an age in seconds by the rule of the AGE column.
void format_age_text(long age, char (&out)[32]);

// A start time as local "%Y-%m-%d %H:%M:%S", the STARTED column's text;
// empty when the time has no calendar date (a garbage tick count).
void format_started_text(time_t when, char (&out)[32]);

// Sets age_text of every row from its age.
void fill_age_texts(std::vector<ProcessInfo>& rows);

// ---- The order -------------------------------------------------------------

// True when a process of age_a and pid_a goes before one of age_b and
// pid_b: longer age first, equal ages by ascending pid.
constexpr bool older_by_age_pid(long age_a, int32_t pid_a, long age_b, int32_t pid_b) {
    if (age_a != age_b) return age_a > age_b;
    return pid_a < pid_b;
}

// The same for two records.
bool older_first(const ProcessInfo& a, const ProcessInfo& b);

// Sorts the rows by older_first.
void sort_oldest_first(std::vector<ProcessInfo>& rows);
