#include "app/app_options.h"

#include <cstdlib>
#include <cstring>

#include "app/proc/top_n.h"
#include "app/proc/users.h"
#include "base/terminal_text.h"
#include "toolkit/settings.h"

namespace {

// The rule of the "Top:" entry without its quiet readings: digits only, at
// least 1; more than INT_MAX means all of them.
bool parse_top_option(const std::string& value, int& n) {
    const TopCount top = read_top_count(value);
    if (top.reading != TopReading::count && top.reading != TopReading::beyond) return false;
    n = top.rows;
    return true;
}

// The value of an option that takes one: after "=", or the next argument,
// which the common parser kept right after a bare one. False when a bare one
// ends the arguments.
bool option_value(const std::vector<std::string>& args, size_t& i, const char* name,
                  std::string& value) {
    const std::string& arg = args[i];
    const size_t length = std::strlen(name);
    if (arg.size() > length) {
        value = arg.substr(length + 1);
        return true;
    }
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}

// The digits of text as a number, taken as limit + 1 past limit.
long saturated_number(std::string_view digits, long limit) {
    long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > limit) return limit + 1;
    }
    return value;
}

// The units of an AGE, in the order they must come.
struct AgeUnit {
    char letter;
    long seconds;
};
constexpr AgeUnit age_units[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
constexpr size_t age_unit_count = sizeof age_units / sizeof age_units[0];

}  // namespace

bool parse_age(std::string_view text, long& seconds) {
    constexpr std::string_view digit_chars = "0123456789";
    if (text.empty()) return false;
    long total = 0;
    size_t at = 0;
    size_t next_unit = 0;  // units before it were given, or skipped
    while (at < text.size()) {
        const size_t end = text.find_first_not_of(digit_chars, at);
        if (end == at) return false;  // a unit without its number, or another character
        // A bare number counts seconds, and only as the whole text.
        const bool bare = end == std::string_view::npos;
        if (bare && at > 0) return false;
        size_t unit = bare ? age_unit_count - 1 : next_unit;
        while (!bare && unit < age_unit_count && age_units[unit].letter != text[end]) ++unit;
        if (unit == age_unit_count) return false;  // not a unit, repeated or out of order
        const long value = saturated_number(text.substr(at, end - at), max_older_than_seconds);
        if (value > (max_older_than_seconds - total) / age_units[unit].seconds) return false;
        total += value * age_units[unit].seconds;
        next_unit = unit + 1;
        at = bare ? text.size() : end + 1;
    }
    seconds = total;
    return true;
}

AppOptions& app_options() {
    static AppOptions instance;
    return instance;
}

const char* const app_options_text =
    "app options:\n"
    "  --refresh SECONDS      take a new live snapshot every SECONDS (> 0)\n"
    "  --hide-kernel-threads  leave kernel threads out of the list and the table\n"
    "  --top N                show the N oldest processes at start (default 10)\n"
    "  --scale FACTOR         draw at FACTOR times the normal size (0.5 to 4)\n"
    "  --filter TEXT          list only processes whose name, command line or user holds TEXT\n"
    "  --user NAME            list only the processes of user NAME (a name or a uid)\n"
    "  --batch                no window: print the table once, or every --refresh SECONDS\n"
    "  --older-than AGE       list only processes running at least AGE (90, 45m, 2h, 3d)\n"
    "  --prometheus FILE      after each snapshot write its metrics to FILE (Prometheus text)";

const std::vector<std::string>& app_option_names() {
    static const std::vector<std::string> names = {
        "--refresh", "--refresh=", "--hide-kernel-threads", "--top",   "--top=",
        "--scale",   "--scale=",   "--filter",              "--filter=", "--user",
        "--user=",   "--batch",    "--older-than",          "--older-than=", "--prometheus",
        "--prometheus="};
    return names;
}

ParseOutcome parse_app_options(const std::vector<std::string>& extra_args,
                               const std::string& help_text, AppOptions& out) {
    const size_t count = extra_args.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& arg = extra_args[i];
        if (arg == "--hide-kernel-threads") {
            out.hide_kernel_threads = true;
        } else if (arg == "--top" || arg.starts_with("--top=")) {
            std::string value;
            if (!option_value(extra_args, i, "--top", value))
                return report_usage_error("--top needs a number", help_text);
            if (!parse_top_option(value, out.top_n))
                return report_usage_error(
                    "invalid --top '" + quoted_text(value) + "' (must be a whole number >= 1)",
                    help_text);
        } else if (arg == "--filter" || arg.starts_with("--filter=")) {
            if (!option_value(extra_args, i, "--filter", out.filter))
                return report_usage_error("--filter needs a text", help_text);
        } else if (arg == "--user" || arg.starts_with("--user=")) {
            std::string name;
            if (!option_value(extra_args, i, "--user", name))
                return report_usage_error("--user needs a name", help_text);
            if (!find_user(name, out.user_uid))
                return report_usage_error("unknown user '" + quoted_text(name) + "'", help_text);
            out.by_user = true;
        } else if (arg == "--batch") {
            out.batch = true;
        } else if (arg == "--older-than" || arg.starts_with("--older-than=")) {
            // A missing AGE is one more text that is no duration.
            std::string value;
            if (!option_value(extra_args, i, "--older-than", value) ||
                !parse_age(value, out.older_than))
                return report_usage_error("invalid --older-than '" + quoted_text(value) +
                                              "' (a duration such as 90, 45m, 2h30m or 3d)",
                                          help_text);
            out.older_than_text = value;
        } else if (arg == "--prometheus" || arg.starts_with("--prometheus=")) {
            if (!option_value(extra_args, i, "--prometheus", out.prometheus_path) ||
                out.prometheus_path.empty())
                return report_usage_error("--prometheus needs a file", help_text);
        } else if (arg == "--scale" || arg.starts_with("--scale=")) {
            std::string value;
            if (!option_value(extra_args, i, "--scale", value))
                return report_usage_error("--scale needs a factor", help_text);
            if (!parseScale(value, out.scale))
                return report_usage_error("invalid --scale '" + quoted_text(value) +
                                              "' (must be a number from 0.5 to 4)",
                                          help_text);
        } else if (arg == "--refresh" || arg.starts_with("--refresh=")) {
            // The common parser kept a bare --refresh's value right after it.
            std::string value;
            if (arg.size() > std::strlen("--refresh")) {
                value = arg.substr(std::strlen("--refresh="));
            } else if (i + 1 < count) {
                value = extra_args[++i];
            } else {
                return report_usage_error("--refresh needs seconds", help_text);
            }
            // The same number rule as --interval.
            if (!parse_seconds(value, out.refresh_seconds)) {
                return report_usage_error(
                    "invalid --refresh '" + quoted_text(value) + "' (must be a number > 0)",
                    help_text);
            }
            // A shorter period only burns a core: nobody reads tables that fast.
            if (out.refresh_seconds < min_refresh_seconds)
                out.refresh_seconds = min_refresh_seconds;
        }
    }
    return Run;
}

ParseOutcome check_option_combinations(const CommonOptions& common, const AppOptions& app,
                                       const std::string& help_text) {
    // A screenshot needs the window that --batch does without.
    if (app.batch && !common.screenshot_path.empty())
        return report_usage_error("--batch and --screenshot cannot be combined", help_text);
    return Run;
}
