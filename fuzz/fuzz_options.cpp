// The option parsers over argument vectors: the input split at NUL bytes is
// argv[1..]. Whatever the arguments, a run that may start holds a sound
// configuration.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "fuzz/check.h"
#include "shell/options.h"

namespace {

const std::vector<std::string> metric_names = {"process_count", "procs_running"};

// Width and height of 0 pass only as a pair; a single 0 gets no exemption and has to meet the
// range test below.
bool sound_size(const CommonOptions& o) {
    if (o.width == 0 && o.height == 0) return true;
    return o.width >= geometry_min_width && o.width <= geometry_max_width &&
           o.height >= geometry_min_height && o.height <= geometry_max_height;
}

bool sound_render_mode(const std::string& mode) {
    return mode.empty() || mode == "immediate" || mode == "dirty" || mode == "retained" ||
           mode == "prerender";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_standard_streams();  // help texts and usage errors
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> args = {"graytop"};
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        // Each NUL ends an argument, even an empty one: the bytes a, NUL, NUL, b give "graytop",
        // "a", "", "b".
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    // Text after the last NUL still counts, but an input ending in NUL adds no extra empty
    // argument.
    if (!arg.empty()) args.push_back(arg);
    std::vector<const char*> argv;
    // Pointers are taken only once args is complete, because a later push_back could move the
    // strings and leave them dangling.
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The closing null matches main's argv and is not counted in the args.size() passed as argc.
    argv.push_back(nullptr);

    CommonOptions options;
    const ParseOutcome outcome =
        parse_common_options(static_cast<int>(args.size()), argv.data(), "graytop", "1.0.0",
                             app_options_text, app_option_names(), metric_names, options);
    FUZZ_CHECK(outcome == Run || outcome == Done || outcome == UsageError);
    if (outcome != Run) return 0;
    FUZZ_CHECK(options.interval_seconds > 0);  // NaN fails too
    FUZZ_CHECK(sound_size(options));
    FUZZ_CHECK(sound_render_mode(options.render_mode));
    // Strictly fewer, since args also holds the program name.
    FUZZ_CHECK(options.extra_args.size() < args.size());

    AppOptions app;
    const ParseOutcome app_outcome = parse_app_options(
        options.extra_args, build_help_text("graytop", app_options_text, metric_names), app);
    // Unlike the first parser, this one may not answer Done.
    FUZZ_CHECK(app_outcome == Run || app_outcome == UsageError);
    FUZZ_CHECK(app.refresh_seconds == 0 || app.refresh_seconds > 0);
    // Checked after a UsageError too, so a refused age must also leave the field in range.
    FUZZ_CHECK(app.older_than >= 0 && app.older_than <= max_older_than_seconds);
    return 0;
}
