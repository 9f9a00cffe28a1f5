/*
 * Asks the X server, through the X-Resource extension, which process owns a window's client. The
 * request is built by hand inside the display lock, and the variable-length answer is copied out
 * and searched; 0 means no pid was found.
 */
#include "app/x_client_pid.h"

#include <cstdlib>

// Last: its macros would clash with the standard headers'.
#include <X11/Xlibint.h>

namespace {

constexpr CARD8 query_client_ids = 4;
constexpr CARD32 client_pid_mask = 2;

// Sent as laid out: 16 bytes, so _XGetRequest, which also fills reqType, sets length to 4 words.
struct ClientIdsRequest {
    CARD8 reqType;
    CARD8 minor;
    CARD16 length;
    CARD32 numSpecs;
    CARD32 client;
    CARD32 mask;
};

// The pid among the reply's ids: each is its spec (client, mask), the
// value's length in bytes, and the value.
int32_t pid_in(const CARD32* words, unsigned long count, CARD32 ids) {
    unsigned long at = 0;
    for (CARD32 id = 0; id < ids && at + 3 <= count; ++id) {
        const CARD32 mask = words[at + 1], bytes = words[at + 2];
        // The loop test admits a bare three-word header, so the value needs its own bound:
        // {client, 2, 4, 1234} has count 4 and yields 1234.
        if (mask == client_pid_mask && bytes == 4 && at + 3 < count)
            return static_cast<int32_t>(words[at + 3]);
        at += 3 + bytes / 4;
    }
    return 0;
}

}  // namespace

int32_t x_client_pid(Display* dpy, Window window) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(dpy, "X-Resource", &opcode, &event, &error)) return 0;
    LockDisplay(dpy);
    auto* req = static_cast<ClientIdsRequest*>(
        _XGetRequest(dpy, static_cast<CARD8>(opcode), sizeof(ClientIdsRequest)));
    req->minor = query_client_ids;
    req->numSpecs = 1;
    req->client = static_cast<CARD32>(window);
    req->mask = client_pid_mask;
    xGenericReply reply{};
    int32_t pid = 0;
    // xFalse leaves the words after the fixed 32 bytes unread; length counts them.
    if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse) && reply.length > 0 &&
        reply.length < 4096) {
        auto* words = static_cast<CARD32*>(std::malloc(reply.length * 4));
        if (words != nullptr) {
            _XRead(dpy, reinterpret_cast<char*>(words), static_cast<long>(reply.length) * 4);
            pid = pid_in(words, reply.length, reply.data00);
            std::free(words);
        } else {
            // Unread words would be parsed as the next reply.
            _XEatData(dpy, reply.length * 4);
        }
    } else if (reply.length > 0) {
        _XEatData(dpy, reply.length * 4);
    }
    UnlockDisplay(dpy);
    SyncHandle();
    return pid;
}
