// --prometheus FILE: every live snapshot as a file in the Prometheus text
// exposition format (version 0.0.4), for node_exporter's textfile collector.
// The file is replaced whole after each snapshot, so a scrape never reads a
// half-written one.
#pragma once

#include <string>
#include <string_view>

#include "app/proc/prometheus_text.h"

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

// After a live snapshot: when a file is open, replaces it with the
// snapshot's metrics (its first n rows). A failure keeps the old file and is reported
// once on standard error; the next snapshot tries again.
void write_prometheus_snapshot(PrometheusFile& file, const ProcessSnapshot& snapshot, long n);
