// graytop: the processes that have been running longest.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/batch_run.h"
#include "app/main_loop.h"
#include "app/proc/process_signal.h"
#include "app/prometheus_file.h"
#include "shell/console_output.h"
#include "shell/options.h"
#include "shell/worker.h"
#include "base/terminal_text.h"
#include "shell/x_errors.h"
#include "toolkit/settings.h"

namespace {

// A standard descriptor that came closed would be taken by the next open,
// the X connection's among them, and the tables written into it: each
// closed one is held by /dev/null instead.
void hold_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0) return;
        if (null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    hold_closed_standard_descriptors();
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
    const std::string help_text = build_help_text("graytop", app_options_text, metric_names);
    if (parse_app_options(options.extra_args, help_text, app_options()) != Run ||
        check_option_combinations(options, app_options(), help_text) != Run)
        return 2;
    // Once, before any other thread: whether /proc's pids are ours to signal.
    decide_signals();

    // Refused before any window or table, as a log that cannot be written is.
    if (!app_options().prometheus_path.empty()) {
        std::string reason;
        if (!open_prometheus_file(prometheus_file(), app_options().prometheus_path, reason)) {
            std::fprintf(stderr, "error: cannot write prometheus file %s: %s\n",
                         quoted_text(app_options().prometheus_path).c_str(), reason.c_str());
            return 2;
        }
        // Its spare goes with the run, however the run ends.
        std::atexit([] { close_prometheus_file(prometheus_file()); });
        set_run_end_hook(remove_prometheus_spare);
    }

    // The tables must never hold up the window; what is queued still goes out
    // when the run ends.
    open_console_output(console_output(), STDOUT_FILENO, options.screenshot_path);
    std::atexit(console_exit_handler);
    if (app_options().batch) return run_batch(options);

    // Typed text is read in the environment's character set; numbers, --refresh
    // 0.5 and the metrics among them, stay in the C locale's form.
    std::setlocale(LC_CTYPE, "");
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
