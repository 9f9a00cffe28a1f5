#include "app/main_loop.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/app_icon.h"
#include "app/app_options.h"
#include "app/event_dispatch.h"
#include "app/list_columns.h"
#include "app/main_window.h"
#include "app/proc/proc_read.h"
#include "app/refresh_timer.h"
#include "app/row_actions.h"
#include "shell/console_output.h"
#include "shell/window_identity.h"
#include "shell/worker.h"
#include "shell/x_errors.h"
#include "toolkit/settings.h"

namespace {

constexpr const char* window_title = "graytop - marrowsuite";
constexpr int default_x = 20;
constexpr int default_y = 20;
constexpr int default_width = 960;
constexpr int default_height = 680;
constexpr unsigned window_border = 1;

// The shorter of two poll timeouts, where -1 is none.
int wait_ms(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// Who the window is, for the window manager and the desktop.
WindowIdentity window_identity(int x, int y, int width, int height, LayoutSize least,
                               const CommonOptions& options) {
    WindowIdentity identity;
    identity.res_name = "graytop";
    identity.res_class = "Graytop";
    identity.title = window_title;
    identity.x = x;
    identity.y = y;
    identity.width = width;
    identity.height = height;
    identity.user_placed = options.fullscreen || options.width != 0;
    identity.min_width = least.width;
    identity.min_height = least.height;
    identity.fullscreen = options.fullscreen;
    identity.icons = app_icons;
    identity.icon_count = app_icon_count;
    return identity;
}

// A live snapshot; the wait for the next automatic one starts when it ends.
void live_snapshot() {
    take_live_snapshot();
    refresh_after_snapshot(refresh_timer(), monotonic_ns());
}

}  // namespace

// What the shell's worker logs and how it asks for a fresh frame.
const WorkerApp& graytop_worker_app() {
    static const WorkerApp app{"graytop", {"process_count", "procs_running"}, sample_live_counts,
                               "GRAYTOP_FRESH_FRAME"};
    return app;
}

OpenedWindow open_main_window(Display* display, const CommonOptions& options) {
    const int screen = DefaultScreen(display);
    const unsigned long background = window_background(display, screen, options.theme);

    // The default size grows with the scale, but not past the screen.
    WindowRequest request;
    request.screen_width = DisplayWidth(display, screen);
    request.screen_height = DisplayHeight(display, screen);
    request.x = default_x;
    request.y = default_y;
    request.size_given = options.width != 0;
    // Never smaller than the smallest window that cuts off no control
    // (chosen columns can ask for more than the default), but not past the
    // screen either.
    const LayoutSize least = main_layout_min_size(uiScale(), shown_columns());
    request.width =
        request.size_given ? options.width : std::max(scaled(default_width), least.width);
    request.height =
        request.size_given ? options.height : std::max(scaled(default_height), least.height);
    request.border = int(window_border);
    request.fullscreen = options.fullscreen;
    const auto [x, y, width, height] = place_window(request);
    OpenedWindow opened;
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                              unsigned(width), unsigned(height), window_border,
                                              BlackPixel(display, screen), background);
    opened.window = window;
    swallow_errors_once_destroyed(window);

    start_background_services(display, window, options, graytop_worker_app());

    XStoreName(display, window, window_title);
    set_window_identity(display, window, window_identity(x, y, width, height, least, options));
    MainWindow& m = main_window();
    XSelectInput(display, window, main_window_events);
    opened.wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XMapWindow(display, window);

    m.display = display;
    m.screen = screen;
    m.window = window;
    m.gc = DefaultGC(display, screen);
    m.background = background;
    m.width = width;
    m.height = height;
    build_main_window();
    if (app_options().top_n > 0) setText(*m.top_entry, std::to_string(app_options().top_n));
    return opened;
}

RefreshTimer& refresh_timer() {
    static RefreshTimer timer;
    return timer;
}

void bind_main_window_actions() {
    MainWindow& m = main_window();
    m.refresh_button->onClick = live_snapshot;
    // Return in "Top:" applies the new count at once, as Refresh does.
    m.top_entry->onActivate = live_snapshot;
    m.example_button->onClick = [] {
        load_example_data();
        refresh_pause(refresh_timer());
    };
}

int run_main_loop(Display* display, Atom wm_delete) {
    MainWindow& m = main_window();
    // With --refresh, the wait for the next automatic snapshot starts when a
    // live one ends; example data pause it until the next live one.
    RefreshTimer& refresh = refresh_timer();
    refresh = make_refresh_timer(app_options().refresh_seconds, monotonic_ns());
    bind_main_window_actions();

    live_snapshot();

    for (;;) {
        // A signalled process that has ended, or its second: a fresh snapshot.
        if (finish_signal_wait()) refresh_after_snapshot(refresh, monotonic_ns());
        if (refresh_due(refresh, monotonic_ns())) live_snapshot();
        drain_console_output(console_output());
        // Wait on the socket, not inside Xlib: a thread blocked in XNextEvent
        // could take the reply to the worker's capture and lose its error.
        // Standard output's turn comes when its reader has made room, a
        // signalled process's when its pidfd says it has ended.
        // An owner that never answers a paste only lets its deadline pass.
        // The worker wakes the loop when its round trips took events off the socket.
        pasteExpired(m.paste);
        const bool events = wait_for_x_events(
            display,
            wait_ms(wait_ms(refresh_wait_ms(refresh, monotonic_ns()), pasteTimeoutMs(m.paste)),
                    signal_wait_ms()),
            console_output_waiting_fd(console_output()), signal_wait_fd(), worker_wake_fd());
        drain_worker_wake();
        if (!events) continue;
        for (;;) {
            XEvent event;
            // Taken and its visibility noted under the display's lock, so the
            // worker never looks between the two.
            XLockDisplay(display);
            const bool pending = XPending(display) > 0;
            if (pending) {
                XNextEvent(display, &event);
                if (event.type == VisibilityNotify && event.xvisibility.window == m.window)
                    note_window_visibility(event.xvisibility.state);
            }
            XUnlockDisplay(display);
            if (!pending) break;
            if (handle_event(event, wm_delete) != EventOutcome::close) continue;
            close_row_action_windows();
            end_background_services();
            closeTextInput(m.text_input);
            XCloseDisplay(display);
            m.style_list.styles.clear();
            return 0;
        }
    }
}
