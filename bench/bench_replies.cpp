#include "bench_replies.h"

#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Round trips are counted at the server. The RECORD extension reports, on
// connections of its own, every reply the server sends to the bench's
// connection, each with the sequence number of its request. Watching
// LastKnownRequestProcessed after an XSync, as the other benchmarks do,
// tells only whether a call waited: it jumps to the newest answered serial,
// so the two replies that the snapshot's XGetWindowAttributes waits for
// would count as one. Replacing Xlib's reply reader would count them, but
// changes the library being measured. Recording runs only around a probe,
// never in a timed loop.
struct ReplyRecorder {
    Display* control = nullptr;  // creates, disables the context
    Display* data = nullptr;     // receives the recorded stream
    XRecordContext context = 0;
    std::vector<uint16_t> sequences;  // of the replies recorded so far
    bool started = false;
    bool ended = false;
};

void onRecorded(XPointer closure, XRecordInterceptData* recorded) {
    ReplyRecorder& r = *reinterpret_cast<ReplyRecorder*>(closure);
    if (recorded->category == XRecordStartOfData) r.started = true;
    if (recorded->category == XRecordEndOfData) r.ended = true;
    if (recorded->category == XRecordFromServer && recorded->data_len >= 2 &&
        recorded->data[0] == X_Reply) {
        uint16_t sequence;
        std::memcpy(&sequence, recorded->data + 2, sizeof sequence);
        if (recorded->client_swapped) sequence = uint16_t(sequence << 8 | sequence >> 8);
        r.sequences.push_back(sequence);
    }
    XRecordFreeData(recorded);
}

// Records the replies to the client that owns `resource`; null without RECORD.
// Kept until the process ends.
ReplyRecorder* replyRecorder(Display* d, XID resource) {
    static ReplyRecorder* made = [&]() -> ReplyRecorder* {
        ReplyRecorder* r = new ReplyRecorder;
        r->control = XOpenDisplay(DisplayString(d));
        r->data = XOpenDisplay(DisplayString(d));
        int major = 0, minor = 0;
        if (r->control == nullptr || r->data == nullptr ||
            !XRecordQueryVersion(r->control, &major, &minor))
            return nullptr;
        XRecordRange* range = XRecordAllocRange();
        range->core_replies = {X_CreateWindow, X_NoOperation};
        range->ext_replies.ext_major = {128, 255};
        range->ext_replies.ext_minor = {0, 65535};
        XRecordClientSpec client = resource;
        r->context = XRecordCreateContext(r->control, 0, &client, 1, &range, 1);
        XFree(range);
        XSync(r->control, False);
        return r->context != 0 ? r : nullptr;
    }();
    return made;
}

// Reads the recorded stream until `done` holds; false after five seconds.
bool readRecordUntil(ReplyRecorder& r, const bool& done) {
    const double end = seconds() + 5.0;
    for (;;) {
        XRecordProcessReplies(r.data);
        if (done) return true;
        if (seconds() > end) return false;
        pollfd p{ConnectionNumber(r.data), POLLIN, 0};
        poll(&p, 1, 100);
    }
}

}  // namespace

long repliesDuring(Display* d, XID resource, const std::function<void()>& run) {
    ReplyRecorder* r = replyRecorder(d, resource);
    if (r == nullptr) return -1;
    r->sequences.clear();
    r->started = r->ended = false;
    if (!XRecordEnableContextAsync(r->data, r->context, onRecorded, XPointer(r)) ||
        !readRecordUntil(*r, r->started))
        return -1;
    XSync(d, False);
    const unsigned long first = NextRequest(d);
    run();
    const unsigned long span = NextRequest(d) - first;
    XSync(d, False);  // every reply of run() has been sent and recorded
    XRecordDisableContext(r->control, r->context);
    XSync(r->control, False);
    if (!readRecordUntil(*r, r->ended)) return -1;
    long replies = 0;
    for (uint16_t sequence : r->sequences) replies += uint16_t(sequence - uint16_t(first)) < span;
    return replies;
}
