#include "shell/options.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/terminal_text.h"
#include "shell/themes.h"
#include "toolkit/settings.h"

namespace {

const char* const common_options_block =
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; VELLUMTK_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         VELLUMTK_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n";

bool starts_with(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool is_option(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

// The bare option, or the option followed by "=".
bool is_option_with_value(const char* arg, const char* name) {
    std::size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

// One "%d" conversion: blanks, an optional sign, at least one digit. Unlike
// sscanf it refuses a number outside the int range instead of wrapping it.
bool scan_int(const char*& p, int& value) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    bool in_range = true;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        if (in_range) magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) in_range = false;
    }
    if (!in_range) return false;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// "%dx%d" with nothing after the height, as sscanf's "%dx%d%c" == 2 accepts.
bool scan_geometry(const char* s, int& width, int& height) {
    const char* p = s;
    if (!scan_int(p, width)) return false;
    if (*p++ != 'x') return false;
    if (!scan_int(p, height)) return false;
    return *p == '\0';
}

// A bare app option whose "=" form is listed as well takes a value, as the
// common options do.
bool takes_app_value(const char* arg, const std::vector<std::string>& names) {
    const std::string with_value = std::string(arg) + "=";
    for (const std::string& name : names)
        if (name == with_value) return true;
    return false;
}

bool matches_app_option(const char* arg, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name == arg) return true;
        if (!name.empty() && name.back() == '=' && starts_with(arg, name.c_str())) return true;
    }
    return false;
}

// Selects the theme called name in out and the toolkit, or reports it.
ParseOutcome select_theme(const char* name, CommonOptions& out) {
    std::optional<int> index = find_theme(name);
    if (!index) {
        out.theme = nullptr;
        toolkit_theme = nullptr;
        std::fprintf(stderr, "error: unknown theme '%s'\n", quoted_text(name).c_str());
        print_theme_list(stderr);
        return UsageError;
    }
    out.theme = &builtin_themes[*index];
    toolkit_theme = out.theme;
    return Run;
}

}  // namespace

CommonOptions& common_options() {
    // Never destroyed: the detached worker thread may still read its paths
    // while exit() runs the static destructors.
    static CommonOptions& instance = *new CommonOptions;
    return instance;
}

bool parse_seconds(const std::string& value, double& seconds) {
    const char* begin = value.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !(v > 0)) return false;
    seconds = v;
    return true;
}

bool take_option_value(const char* argument, int& index, int argc, const char* const* argv,
                       std::string& value) {
    if (const char* eq = std::strchr(argument, '=')) {
        value = eq + 1;
        return true;
    }
    if (index + 1 < argc) {
        value = argv[++index];
        return true;
    }
    return false;
}

std::string build_help_text(const char* app_name, const char* app_options_text,
                            const std::vector<std::string>& metric_names) {
    std::string text = "usage: ";
    text += app_name;
    text += " [common options] [app options]\n";
    if (app_options_text != nullptr && app_options_text[0] != '\0') {
        text += app_options_text;
        text += '\n';
    }
    text += common_options_block;
    if (metric_names.empty()) {
        text +=
            "  --logging/--interval   not supported by this app: one-shot file/content\n"
            "operation, no sampled state (see README)\n";
    } else {
        text += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
        for (const std::string& name : metric_names) text += "," + name;
        text += ")\n  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
    }
    return text;
}

ParseOutcome report_usage_error(const std::string& message, const std::string& help_text) {
    std::fprintf(stderr, "error: %s\n%s", message.c_str(), help_text.c_str());
    return UsageError;
}

