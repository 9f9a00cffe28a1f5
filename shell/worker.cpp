#include "shell/worker.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "base/clock.h"
#include "shell/console_output.h"
#include "shell/metric_log.h"
#include "shell/options.h"
#include "shell/png_writer.h"
#include "shell/screenshot.h"
#include "base/terminal_text.h"

volatile std::sig_atomic_t stop_requested = 0;

namespace {

constexpr double longest_poll_seconds = 2147483.0;  // INT_MAX milliseconds
constexpr const char* window_covered_error = "window is covered; screenshot not taken";

// What the worker reads, copied at start-up and never destroyed, so that
// nothing it uses goes away while exit() runs on the GUI thread.
struct WorkerSettings {
    Display* display = nullptr;
    Window window = 0;
    std::string log_path;
    std::string screenshot_path;
    double interval_seconds = 5.0;
    int verbosity = 0;
    MetricSampler sampler = nullptr;
};

WorkerSettings* settings = nullptr;

void (*run_end_hook)() = nullptr;

void run_end() {
    if (run_end_hook != nullptr) run_end_hook();
}

// Written once before the handlers are installed, read by them.
int pipe_read_end = -1;
int pipe_write_end = -1;

// The GUI thread's wake-up from the worker; written once at start-up.
int wake_read_end = -1;
int wake_write_end = -1;

// Held by the worker from the start of a capture until the process ends;
// end_background_services() takes it to stop or wait for a capture.
std::mutex& capture_gate() {
    static std::mutex* gate = new std::mutex;
    return *gate;
}
bool services_ending = false;  // under capture_gate()

// What the GUI thread has seen of the window: its last VisibilityNotify
// state (none before the first) and the fresh frames the worker asked for
// and got.
struct WindowSight {
    std::mutex mutex;
    std::condition_variable changed;
    int visibility = -1;
    unsigned long frames_asked = 0;
    unsigned long frames_drawn = 0;
};

WindowSight& sight() {
    static WindowSight* s = new WindowSight;  // never destroyed: see the lifetime note
    return *s;
}

// The type of the worker's fresh-frame request; None until the worker is set up.
Atom frame_request_atom = None;

enum class Sight { visible, covered, off_screen, ending };

// Partly off the screen a window never reads as fully visible, and no raise
// changes that: the capture then says why it cannot read it.
bool wholly_on_screen(Display* display, Window window) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, window, &a) == 0) return false;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, a.root, 0, 0, &x, &y, &child)) return false;
    return x >= 0 && y >= 0 && x + a.width <= WidthOfScreen(a.screen) &&
           y + a.height <= HeightOfScreen(a.screen);
}

// The window's visibility by the last VisibilityNotify for it that the
// server has sent: one still queued, or else the GUI thread's last. Called
// with the display locked; the GUI thread takes and notes its events under
// the same lock, so none is between the two.
struct LastVisibility {
    Window window;
    int state;
};

Bool note_last_visibility(Display*, XEvent* event, XPointer arg) {
    LastVisibility& last = *reinterpret_cast<LastVisibility*>(arg);
    if (event->type == VisibilityNotify && event->xvisibility.window == last.window)
        last.state = event->xvisibility.state;
    return False;  // look at every queued event, take none
}

struct ReportedVisibility {
    int taken;  // the GUI thread's last
    int last;   // the last one sent
};

ReportedVisibility reported_visibility(Display* display, Window window) {
    XSync(display, False);
    LastVisibility last{window, -1};
    {
        std::lock_guard<std::mutex> lock(sight().mutex);
        last.state = sight().visibility;
    }
    const int taken = last.state;
    XEvent ignored;
    XCheckIfEvent(display, &ignored, note_last_visibility, reinterpret_cast<XPointer>(&last));
    return {taken, last.state};
}

// Raises the window and asks the GUI thread for a fresh frame; called with
// the display locked. The number of the request.
unsigned long raise_for_fresh_frame(Display* display, Window window) {
    WindowSight& s = sight();
    unsigned long request;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        request = ++s.frames_asked;
    }
    XRaiseWindow(display, window);
    // Sent after the raise, so it reaches the GUI thread after the
    // raise's VisibilityNotify and Expose: the frame is drawn on top.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = frame_request_atom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(request);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return request;
}

// The visibility once the frame asked for is drawn and the window is not
// fully obscured; -1 when a second passes first.
int visibility_after_frame(unsigned long request) {
    WindowSight& s = sight();
    std::unique_lock<std::mutex> lock(s.mutex);
    const bool drawn = s.changed.wait_for(lock, std::chrono::seconds(1), [&] {
        return s.frames_drawn >= request && (s.visibility == VisibilityUnobscured ||
                                             s.visibility == VisibilityPartiallyObscured);
    });
    return drawn ? s.visibility : -1;
}

