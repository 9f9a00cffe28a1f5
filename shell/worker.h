// The background worker: periodic metric samples into the CSV log and the
// settled-window screenshot, woken early by SIGINT/SIGTERM through a
// self-pipe. Exists only when logging or a screenshot is requested.
//
// Lifetime: the worker keeps its own copy of the settings it reads, and the
// log, the log mutex and the capture gate are never destroyed, so `exit` on
// the GUI thread cannot pull anything from under a running worker. Before it
// closes the display, main calls end_background_services(): from then on no
// capture starts, and a capture already running is waited for (it ends the
// process itself, so that call then never returns).
#pragma once

#include <X11/Xlib.h>

#include <csignal>
#include <ctime>
#include <string>
#include <vector>

struct CommonOptions;

// ---- The schedule (pure: no clock, no I/O) ----

constexpr double settle_delay_seconds = 2.0;      // screenshot this long after start
constexpr double idle_wait_seconds = 3600.0;      // nothing scheduled
constexpr double longest_wait_seconds = 86400.0;  // one wait never exceeds a day

struct Schedule {
    bool logging = false;
    bool screenshot = false;
    double interval_seconds = 5.0;
    double next_sample = 0.0;  // due time of the next sample, seconds since start
};

struct ScheduleStep {
    bool capture = false;       // the screenshot is due; nothing else this round
    bool sample = false;        // write one sample row now
    double wait_seconds = 0.0;  // then wait this long (when > 0)
};

// The time from t0 to now in whole milliseconds (truncated), as seconds.
double elapsed_seconds(const timespec& t0, const timespec& now);

// Decides one round at `elapsed` seconds since the start and advances
// schedule.next_sample past a sample it asks for.
ScheduleStep next_step(Schedule& schedule, double elapsed);

// ---- Signals ----

// Set by on_stop_signal, read by the worker.
extern volatile std::sig_atomic_t stop_requested;

// The SIGINT/SIGTERM handler: sets stop_requested and writes one byte into
// the signal pipe.
extern "C" void on_stop_signal(int signal_number);

// Ends the process as a stop signal does: the log's shutdown row, the run's
// end hook, what the reader of standard output takes now (without waiting
// for one that is not reading), then _exit(0). The worker's end, and that of
// a run without one.
[[noreturn]] void end_run_on_stop_signal();

// What the application must still do when the shell ends the run itself with
// _exit (after a stop signal, or once the one-shot screenshot is written),
// where exit handlers do not run: set once at start-up, before any worker;
// only async-signal-safe calls, as the other threads still run.
void set_run_end_hook(void (*hook)());

// ---- Start and end (GUI thread) ----

// The metric values of one sample row, in the order of the log's columns.
using MetricSampler = std::vector<std::string> (*)();

// What the application tells the worker of itself.
struct WorkerApp {
    std::string name;                       // the log's app column
    std::vector<std::string> metric_names;  // the log's metric columns
    MetricSampler sampler = nullptr;        // their values, called under the log mutex
    std::string fresh_frame_atom;           // the type of the worker's fresh-frame requests
};

// Start-up step after the window is created (before it is named or mapped).
// Does nothing unless options.log_path or options.screenshot_path is set.
// Otherwise creates the signal pipe, opens the log (app.name and
// app.metric_names; refusal: "error: ..." and exit(2)), installs the signal
// handlers and starts the detached worker (failure: "error: cannot start
// worker thread" and exit(1)).
void start_background_services(Display* display, Window window, const CommonOptions& options,
                               const WorkerApp& app);

// Called by main before XCloseDisplay; see the lifetime note above.
void end_background_services();

// ---- What the GUI thread tells the worker ----

// Before the capture the worker makes sure the window is fully visible: it
// learns that from the window's VisibilityNotify events; when the window is
// not, it raises it and asks for a fresh frame (a ClientMessage to the
// window), then waits up to a second. Partly obscured, the window's
// content area decides (content_in_sight): its border does not count.
// Still covered: "error: window is covered; screenshot not taken", the
// shutdown row and status 1.

// The state of a VisibilityNotify of the main window. Called with the
// display locked since the event was taken from the queue: the worker reads
// the queue and the noted state together under that lock.
void note_window_visibility(int state);

// Readable when the worker has asked for a fresh frame: its own round trips
// may have taken the events the GUI thread waits for from the socket into
// Xlib's queue. -1 without a screenshot. The GUI thread waits on it beside
// the socket and empties it with drain_worker_wake().
int worker_wake_fd();
void drain_worker_wake();

// The number (>= 1) of the worker's fresh-frame request this message is, or
// 0 when it is none.
long frame_request(const XClientMessageEvent& event);

// The frame a request asked for has been drawn.
void note_frame_drawn(long request);

// ---- The thread body ----

// Runs the schedule; ends the process with _exit (screenshot written 0,
// screenshot failed 1, stop signal 0) after the log's shutdown row. Returns
// only when end_background_services() stopped a capture from starting.
void worker_main(Display* display, Window window);
