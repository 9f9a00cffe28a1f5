#include "app/batch_run.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>

#include "app/actions.h"
#include "app/app_options.h"
#include "app/main_loop.h"
#include "app/proc/snapshot.h"
#include "app/refresh_timer.h"
#include "shell/console_output.h"
#include "shell/worker.h"

namespace {

// Blocks SIGINT and SIGTERM in this thread, and in every thread it starts
// from now on, and returns the mask without them: only the wait takes them,
// so none arrives between the look at stop_requested and the wait.
sigset_t block_stop_signals() {
    sigset_t stops, unblocked;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, &unblocked);
    sigdelset(&unblocked, SIGINT);
    sigdelset(&unblocked, SIGTERM);
    return unblocked;
}

// Until the next snapshot is due: writes what standard output's reader
// takes as it makes room, and ends the run on a stop signal.
void wait_for_next_snapshot(const RefreshTimer& timer, const sigset_t& unblocked) {
    for (;;) {
        if (stop_requested != 0) end_run_on_stop_signal();
        const int64_t now = monotonic_ns();
        if (refresh_due(timer, now)) return;
        const int ms = refresh_wait_ms(timer, now);
        const timespec timeout{ms / 1000, (ms % 1000) * 1000000L};
        // A descriptor of -1 (nothing queued) is no descriptor to poll.
        pollfd out{console_output_waiting_fd(console_output()), POLLOUT, 0};
        ppoll(&out, 1, &timeout, &unblocked);
        drain_console_output(console_output());
    }
}

}  // namespace

BatchStatus batch_snapshot(const char* proc_root) {
    const AppOptions& app = app_options();
    const long n = app.top_n > 0 ? app.top_n : default_top_n;
    SnapshotRequest request = live_snapshot_request(n, proc_root);
    // No window acts on a row; only the metrics file names the rows' owners,
    // and it names them by their command, not their command line.
    if (app.prometheus_path.empty()) request.detail_rows = 0;
    request.detail_command_lines = false;
    // As pgrep, it never lists itself: its own command line would match.
    request.leave_out_pid = getpid();
    ProcessSnapshot snapshot;
    std::string message;
    if (!take_and_publish_live_snapshot(request, snapshot, message)) return batch_failed;
    return snapshot.rows.empty() ? batch_nothing : batch_listed;
}

int run_batch(const CommonOptions& options) {
    const double period = app_options().refresh_seconds;
    sigset_t unblocked{};
    if (period > 0) unblocked = block_stop_signals();
    // No display: the worker only samples the log and ends the run on a stop.
    start_background_services(nullptr, None, options, graytop_worker_app());
    if (period <= 0) return batch_snapshot();

    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    RefreshTimer timer = make_refresh_timer(period, monotonic_ns());
    for (;;) {
        batch_snapshot();
        refresh_after_snapshot(timer, monotonic_ns());
        wait_for_next_snapshot(timer, unblocked);
    }
}
