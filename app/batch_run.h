// graytop without a window (--batch): the console table of one live
// snapshot, or of one every --refresh SECONDS until SIGINT or SIGTERM.
#pragma once

#include "shell/options.h"

// The exit status of a one-shot run, as pgrep's (2, a usage error, is the
// parsers').
enum BatchStatus : int {
    batch_listed = 0,   // the table lists a process
    batch_nothing = 1,  // no process matches
    batch_failed = 3,   // no snapshot: its message is on standard error
};

// Takes one live snapshot of proc_root for the --top rows (default_top_n
// without it), the app options' filter applied and, as pgrep does, this
// process left out, and publishes it as every live snapshot is published.
// No row's command line or owner is read beyond what the filter needs.
BatchStatus batch_snapshot(const char* proc_root = "/proc");

// Runs --batch, the log started as a window run starts it. Without --refresh:
// one batch_snapshot and its status. With it: a snapshot every period,
// counted from the end of the last, until SIGINT or SIGTERM ends the process
// with status 0; standard output's queue is written whenever its reader
// has room.
int run_batch(const CommonOptions& options);
