// The metrics of a snapshot in the Prometheus text exposition format
// (version 0.0.4), for node_exporter's textfile collector: what they are,
// how they are written, and how a snapshot gives them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "app/proc/snapshot.h"

// ---- The metrics of one snapshot --------------------------------------------

// The ages graytop_processes_older_than counts, in seconds: an hour, a day,
// a week and 30 days.
inline constexpr std::array<long, 4> prometheus_ages = {3600, 86400, 604800, 2592000};

// One row of the table: one series of graytop_process_start_time_seconds.
struct PrometheusRow {
    int32_t pid = 0;
    std::string command;  // as read; made safe and cut when written
    std::string user;     // empty: not known
    uint64_t start_ticks = 0;
};

struct PrometheusSnapshot {
    time_t taken = 0;      // Unix seconds
    long boot_time = 0;    // Unix seconds
    long tick_rate = 100;  // clock ticks a second, for the rows' start times
    size_t processes = 0;
    size_t matching = 0;
    std::array<size_t, prometheus_ages.size()> older_than{};  // of the matching ones
    std::vector<PrometheusRow> rows;
};

// ---- The exposition text, pure ----------------------------------------------

// A label value as the format writes it between its quotes: backslash,
// double quote and newline escaped as \\, \" and \n; every other byte as it is.
std::string prometheus_escaped(std::string_view value);

// A name from outside (a command, a user) as a label value: terminal-safe
// (control characters and every byte that is not valid UTF-8 as "?"), cut
// to 200 bytes on a character boundary followed by "...", then escaped.
std::string prometheus_name_label(std::string_view name);

// boot_time + ticks / rate in Unix seconds, in the C locale's form whatever
// the locale: the whole seconds, then the fraction to the nanosecond without
// trailing zeros ("1700000123.45"), none when it is whole.
std::string prometheus_seconds(long boot_time, uint64_t ticks, long rate);

// The whole file: for each family its "# HELP" and "# TYPE" lines, then its
// samples, without timestamps; every line ends in a newline.
std::string prometheus_text(const PrometheusSnapshot& snapshot);

// ---- From a snapshot ------------------------------------------------------------

// The metrics of snapshot, the last one taken, with its first min(n, rows)
// rows.
PrometheusSnapshot prometheus_snapshot(const ProcessSnapshot& snapshot, long n);
