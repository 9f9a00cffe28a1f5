// Replies the server sends to one connection, counted at the server with the
// RECORD extension: a call that waits for the server shows as a reply to one
// of its requests, whatever Xlib did with its queue meanwhile.
#pragma once

#include <X11/Xlib.h>

#include <functional>

// Replies to the requests that run() made on display; resource is any XID
// the connection created (it names the client to RECORD). -1 when RECORD
// cannot be used.
long repliesDuring(Display* display, XID resource, const std::function<void()>& run);

// Requests of one major opcode that run() made on display, counted at the
// server; onRequest(n) is called on a thread of its own as the n-th of them
// is recorded, while run() goes on. -1 when RECORD cannot be used.
long requestsDuring(Display* display, XID resource, unsigned char major,
                    const std::function<void()>& run, const std::function<void(long)>& onRequest);

// The requests of major opcodes firstMajor..lastMajor that run() made on
// display, counted at the server: how many, their bytes and how many of each
// opcode. ok is false when RECORD cannot be used or, for every opcode, saw
// another number of requests than Xlib sent.
struct RequestTally {
    bool ok = false;
    long requests = 0;
    long bytes = 0;
    long byMajor[256] = {};
};
RequestTally requestTallyDuring(Display* display, XID resource, const std::function<void()>& run,
                                unsigned char firstMajor = 1, unsigned char lastMajor = 255);
