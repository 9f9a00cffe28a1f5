// --prometheus FILE: every live snapshot as a file in the Prometheus text
// exposition format (version 0.0.4), for node_exporter's textfile collector.
// The file is replaced whole after each snapshot, so a scrape never reads a
// half-written one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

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

// ---- From the last live snapshot --------------------------------------------

// The metrics of the process table as the last live snapshot left it, with
// its first min(n, rows) rows.
PrometheusSnapshot prometheus_snapshot(long n);

// ---- The file -----------------------------------------------------------------

struct PrometheusFile {
    std::string path;     // as given; empty: no --prometheus
    bool warned = false;  // a failed write has been reported
};

// The process-wide instance main opens and the snapshots write.
PrometheusFile& prometheus_file();

// Makes the folders path needs (as the log does) and checks that a file can
// be put there, leaving nothing behind. False with the reason of
// "error: cannot write prometheus file PATH: REASON" in reason; the folders
// this call made are then removed again.
bool open_prometheus_file(PrometheusFile& file, const std::string& path, std::string& reason);

// Replaces the file with text: a temporary file in the same folder (its name
// does not end in ".prom"), renamed over the path once whole. False with the
// reason when the old file had to stay.
bool replace_prometheus_file(const std::string& path, std::string_view text, std::string& reason);

// After a live snapshot: when a file is open, replaces it with the table's
// metrics (its first n rows). A failure keeps the old file and is reported
// once on standard error; the next snapshot tries again.
void write_prometheus_snapshot(PrometheusFile& file, long n);
