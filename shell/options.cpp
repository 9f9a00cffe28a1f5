#include "shell/options.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool parse_interval(const std::string& value, double& seconds) {
    const char* begin = value.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !(v > 0)) return false;
    seconds = v;
    return true;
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
        std::fprintf(stderr, "error: unknown theme '%s'\n", name);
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

ParseOutcome parse_common_options(int argc, const char* const* argv, const char* app_name,
                                  const char* app_version, const char* app_options_text,
                                  const std::vector<std::string>& app_option_names,
                                  const std::vector<std::string>& metric_names,
                                  CommonOptions& out) {
    auto usage = [&](const std::string& message) {
        return report_usage_error(message,
                                  build_help_text(app_name, app_options_text, metric_names));
    };

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        std::string value;
        if (is_option(arg, "--logic")) {
            // Everything from here on belongs to the app, unexamined.
            for (; i < argc; ++i) out.extra_args.emplace_back(argv[i]);
            break;
        } else if (is_option(arg, "--help") || is_option(arg, "-h")) {
            std::fputs(build_help_text(app_name, app_options_text, metric_names).c_str(), stdout);
            return Done;
        } else if (is_option(arg, "--version")) {
            std::printf("%s %s\n", app_name, app_version);
            return Done;
        } else if (is_option(arg, "--theme")) {
            if (i + 1 >= argc || starts_with(argv[i + 1], "--")) {
                print_theme_list(stdout);
                return Done;
            }
            if (select_theme(argv[++i], out) != Run) return UsageError;
        } else if (starts_with(arg, "--theme=")) {
            if (select_theme(arg + 8, out) != Run) return UsageError;
        } else if (is_option_with_value(arg, "--geometry")) {
            if (!take_option_value(arg, i, argc, argv, value))
                return usage("--geometry needs WxH");
            int w = 0, h = 0;
            if (!scan_geometry(value.c_str(), w, h) || w < geometry_min_width ||
                w > geometry_max_width || h < geometry_min_height || h > geometry_max_height) {
                return usage("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)");
            }
            out.width = w;
            out.height = h;
        } else if (is_option(arg, "--fullscreen")) {
            out.fullscreen = true;
        } else if (is_option_with_value(arg, "--screenshot")) {
            if (!take_option_value(arg, i, argc, argv, value) || value.empty()) {
                return usage("--screenshot needs a file");
            }
            out.screenshot_path = value;
        } else if (is_option(arg, "--verbose")) {
            out.verbosity = 1;
        } else if (is_option(arg, "--quiet")) {
            out.verbosity = -1;
        } else if (is_option_with_value(arg, "--logging")) {
            if (metric_names.empty()) return usage("--logging not supported by this app");
            if (!take_option_value(arg, i, argc, argv, value) || value.empty()) {
                return usage("--logging needs a file");
            }
            out.log_path = value;
        } else if (is_option_with_value(arg, "--interval")) {
            if (metric_names.empty()) {
                return usage("--interval not supported by this app (logging is N/A, see README)");
            }
            if (!take_option_value(arg, i, argc, argv, value)) {
                return usage("--interval needs seconds");
            }
            if (!parse_interval(value, out.interval_seconds)) {
                return usage("invalid --interval '" + value + "' (must be a number > 0)");
            }
        } else if (is_option(arg, "--prerender")) {
            out.prerender = true;
        } else if (is_option_with_value(arg, "--render-mode")) {
            if (!take_option_value(arg, i, argc, argv, value) || value.empty()) {
                return usage("--render-mode needs immediate|dirty|retained");
            }
            if (value != "immediate" && value != "dirty" && value != "retained" &&
                value != "prerender") {
                return usage("invalid --render-mode '" + value +
                             "' (want immediate|dirty|retained)");
            }
            out.render_mode = value;
        } else if (starts_with(arg, "--")) {
            if (!matches_app_option(arg, app_option_names)) {
                return usage(std::string("unknown option ") + arg);
            }
            out.extra_args.emplace_back(arg);
            // Its value, whatever it looks like, goes right after it.
            if (takes_app_value(arg, app_option_names) && i + 1 < argc)
                out.extra_args.emplace_back(argv[++i]);
        } else {
            out.extra_args.emplace_back(arg);
        }
    }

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