// When the window is not fully visible: raises it and asks the GUI thread
// for a fresh frame, then waits up to a second for both. The display is not
// held while waiting, so the GUI thread can take the events. Partly
// obscured may be the border alone: then the content area decides.
Sight make_fully_visible(Display* display, Window window) {
    unsigned long request;
    {
        std::lock_guard<std::mutex> gate(capture_gate());
        if (services_ending) return Sight::ending;
        XLockDisplay(display);
        // Visible as the GUI thread has seen it, so it has had its frame; a
        // cover whose event it has not taken yet counts too.
        const ReportedVisibility v = reported_visibility(display, window);
        if (v.taken == VisibilityUnobscured && v.last == VisibilityUnobscured) {
            XUnlockDisplay(display);
            return Sight::visible;
        }
        if (!wholly_on_screen(display, window)) {
            XUnlockDisplay(display);
            return Sight::off_screen;
        }
        request = raise_for_fresh_frame(display, window);
        XUnlockDisplay(display);
        // The flush, like the round trips before it, may have read the
        // raise's events into the queue: the GUI thread's poll would not see them.
        if (wake_write_end >= 0) {
            const unsigned char wake = 1;
            (void)!write(wake_write_end, &wake, 1);
        }
    }
    const int state = visibility_after_frame(request);
    if (state != VisibilityPartiallyObscured)
        return state == VisibilityUnobscured ? Sight::visible : Sight::covered;
    std::lock_guard<std::mutex> gate(capture_gate());
    if (services_ending) return Sight::ending;
    XLockDisplay(display);
    const bool seen = content_in_sight(display, window);
    XUnlockDisplay(display);
    return seen ? Sight::visible : Sight::covered;
}

// Called with the display locked after the capture: whether the window's
// content was still fully visible.
bool stayed_fully_visible(Display* display, Window window) {
    const int last = reported_visibility(display, window).last;
    return last == VisibilityUnobscured ||
           (last == VisibilityPartiallyObscured && content_in_sight(display, window));
}

double seconds_since(const timespec& t0) { return elapsed_seconds(t0, monotonic_now()); }

// Waits h seconds (at most a day, as the schedule caps it) or until the
// signal pipe becomes readable.
void wait_seconds(double h) {
    timespec deadline = monotonic_now();
    const time_t whole = time_t(h);
    deadline.tv_sec += whole;
    deadline.tv_nsec += long((h - double(whole)) * 1e9);
    if (deadline.tv_nsec > 999999999) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    for (;;) {
        const timespec now = monotonic_now();
        const double rem =
            double(deadline.tv_sec - now.tv_sec) + double(deadline.tv_nsec - now.tv_nsec) / 1e9;
        if (rem <= 0) return;
        // Round up, so the wait never ends before the deadline.
        const int timeout = rem > longest_poll_seconds ? INT_MAX : int(rem * 1000) + 1;
        pollfd fd{pipe_read_end, POLLIN, 0};
        if (poll(&fd, 1, timeout) == -1 && errno == EINTR) continue;
        return;
    }
}

void take_sample() {
    std::lock_guard<std::mutex> lock(log_mutex());
    MetricLog& log = metric_log();
    if (log.fd < 0) return;  // shut down already: no row after the last one
    write_row(log,
              settings->sampler != nullptr ? settings->sampler() : std::vector<std::string>{},
              "sample");
}

// Ends the process, or returns when the GUI thread is closing the display.
void take_screenshot(Display* display, Window window) {
    const Sight seen = make_fully_visible(display, window);
    capture_gate().lock();
    if (services_ending || seen == Sight::ending) {
        capture_gate().unlock();
        return;
    }
    std::string error;
    bool ok = false;
    CapturedImage image;
    if (seen == Sight::covered) {
        error = window_covered_error;
    } else {
        XLockDisplay(display);
        ok = read_settled_window(display, window, 0, 0, image, error);
        // Covered again while it was read: the picture is not the window's.
        if (ok && seen == Sight::visible && !stayed_fully_visible(display, window)) {
            ok = false;
            error = window_covered_error;
        }
        XUnlockDisplay(display);
    }
    // Encoding and writing need no display: a slow disk must not stop the window.
    ok = ok && write_png(settings->screenshot_path, image.width, image.height, image.rgb, error);
    if (ok) {
        if (settings->verbosity >= 0)
            std::fprintf(stderr, "screenshot written to %s\n",
                         quoted_text(settings->screenshot_path).c_str());
    } else {
        std::fprintf(stderr, "error: %s\n", error.c_str());
    }
    log_exit_handler();
    run_end();
    // A one-shot run: every table printed so far reaches the reader.
    finish_console_output(console_output());
    _exit(ok ? 0 : 1);
}

void* worker_thread(void*) {
    worker_main(settings->display, settings->window);
    return nullptr;
}

}  // namespace

double elapsed_seconds(const timespec& t0, const timespec& now) {
    // One count of nanoseconds, so a borrow from the seconds cannot round up.
    const long long ns = static_cast<long long>(now.tv_sec - t0.tv_sec) * 1000000000LL +
                         (now.tv_nsec - t0.tv_nsec);
    return double(ns / 1000000) / 1000.0;
}

