// graytop: the processes that have been running longest.
#include <X11/Xlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/main_loop.h"
#include "app/prometheus_file.h"
#include "shell/console_output.h"
#include "shell/options.h"
#include "shell/terminal_text.h"
#include "shell/x_errors.h"
#include "toolkit/settings.h"

int main(int argc, char** argv) {
    // The worker thread may share the connection, so before any other Xlib call.
    XInitThreads();
    // A closed standard output must not end the run: the table is dropped and
    // the window and the log go on.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> metric_names = {"process_count", "procs_running"};
    CommonOptions& options = common_options();
    switch (parse_common_options(argc, argv, "graytop", "1.0.0", app_options_text,
                                 app_option_names(), metric_names, options)) {
        case Run: break;
        case Done: return 0;
        case UsageError: return 2;
    }
    if (parse_app_options(options.extra_args,
                          build_help_text("graytop", app_options_text, metric_names),
                          app_options()) != Run)
        return 2;
    // Refused before any window or table, as a log that cannot be written is.
    if (!app_options().prometheus_path.empty()) {
        std::string reason;
        if (!open_prometheus_file(prometheus_file(), app_options().prometheus_path, reason)) {
            std::fprintf(stderr, "error: cannot write prometheus file %s: %s\n",
                         quoted_text(app_options().prometheus_path).c_str(), reason.c_str());
            return 2;
        }
    }

    // The tables must never hold up the window; what is queued still goes out
    // when the run ends.
    open_console_output(console_output(), STDOUT_FILENO, options.screenshot_path);
    std::atexit(console_exit_handler);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("graytop: cannot open display\n", stderr);
        return 1;
    }
    install_x_error_handler();
    applyScale(chooseScale(app_options().scale, display));

    const OpenedWindow opened = open_main_window(display, options);
    return run_main_loop(display, opened.wm_delete);
}
