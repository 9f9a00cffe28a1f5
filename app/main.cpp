// graytop: the processes that have been running longest.
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/options.h"

int main(int argc, char** argv) {
    // The worker thread may share the connection, so before any other Xlib call.
    XInitThreads();

    const std::vector<std::string> app_option_names;
    const std::vector<std::string> metric_names = {"process_count", "procs_running"};
    CommonOptions& options = common_options();
    switch (parse_common_options(argc, argv, "graytop", "1.0.0",
                                 "app options: none (GUI app; common options above)",
                                 app_option_names, metric_names, options)) {
        case Run: break;
        case Done: return 0;
        case UsageError: return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("graytop: cannot open display\n", stderr);
        return 1;
    }

    XCloseDisplay(display);
    return 0;
}
