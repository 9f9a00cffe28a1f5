// Parses its arguments as graytop does, in a fresh process, and prints what
// the parse left in the toolkit's settings: the render mode's first read of
// VELLUMTK_RENDER_MODE happens here and nowhere earlier.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/options.h"
#include "toolkit/settings.h"

int main(int argc, char** argv) {
    const std::vector<std::string> metric_names = {"process_count", "procs_running"};
    CommonOptions options;
    ParseOutcome outcome =
        parse_common_options(argc, argv, "graytop", "1.0.0", "", {}, metric_names, options);
    if (outcome != Run) return outcome;
    static const char* const words[] = {"immediate", "dirty", "retained"};
    const RoundedLook& look = roundedLook();
    std::printf("mode=%s rounded=%d active=%d shadow=%.2f theme=%s\n",
                words[static_cast<int>(renderMode())], look.enabled ? 1 : 0,
                roundedActive() ? 1 : 0, look.shadowStrength,
                options.theme != nullptr ? options.theme->name : "none");
    return 0;
}