namespace {

// What the option table's steps read and change while the arguments are
// examined.
struct OptionScan {
    int argc;
    const char* const* argv;
    int index;        // of the argument being looked at
    const char* arg;  // argv[index]
    const char* app_name;
    const char* app_version;
    const char* app_options_text;
    const std::vector<std::string>& app_option_names;
    const std::vector<std::string>& metric_names;
    CommonOptions& out;
    std::string message;  // the usage error, when a step gives usage
};

// What a step of the table decided.
enum class Step {
    next,      // go on with the next argument
    app_rest,  // the rest belongs to the app; the scan is over
    done,      // help, version or the theme list was printed
    usage,     // report scan.message with the help text
    refused,   // reported already (an unknown theme)
};

// How an argument matches a row's name.
enum class Match {
    exact,       // the name itself
    with_value,  // the name, or the name followed by "="
    prefix,      // every argument that begins with the name
};

struct OptionRow {
    const char* name;
    Match match;
    Step (*apply)(OptionScan& scan);
};

// The value of the option being looked at, as take_option_value finds it.
bool take_value(OptionScan& scan, std::string& value) {
    return take_option_value(scan.arg, scan.index, scan.argc, scan.argv, value);
}

Step usage_step(OptionScan& scan, std::string message) {
    scan.message = std::move(message);
    return Step::usage;
}

Step logic_step(OptionScan& scan) {
    // Everything from here on belongs to the app, unexamined.
    for (; scan.index < scan.argc; ++scan.index)
        scan.out.extra_args.emplace_back(scan.argv[scan.index]);
    return Step::app_rest;
}

Step help_step(OptionScan& scan) {
    std::fputs(build_help_text(scan.app_name, scan.app_options_text, scan.metric_names).c_str(),
               stdout);
    return Step::done;
}

Step version_step(OptionScan& scan) {
    std::printf("%s %s\n", scan.app_name, scan.app_version);
    return Step::done;
}

Step theme_step(OptionScan& scan) {
    if (scan.index + 1 >= scan.argc || starts_with(scan.argv[scan.index + 1], "--")) {
        print_theme_list(stdout);
        return Step::done;
    }
    return select_theme(scan.argv[++scan.index], scan.out) == Run ? Step::next : Step::refused;
}

Step theme_value_step(OptionScan& scan) {
    return select_theme(scan.arg + std::strlen("--theme="), scan.out) == Run ? Step::next
                                                                             : Step::refused;
}

Step geometry_step(OptionScan& scan) {
    std::string value;
    if (!take_value(scan, value)) return usage_step(scan, "--geometry needs WxH");
    int w = 0, h = 0;
    if (!scan_geometry(value.c_str(), w, h) || w < geometry_min_width || w > geometry_max_width ||
        h < geometry_min_height || h > geometry_max_height) {
        return usage_step(scan, "invalid --geometry '" + quoted_text(value) +
                                    "' (want WxH, 200x150..7680x4320)");
    }
    scan.out.width = w;
    scan.out.height = h;
    return Step::next;
}

Step fullscreen_step(OptionScan& scan) {
    scan.out.fullscreen = true;
    return Step::next;
}

Step screenshot_step(OptionScan& scan) {
    std::string value;
    if (!take_value(scan, value) || value.empty())
        return usage_step(scan, "--screenshot needs a file");
    scan.out.screenshot_path = value;
    return Step::next;
}

Step verbose_step(OptionScan& scan) {
    scan.out.verbosity = 1;
    return Step::next;
}

Step quiet_step(OptionScan& scan) {
    scan.out.verbosity = -1;
    return Step::next;
}

Step logging_step(OptionScan& scan) {
    if (scan.metric_names.empty()) return usage_step(scan, "--logging not supported by this app");
    std::string value;
    if (!take_value(scan, value) || value.empty())
        return usage_step(scan, "--logging needs a file");
    scan.out.log_path = value;
    return Step::next;
}

Step interval_step(OptionScan& scan) {
    if (scan.metric_names.empty())
        return usage_step(scan,
                          "--interval not supported by this app (logging is N/A, see README)");
    std::string value;
    if (!take_value(scan, value)) return usage_step(scan, "--interval needs seconds");
    if (!parse_seconds(value, scan.out.interval_seconds))
        return usage_step(
            scan, "invalid --interval '" + quoted_text(value) + "' (must be a number > 0)");
    return Step::next;
}

Step prerender_step(OptionScan& scan) {
    scan.out.prerender = true;
    return Step::next;
}

Step render_mode_step(OptionScan& scan) {
    std::string value;
    if (!take_value(scan, value) || value.empty())
        return usage_step(scan, "--render-mode needs immediate|dirty|retained");
    if (value != "immediate" && value != "dirty" && value != "retained" && value != "prerender")
        return usage_step(scan, "invalid --render-mode '" + quoted_text(value) +
                                    "' (want immediate|dirty|retained)");
    scan.out.render_mode = value;
    return Step::next;
}

// Any other "--" argument: one of the app's, or unknown.
Step app_option_step(OptionScan& scan) {
    if (!matches_app_option(scan.arg, scan.app_option_names))
        return usage_step(scan, "unknown option " + quoted_text(scan.arg));
    scan.out.extra_args.emplace_back(scan.arg);
    // Its value, whatever it looks like, goes right after it.
    if (takes_app_value(scan.arg, scan.app_option_names) && scan.index + 1 < scan.argc)
        scan.out.extra_args.emplace_back(scan.argv[++scan.index]);
    return Step::next;
}

// The common options, looked at in this order; the first row that matches
// an argument takes it. An argument that is no option goes to extra_args.
constexpr OptionRow option_table[] = {
    {"--logic", Match::exact, logic_step},
    {"--help", Match::exact, help_step},
    {"-h", Match::exact, help_step},
    {"--version", Match::exact, version_step},
    {"--theme", Match::exact, theme_step},
    {"--theme=", Match::prefix, theme_value_step},
    {"--geometry", Match::with_value, geometry_step},
    {"--fullscreen", Match::exact, fullscreen_step},
    {"--screenshot", Match::with_value, screenshot_step},
    {"--verbose", Match::exact, verbose_step},
    {"--quiet", Match::exact, quiet_step},
    {"--logging", Match::with_value, logging_step},
    {"--interval", Match::with_value, interval_step},
    {"--prerender", Match::exact, prerender_step},
    {"--render-mode", Match::with_value, render_mode_step},
    {"--", Match::prefix, app_option_step},
};

bool row_matches(const OptionRow& row, const char* arg) {
    switch (row.match) {
        case Match::exact: return is_option(arg, row.name);
        case Match::with_value: return is_option_with_value(arg, row.name);
        case Match::prefix: return starts_with(arg, row.name);
    }
    return false;
}

// What follows a scan that ends in Run: the environment's theme when the
// command line named none, then the toolkit's render mode and rounded look.
ParseOutcome after_parse(CommonOptions& out) {
    // A theme on the command line wins over the environment.
    if (out.theme == nullptr) {
        const char* env = std::getenv("VELLUMTK_THEME");
        if (env != nullptr && env[0] != '\0' && select_theme(env, out) != Run) return UsageError;
    }
    // The first renderMode() call reads VELLUMTK_RENDER_MODE; an option overrides it.
    if (out.prerender) {
        renderMode() = RenderMode::retained;
    } else if (!out.render_mode.empty()) {
        renderMode() = renderModeNamed(out.render_mode);  // "prerender" gives retained too
    }
    apply_rounded_look(out.theme);
    return Run;
}

}  // namespace

ParseOutcome parse_common_options(int argc, const char* const* argv, const char* app_name,
                                  const char* app_version, const char* app_options_text,
                                  const std::vector<std::string>& app_option_names,
                                  const std::vector<std::string>& metric_names,
                                  CommonOptions& out) {
    OptionScan scan{.argc = argc,
                    .argv = argv,
                    .index = 1,
                    .arg = nullptr,
                    .app_name = app_name,
                    .app_version = app_version,
                    .app_options_text = app_options_text,
                    .app_option_names = app_option_names,
                    .metric_names = metric_names,
                    .out = out,
                    .message = {}};
    for (; scan.index < argc; ++scan.index) {
        scan.arg = argv[scan.index];
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : option_table) {
            if (row_matches(candidate, scan.arg)) {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr) {
            out.extra_args.emplace_back(scan.arg);
            continue;
        }
        const Step step = row->apply(scan);
        if (step == Step::next) continue;
        if (step == Step::app_rest) break;
        if (step == Step::done) return Done;
        if (step == Step::usage)
            return report_usage_error(scan.message,
                                      build_help_text(app_name, app_options_text, metric_names));
        return UsageError;  // Step::refused
    }
    return after_parse(out);
}
