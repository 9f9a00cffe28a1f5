// graytop's own command-line options: their help lines, the names the common
// parser lets through, and the reading of what it left in extra_args.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/options.h"

// ---- The record ----------------------------------------------------------

// The shortest --refresh period; a shorter one given is taken as this.
constexpr double min_refresh_seconds = 0.1;

struct AppOptions {
    double refresh_seconds = 0;  // --refresh (>= min_refresh_seconds); 0: no automatic snapshots
    bool hide_kernel_threads = false;  // --hide-kernel-threads
    int top_n = 0;          // --top (1 .. INT_MAX, more taken as INT_MAX); 0: the entry's own 10
    std::string filter;     // --filter; empty: every process
    bool by_user = false;   // --user given
    uint32_t user_uid = 0;  // --user as a uid
    double scale = 0;       // --scale (minScale..maxScale); 0: not given
    std::string prometheus_path;  // --prometheus; empty: no metrics file
};

// The process-wide instance main fills and the actions read.
AppOptions& app_options();

// ---- For the common parser ---------------------------------------------------

// The help lines of the app options, without the final newline.
extern const char* const app_options_text;

// "--refresh", "--filter", "--user", "--scale" and "--prometheus" (bare,
// taking the next argument, or with "="), and "--hide-kernel-threads".
const std::vector<std::string>& app_option_names();

// ---- Reading them ----------------------------------------------------------------

// Reads the app options from the arguments the common parser kept, in order;
// others are ignored and the last occurrence wins. A usage error is reported
// with help_text after it.
ParseOutcome parse_app_options(const std::vector<std::string>& extra_args,
                               const std::string& help_text, AppOptions& out);
