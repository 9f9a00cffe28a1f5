// The common command line of the app family: the run configuration every
// app reads, and the one parser that fills it, prints help, version and the
// theme list, and reports usage errors.
#pragma once

#include <string>
#include <vector>

#include "toolkit/theme.h"

// --- the run configuration -------------------------------------------------
struct CommonOptions {
    const Theme* theme = nullptr;         // into builtin_themes; null: no theme
    int width = 0;                        // 0: not given
    int height = 0;                       // 0: not given
    bool fullscreen = false;              // wins over width/height
    std::string screenshot_path;          // non-empty: capture the window and exit
    int verbosity = 0;                    // 1 --verbose, -1 --quiet
    std::string log_path;                 // non-empty: append metric rows here
    double interval_seconds = 5.0;        // between log samples
    std::string render_mode;              // the --render-mode word; empty: not given
    bool prerender = false;               // forces retained mode
    std::vector<std::string> extra_args;  // not consumed, in order
};

// The window sizes --geometry accepts, both ends included.
constexpr int geometry_min_width = 200, geometry_max_width = 7680;
constexpr int geometry_min_height = 150, geometry_max_height = 4320;

enum ParseOutcome : int {
    Run = 0,         // start the app
    Done = 1,        // help, version or the theme list was printed: exit 0
    UsageError = 2,  // an error was reported: exit 2
};

// The process-wide instance the app parses into and everything else reads.
CommonOptions& common_options();

// --- parsing ---------------------------------------------------------------
// Examines argv[1..argc-1] in order. On Run the theme fallback from
// VELLUMTK_THEME, the toolkit's render mode and the rounded look have been
// applied. An empty metric_names means the app cannot log. An app option
// name ending in "=" matches every argument that begins with it; when both
// "--name" and "--name=" are listed, a bare --name takes the next argument
// as its value, like the common options, and both go to extra_args.
ParseOutcome parse_common_options(int argc, const char* const* argv, const char* app_name,
                                  const char* app_version, const char* app_options_text,
                                  const std::vector<std::string>& app_option_names,
                                  const std::vector<std::string>& metric_names,
                                  CommonOptions& out);

// The value of an option that takes one: what follows the first "=", else
// the next argument whatever it looks like (index then moves on to it).
// False when there is neither.
bool take_option_value(const char* argument, int& index, int argc, const char* const* argv,
                       std::string& value);

// The number rule of --interval, for every option that takes seconds: all of
// value one number as strtod reads it (leading blanks, a sign, hexadecimal
// and exponents included), and above 0.
bool parse_seconds(const std::string& value, double& seconds);

// --- messages --------------------------------------------------------------
// The full help text, every line ending in a newline.
std::string build_help_text(const char* app_name, const char* app_options_text,
                            const std::vector<std::string>& metric_names);

// Writes "error: <message>\n" and then help_text to standard error.
ParseOutcome report_usage_error(const std::string& message, const std::string& help_text);
