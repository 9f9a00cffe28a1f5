#include "shell/x_errors.h"

#include <X11/Xproto.h>
#include <poll.h>

#include <cerrno>

namespace {

XErrorHandler previous_handler = nullptr;
bool installed = false;
Window destroyable_window = None;  // set once at start-up

int handle_x_error(Display* display, XErrorEvent* event) {
    if (event->request_code == X_GetImage) return 0;  // XGetImage returns NULL
    if ((event->error_code == BadWindow || event->error_code == BadDrawable) &&
        destroyable_window != None && event->resourceid == destroyable_window)
        return 0;
    return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

}  // namespace

void install_x_error_handler() {
    if (installed) return;  // a second install would make the handler its own previous
    installed = true;
    previous_handler = XSetErrorHandler(handle_x_error);
}

void swallow_errors_once_destroyed(Window window) { destroyable_window = window; }

bool wait_for_x_events(Display* display, int timeout_ms, int writable_fd, int readable_fd,
                       int wake_fd) {
    if (XPending(display) > 0) return true;  // also flushes the output buffer
    // A negative descriptor is skipped by poll.
    pollfd fds[4] = {{ConnectionNumber(display), POLLIN, 0},
                     {writable_fd, POLLOUT, 0},
                     {readable_fd, POLLIN, 0},
                     {wake_fd, POLLIN, 0}};
    if (poll(fds, 4, timeout_ms) < 0 && errno != EINTR) return false;
    return XPending(display) > 0;
}
