// graytop's own command-line options: their help lines, the names the common
// parser lets through, and the reading of what it left in extra_args.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/proc/process_sort.h"
#include "shell/options.h"

// ---- The record ----------------------------------------------------------

// The shortest --refresh period; a shorter one given is taken as this.
constexpr double min_refresh_seconds = 0.1;

// The rows shown without --top: the "Top:" entry's first count.
constexpr int default_top_n = 10;

struct AppOptions {
    double refresh_seconds = 0;  // --refresh (>= min_refresh_seconds); 0: no automatic snapshots
    bool hide_kernel_threads = false;  // --hide-kernel-threads
    int top_n = 0;          // --top (1 .. INT_MAX, more taken as INT_MAX); 0: the entry's own 10
    std::string filter;     // --filter; empty: every process
    bool by_user = false;   // --user given
    uint32_t user_uid = 0;  // --user as a uid
    double scale = 0;       // --scale (minScale..maxScale); 0: not given
    bool batch = false;     // --batch: no window, the table on standard output
    long older_than = 0;    // --older-than in seconds; 0: any age
    std::string older_than_text;  // --older-than as typed, for the status line
    std::string prometheus_path;  // --prometheus; empty: no metrics file
    ColumnChoice columns;         // --columns; the default: PID, STARTED, AGE, COMMAND
    SortOrder sort;               // --sort; the default: oldest first
};

// The longest --older-than: 100000 days.
constexpr long max_older_than_seconds = 100000L * 86400L;

// The process-wide instance main fills and the actions read.
AppOptions& app_options();

// ---- For the common parser ---------------------------------------------------

// The help lines of the app options, without the final newline.
extern const char* const app_options_text;

// "--refresh", "--filter", "--user", "--scale", "--older-than",
// "--prometheus", "--columns" and "--sort" (bare, taking the next argument, or with "="),
// "--hide-kernel-threads" and "--batch".
const std::vector<std::string>& app_option_names();

// ---- Reading them ----------------------------------------------------------------

// Reads the app options from the arguments the common parser kept, in order;
// others are ignored and the last occurrence wins. A usage error is reported
// with help_text after it.
ParseOutcome parse_app_options(const std::vector<std::string>& extra_args,
                               const std::string& help_text, AppOptions& out);

// What the two parsers cannot see alone: --batch with --screenshot is a
// usage error, reported with help_text after it.
ParseOutcome check_option_combinations(const CommonOptions& common, const AppOptions& app,
                                       const std::string& help_text);

// An --older-than AGE in seconds: a whole number of seconds ("90"), or whole
// numbers each followed by its unit, d, h, m and s, each at most once and
// from the largest down ("2h30m", "1h90m"); at most max_older_than_seconds.
// False for anything else, seconds untouched.
bool parse_age(std::string_view text, long& seconds);
