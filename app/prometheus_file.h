// --prometheus FILE: every live snapshot as a file in the Prometheus text
// exposition format (version 0.0.4), for node_exporter's textfile collector.
// The file is replaced whole after each snapshot, so a scrape never reads a
// half-written one.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "app/proc/prometheus_text.h"

// ---- The file -----------------------------------------------------------------

// A file of this process held open: its descriptor and its inode.
struct HeldFile {
    int fd = -1;
    ino_t inode = 0;
};

struct PrometheusFile {
    std::string path;     // as given; empty: no --prometheus
    bool warned = false;  // a failed write has been reported
    // Once a write has moved the old file off the path, that file (this
    // process's, read by nobody) is kept under spare_path, written with the
    // next snapshot and exchanged with the file at target in one rename: a
    // write then makes no new file and frees none, which on a journalling
    // disk cost more than the snapshot itself. placed is the file the last
    // write put at target.
    HeldFile spare;
    HeldFile placed;
    std::string spare_path;
    std::string target;
    bool no_exchange = false;  // the file system cannot exchange two names
};
// The process-wide instance main opens and the snapshots write.
PrometheusFile& prometheus_file();

// Makes the folders path needs (as the log does) and checks that a file can
// be put there, leaving nothing behind. False with the reason of
// "error: cannot write prometheus file PATH: REASON" in reason; the folders
// this call made are then removed again.
bool open_prometheus_file(PrometheusFile& file, const std::string& path, std::string& reason);

// Replaces the file at file.path with text, whole: the text goes into a file
// in the same folder whose name does not end in ".prom" (the spare, or a
// new one), which then takes the path's place in one rename. False with the
// reason when the old file had to stay.
bool replace_prometheus_file(PrometheusFile& file, std::string_view text, std::string& reason);

// Removes the spare and lets go of the files held; file stays usable.
void close_prometheus_file(PrometheusFile& file);

// Removes the spare by its name alone, async-signal-safe: for a run that
// ends by _exit or by a signal, while another thread may still write.
void remove_prometheus_spare();

// After a live snapshot: when a file is open, replaces it with the
// snapshot's metrics (its first n rows). A failure keeps the old file and is reported
// once on standard error; the next snapshot tries again.
void write_prometheus_snapshot(PrometheusFile& file, const ProcessSnapshot& snapshot, long n);