ScheduleStep next_step(Schedule& s, double g) {
    ScheduleStep step;
    if (s.screenshot && g >= settle_delay_seconds) {
        step.capture = true;
        return step;
    }
    if (s.logging && g >= s.next_sample) {
        step.sample = true;
        s.next_sample += s.interval_seconds;
        // Fell more than an interval behind: restart the grid from now.
        if (g >= s.next_sample) s.next_sample = g + s.interval_seconds;
    }
    const double c = s.next_sample;
    double h = idle_wait_seconds;
    if (s.screenshot && !s.logging) {
        h = settle_delay_seconds - g;
    } else if (s.screenshot && s.logging) {
        if (c < 0)
            h = idle_wait_seconds;
        else
            h = c >= settle_delay_seconds ? settle_delay_seconds - g : c - g;
    } else if (s.logging) {
        h = c < 0 ? idle_wait_seconds : c - g;
    }
    // An interval of inf or 1e300 must not overflow the deadline: wait at most
    // a day, then decide again.
    if (!(h <= longest_wait_seconds)) h = longest_wait_seconds;
    step.wait_seconds = h;
    return step;
}

void note_window_visibility(int state) {
    WindowSight& s = sight();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.visibility = state;
    }
    s.changed.notify_all();
}

int worker_wake_fd() { return wake_read_end; }

void drain_worker_wake() {
    if (wake_read_end < 0) return;
    unsigned char bytes[64];
    while (read(wake_read_end, bytes, sizeof bytes) > 0) {
    }
}

long frame_request(const XClientMessageEvent& event) {
    if (frame_request_atom == None || event.message_type != frame_request_atom) return 0;
    return event.data.l[0] > 0 ? event.data.l[0] : 0;
}

void note_frame_drawn(long request) {
    WindowSight& s = sight();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (request > 0 && (unsigned long)request > s.frames_drawn)
            s.frames_drawn = (unsigned long)request;
    }
    s.changed.notify_all();
}

extern "C" void on_stop_signal(int) {
    stop_requested = 1;
    if (pipe_write_end >= 0) {
        const unsigned char wake = 1;
        ssize_t ignored = write(pipe_write_end, &wake, 1);
        (void)ignored;
    }
}

void worker_main(Display* display, Window window) {
    const timespec t0 = monotonic_now();
    Schedule schedule;
    schedule.logging = !settings->log_path.empty();
    schedule.screenshot = !settings->screenshot_path.empty();
    schedule.interval_seconds = settings->interval_seconds;
    // The first row is written at once, before a pending stop is looked at.
    if (schedule.logging) {
        take_sample();
        schedule.next_sample = schedule.interval_seconds;
    }

    while (stop_requested == 0) {
        const double g = seconds_since(t0);
        const ScheduleStep step = next_step(schedule, g);
        if (step.capture) {
            take_screenshot(display, window);
            return;  // only when the display is being closed
        }
        if (step.sample) take_sample();
        if (step.wait_seconds > 0) wait_seconds(step.wait_seconds);
    }
    end_run_on_stop_signal();
}

void set_run_end_hook(void (*hook)()) { run_end_hook = hook; }

void end_run_on_stop_signal() {
    log_exit_handler();
    run_end();
    // Stopped on request: what the reader takes now, without waiting for one that is not reading.
    drain_console_output(console_output());
    _exit(0);
}

void start_background_services(Display* display, Window window, const CommonOptions& options,
                               const WorkerApp& app) {
    if (options.log_path.empty() && options.screenshot_path.empty()) return;

    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        pipe_read_end = ends[0];
        pipe_write_end = ends[1];
    }

    if (!options.log_path.empty()) {
        std::string error;
        if (!open_log(metric_log(), options.log_path, app.name, app.metric_names, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            std::exit(2);
        }
        std::atexit(log_exit_handler);
    }

    // Interned before the window is mapped, so the GUI thread knows the
    // worker's requests from its first event on.
    if (display != nullptr && !options.screenshot_path.empty()) {
        frame_request_atom = XInternAtom(display, app.fresh_frame_atom.c_str(), False);
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
            wake_read_end = ends[0];
            wake_write_end = ends[1];
        }
    }

    settings = new WorkerSettings{display,
                                  window,
                                  options.log_path,
                                  options.screenshot_path,
                                  options.interval_seconds,
                                  options.verbosity,
                                  app.sampler};

    std::signal(SIGTERM, on_stop_signal);
    std::signal(SIGINT, on_stop_signal);

    pthread_t thread;
    if (pthread_create(&thread, nullptr, worker_thread, nullptr) != 0) {
        std::fprintf(stderr, "error: cannot start worker thread\n");
        std::exit(1);
    }
    pthread_detach(thread);
}

void end_background_services() {
    if (settings == nullptr) return;
    // Blocks while a capture runs; that capture then ends the process.
    std::lock_guard<std::mutex> lock(capture_gate());
    services_ending = true;
}
