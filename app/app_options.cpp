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
    // The caller has already matched name alone or name with "=", so a longer argument must have
    // "=" at position length. "--top=5" with length 5 gives "5", and "--top=" gives an empty value
    // that still counts as given.
    if (arg.size() > length) {
        value = arg.substr(length + 1);
        return true;
    }
    if (i + 1 >= args.size()) return false;
    // Moving i makes the caller's loop step over the value. The value is taken whatever it looks
    // like: in "--filter --top" the text is "--top", not a second option.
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

// Built on the first call and shared from then on, so it can be used during start-up without
// depending on the order in which other globals are initialised.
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
    "  --prometheus FILE      after each snapshot write its metrics to FILE (Prometheus text)\n"
    "  --columns LIST         show these columns (pid,user,started,age,state,time,cpu,rss,unit,command,args)\n"
    "  --sort KEY             order by the column KEY (age, time, cpu and rss biggest first); -KEY reverses";

namespace {

// ---- The table of the app options ---------------------------------------------

// How one option's value fills the record: false with the usage error's text.
using ReadValue = bool (*)(const std::string& value, AppOptions& out, std::string& error);

struct AppOption {
    const char* name;
    // A flag takes no value; the others take one after "=" or as the next
    // argument, and missing (when set) is the error of one given none.
    bool flag;
    const char* missing;
    ReadValue read;
};

bool read_top(const std::string& value, AppOptions& out, std::string& error) {
    if (parse_top_option(value, out.top_n)) return true;
    error = "invalid --top '" + quoted_text(value) + "' (must be a whole number >= 1)";
    return false;
}

bool read_filter(const std::string& value, AppOptions& out, std::string&) {
    out.filter = value;
    return true;
}

bool read_user(const std::string& value, AppOptions& out, std::string& error) {
    if (!find_user(value, out.user_uid)) {
        error = "unknown user '" + quoted_text(value) + "'";
        return false;
    }
    out.by_user = true;
    return true;
}

// A missing AGE is one more text that is no duration.
bool read_older_than(const std::string& value, AppOptions& out, std::string& error) {
    if (!parse_age(value, out.older_than)) {
        error = "invalid --older-than '" + quoted_text(value) +
                "' (a duration such as 90, 45m, 2h30m or 3d)";
        return false;
    }
    out.older_than_text = value;
    return true;
}

bool read_prometheus(const std::string& value, AppOptions& out, std::string& error) {
    out.prometheus_path = value;
    if (!value.empty()) return true;
    error = "--prometheus needs a file";
    return false;
}

bool read_columns(const std::string& value, AppOptions& out, std::string& error) {
    std::string wrong;
    if (parse_column_choice(value, out.columns, wrong)) return true;
    error = "invalid --columns '" + quoted_text(wrong) + "' (choose from " + column_names_text() +
            ")";
    return false;
}

bool read_sort(const std::string& value, AppOptions& out, std::string& error) {
    if (parse_sort_order(value, out.sort)) return true;
    error =
        "invalid --sort '" + quoted_text(value) + "' (choose from " + column_names_text() + ")";
    return false;
}

bool read_scale(const std::string& value, AppOptions& out, std::string& error) {
    if (parseScale(value, out.scale)) return true;
    error = "invalid --scale '" + quoted_text(value) + "' (must be a number from 0.5 to 4)";
    return false;
}

// The same number rule as --interval.
bool read_refresh(const std::string& value, AppOptions& out, std::string& error) {
    if (!parse_seconds(value, out.refresh_seconds)) {
        error = "invalid --refresh '" + quoted_text(value) + "' (must be a number > 0)";
        return false;
    }
    // A shorter period only burns a core: nobody reads tables that fast.
    if (out.refresh_seconds < min_refresh_seconds) out.refresh_seconds = min_refresh_seconds;
    return true;
}

bool set_hide_kernel_threads(const std::string&, AppOptions& out, std::string&) {
    out.hide_kernel_threads = true;
    return true;
}

bool set_batch(const std::string&, AppOptions& out, std::string&) {
    out.batch = true;
    return true;
}

// clang-format off
constexpr AppOption app_option_table[] = {
    {"--refresh",             false, "--refresh needs seconds", read_refresh},
    {"--hide-kernel-threads", true,  nullptr,                   set_hide_kernel_threads},
    {"--top",                 false, "--top needs a number",    read_top},
    {"--scale",               false, "--scale needs a factor",  read_scale},
    {"--filter",              false, "--filter needs a text",   read_filter},
    {"--user",                false, "--user needs a name",     read_user},
    {"--batch",               true,  nullptr,                   set_batch},
    {"--older-than",          false, nullptr,                   read_older_than},
    {"--prometheus",          false, "--prometheus needs a file", read_prometheus},
    {"--columns",             false, nullptr,                   read_columns},
    {"--sort",                false, nullptr,                   read_sort},
};
// clang-format on

// The option arg names, bare or (for one that takes a value) with "=".
const AppOption* find_app_option(const std::string& arg) {
    for (const AppOption& option : app_option_table) {
        if (arg == option.name) return &option;
        if (!option.flag && arg.starts_with(option.name) &&
            arg.size() > std::strlen(option.name) && arg[std::strlen(option.name)] == '=')
            return &option;
    }
    return nullptr;
}

}  // namespace

const std::vector<std::string>& app_option_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const AppOption& option : app_option_table) {
            list.push_back(option.name);
            if (!option.flag) list.push_back(std::string(option.name) + "=");
        }
        return list;
    }();
    return names;
}

ParseOutcome parse_app_options(const std::vector<std::string>& extra_args,
                               const std::string& help_text, AppOptions& out) {
    for (size_t i = 0; i < extra_args.size(); ++i) {
        const AppOption* option = find_app_option(extra_args[i]);
        if (option == nullptr) continue;
        std::string value;
        if (!option->flag && !option_value(extra_args, i, option->name, value) &&
            option->missing != nullptr)
            return report_usage_error(option->missing, help_text);
        std::string error;
        if (!option->read(value, out, error)) return report_usage_error(error, help_text);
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
