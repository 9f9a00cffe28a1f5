// The CSV metric log: a header "timestamp,app,event,<metrics...>", one
// "sample" row per interval and one "shutdown" row at the end of the run.
// Fields are written verbatim (no quoting). Every row is one write() on an
// O_APPEND descriptor; one that fails or is cut short is taken back, so the
// file only ever holds whole rows.
#pragma once

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

// ---- The record ----

struct MetricLog {
    int fd = -1;                            // open for appending, or -1
    std::string path;                       // as given, for the warning
    std::string app;                        // the app column
    std::vector<std::string> metric_names;  // the metric columns, in order
    bool closed = true;                     // false from open until the shutdown row
    bool warned = false;                    // a lost row has been reported
};

// ---- Process-wide instances ----

// Both are created on first use and never destroyed: the worker thread may
// still take the mutex and read the log while exit() runs static destructors.
MetricLog& metric_log();
std::mutex& log_mutex();

// ---- Opening ----

// Stores app and names, creates the parent directories, checks an existing
// header and opens path for appending, writing the header to a new or empty
// file. The check and the header's write hold flock on the file, so of
// several runs starting on one new log only one writes the header. No open
// waits (a FIFO is refused, not waited on). False with error set when the
// path is a FIFO or a socket, when a non-empty file cannot be read or has
// another first line (the file is left untouched), when it cannot be opened
// (the reason is that of the folder that could not be made, if any, or
// foreign_link_reason for a link follow_owned_links does not follow), or
// when the header cannot be written; the directories this call created are
// then removed again.
bool open_log(MetricLog& log, const std::string& path, const std::string& app,
              const std::vector<std::string>& metric_names, std::string& error);

// ---- Writing ----

// "timestamp,app,event" then ",name" per metric.
std::string header_line(const MetricLog& log);

// The time as "%Y-%m-%dT%H:%M:%SZ" in UTC.
std::string format_timestamp(std::time_t when);

// One row with the current time; missing values are empty cells, extra ones
// are dropped. Nothing when the file is not open. A row that cannot be
// written whole is taken back out of the file; the first such loss of the
// run is reported on stderr, and every later row is tried again. The caller
// holds log_mutex().
void write_row(MetricLog& log, const std::vector<std::string>& values, const char* event);

// The shutdown row (all metric cells empty), then the file is closed; at most
// once per open. The caller holds log_mutex().
void write_shutdown_row(MetricLog& log);

// write_shutdown_row(metric_log()) under log_mutex(); registered with atexit
// and called by the worker before it ends the process.
void log_exit_handler();
