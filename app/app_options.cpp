#include "app/app_options.h"

#include <cstdlib>
#include <cstring>

#include "app/process_table.h"
#include "shell/terminal_text.h"
#include "toolkit/settings.h"

namespace {

// The same number rule as --interval: all of it a number, and above 0.
bool parse_seconds(const std::string& value, double& seconds) {
    const char* begin = value.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !(v > 0)) return false;
    seconds = v;
    return true;
}

// The rule of the "Top:" entry without its quiet readings: digits only, at
// least 1; more than INT_MAX means all of them.
bool parse_top_option(const std::string& value, int& n) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
    const int parsed = parse_top_n(value);
    if (value.find_first_not_of('0') == std::string::npos) return false;  // 0, 00...
    n = parsed;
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

}  // namespace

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
    "  --prometheus FILE      after each snapshot write its metrics to FILE (Prometheus text)";

const std::vector<std::string>& app_option_names() {
    static const std::vector<std::string> names = {
        "--refresh",    "--refresh=", "--hide-kernel-threads",
        "--top",        "--top=",     "--scale",
        "--scale=",     "--filter",   "--filter=",
        "--user",       "--user=",    "--prometheus",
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
