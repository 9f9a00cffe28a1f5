// Replies the server sends to the benchmarks' connection, counted at the
// server with the RECORD extension. Recording runs only around a probe,
// never in a timed loop.
#pragma once

#include <X11/Xlib.h>

#include <functional>

// Replies the server sent for the requests that run() made on d; resource
// is an XID of d's (it names the client to record). -1 when they could not
// be recorded.
long repliesDuring(Display* d, XID resource, const std::function<void()>& run);
