// The pid of the X client that made a window, as the server knows it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The X-Resource extension's QueryClientIds for the client that made
// window, asking for its pid: the server knows the pid of a local client
// though the client names none on its windows. 0 without the extension or
// an answer; an X error (no such window) goes to the error handler.
int32_t x_client_pid(Display* display, Window window);
